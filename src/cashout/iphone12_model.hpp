#pragma once
// The iPhone prize panel's rules without any view: the spin wheel (its free spin per calendar day,
// the light walk on handed-in time, the prize of each wheel image), the six award bubbles (their
// shuffled picture order, no picture twice on screen), the reward pop-up of "Puzzle" pieces (its
// pick conditions and the once-only credit), the level tasks and the prize rows.
//
// Stored state: "DailySpinLastTime" (network date-time text of the last free spin; a spin is free
// when it is missing or unreadable or lies on an earlier calendar date than now, so month and year
// ends need nothing special), "IPhoneTaskeOnClick"+i (1 when level task i was claimed).
//
// Once-only credit: the pop-up and the wheel hand out tickets; an answer with a stale ticket (a
// second tap, a doubled or late advert callback, an answer after the pop-up closed) changes
// nothing. The pop-up runs its success callback before it credits, so a kill between the two loses
// the pieces rather than paying twice (a task's claim mark is that callback).
//
// Depends on: the store and a random source handed in. Never: shows anything or plays adverts.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/date_time.hpp"
#include "redeem/can_show_result.hpp"

namespace platform {
class Random;
}

namespace RdmNS {
struct RdmItem;
}

namespace Velmora::CashOut {

/// A reward the panel asks for: a claim view of (currency, event) or, for "Puzzle", its pop-up.
struct IphonePrize {
    std::string currency;  ///< "Puzzle", "PayPal", "Amazon" or "BTC"
    std::string event;     ///< redeem event name
    /// Whether it opens the panel's reward pop-up ("Puzzle") rather than the claim view.
    bool Popup() const { return currency == "Puzzle"; }
    bool operator==(const IphonePrize&) const = default;
};

/// Where the spin wheel stands.
enum class WheelPhase {
    Idle,      ///< waiting for a press
    Advert,    ///< the press asked for a rewarded advert; waiting for its answer
    Spinning,  ///< the light walks
    Holding,   ///< the last light stays on before the prize
};
/// "idle", "advert", "spinning" or "holding".
const char* ToString(WheelPhase p);

/// The daily spin wheel: eight positions lit one after another, then the prize of the lit image.
class SpinWheel {
public:
    /// Wheel positions (and images).
    static constexpr int kPositions = 8;
    /// Fewest and most lights of one spin.
    static constexpr int kMinLights = 26, kMaxLights = 37;
    /// Seconds the first light shows, and how much longer each next one shows.
    static constexpr double kFirstDelay = 0.01, kDelayStep = 0.01;
    /// Seconds the last light stays on before the prize.
    static constexpr double kHoldSeconds = 0.5;
    /// Seconds from the prize to the back button's return.
    static constexpr double kBackDelay = 2.0;
    /// Network date-time of the last free spin.
    static constexpr const char* kLastSpinKey = "DailySpinLastTime";

    /// The image a position lights: the identity except 1 ↔ 6.
    static int ImageOf(int position);
    /// The prize of a wheel image (0…7).
    static IphonePrize PrizeOf(int image);
    /// The position the last of `lights` lights ends on.
    static int FinalPosition(int lights) { return (lights - 1) % kPositions; }
    /// Seconds light `step` (0-based) shows for.
    static double DelayOf(int step) { return kFirstDelay + kDelayStep * step; }
    /// Whether a spin at `now` (network time) is free: no readable last free spin, or one on an
    /// earlier calendar date.
    static bool FreeAt(platform::DateTime now);

    /// What a press did.
    enum class Press {
        Ignored,  ///< a spin or its advert is under way (the button is disabled)
        Free,     ///< the free spin was used (stored) and the light walk began
        Advert,   ///< no free spin: a rewarded advert must succeed first (its ticket handed out)
    };
    /// A press at `now` with `lights` (26…37, drawn by the caller) for the walk.
    Press OnPress(platform::DateTime now, int lights, uint64_t* ticket);
    /// The advert of `ticket` succeeded: the walk begins. False for a stale or answered ticket.
    bool AdvertSucceeded(uint64_t ticket);
    /// The advert of `ticket` was skipped or missing: back to idle. False for a stale ticket.
    bool AdvertFailed(uint64_t ticket);
    /// Advances by `dt` seconds; returns the prize once, when the last light's hold ends.
    std::optional<IphonePrize> Tick(double dt);

    /// Where it stands.
    WheelPhase Phase() const { return _phase; }
    /// Whether the spin button may be pressed.
    bool ButtonEnabled() const { return _phase == WheelPhase::Idle; }
    /// The lit position (-1 none).
    int LitPosition() const { return _lit; }
    /// The lit image (-1 none).
    int LitImage() const { return _lit < 0 ? -1 : ImageOf(_lit); }
    /// Lights of the current (or last) spin.
    int Lights() const { return _lights; }
    /// Lights shown so far in the current spin.
    int Step() const { return _step; }
    /// Seconds until the back button returns (0: it is usable, unless a spin runs).
    double BackWait() const { return _backWait; }
    /// Whether the back button and scrolling are usable now.
    bool BackEnabled() const { return _phase == WheelPhase::Idle && _backWait <= 0; }
    /// Whether scrolling is usable (off while the light walks).
    bool ScrollEnabled() const { return _phase == WheelPhase::Idle || _phase == WheelPhase::Advert; }
    /// The image of the last prize given (-1 none yet).
    int LastImage() const { return _lastImage; }
    /// Spins finished in this run.
    int Spins() const { return _spins; }

private:
    void Begin(int lights);

    WheelPhase _phase = WheelPhase::Idle;
    int _lights = 0, _pendingLights = 0, _step = 0, _lit = -1, _lastImage = -1, _spins = 0;
    double _left = 0, _backWait = 0;
    uint64_t _tickets = 0, _advertTicket = 0;
};

/// The six floating award bubbles: which picture each shows and what a tap asks for.
class AwardBubbles {
public:
    /// Bubbles on screen.
    static constexpr int kBubbles = 6;
    /// Pictures: 0…7 piece cards, 8 the PayPal coin, 9 the Amazon coin.
    static constexpr int kImages = 10;
    /// Bubble layout (panel units): two rows of three.
    static constexpr std::array<std::array<float, 2>, kBubbles> kPositions{
        {{-350, 135}, {-30, 135}, {290, 135}, {-300, -150}, {20, -150}, {340, -150}}};

    /// The prize a picture index asks for: 9 Amazon "HitAM", 8 PayPal "HitPP", else the pop-up
    /// ("Puzzle", "CardPZ").
    static IphonePrize PrizeOf(int image);

    /// Every bubble gives up its picture and takes a new one (the panel was shown).
    void Reshuffle(platform::Random& random);
    /// A tap on `bubble`: its prize the first time; nothing while it is tapped and not yet renewed.
    std::optional<IphonePrize> Tap(int bubble);
    /// The tapped bubble shrank away: frees its picture and takes the next one of the order.
    void Renew(int bubble, platform::Random& random);

    /// The picture of `bubble` (-1 before the first reshuffle).
    int Image(int bubble) const { return _image[static_cast<size_t>(bubble)]; }
    /// Whether `bubble` was tapped and waits for its renewal.
    bool Tapped(int bubble) const { return _tapped[static_cast<size_t>(bubble)]; }
    /// The pictures now in use.
    std::vector<int> InUse() const;

private:
    int Next(platform::Random& random);

    std::array<int, kBubbles> _image{-1, -1, -1, -1, -1, -1};
    std::array<bool, kBubbles> _tapped{};
    std::vector<int> _order;  // a shuffled order of the pictures, taken from `_at` on
    size_t _at = 0;
};

/// How the reward pop-up was answered.
enum class PopupOpen {
    Ignored,   ///< the cash-out feature is closed, or a pop-up is already open: nothing ran
    Refused,   ///< a cash-out form is open or the reward may not be shown: `noAdCall` ran
    Shown,     ///< the pop-up is on screen with the buttons of its pick condition
    Credited,  ///< "nopop": credited at once without a pop-up
};
/// "ignored", "refused", "shown" or "credited".
const char* ToString(PopupOpen o);

/// The panel's reward pop-up as a service: one pop-up at a time, each credited at most once.
class PuzzlePopup {
public:
    /// Reads the reward of (currency, event) (the redeem client's pop rules).
    using Query = std::function<RdmNS::CanShowResult(const std::string& currency, const std::string& event)>;
    /// Credits a result's value × multiple (the redeem client's collect).
    using Credit = std::function<void(const RdmNS::CanShowResult& result, int multiple)>;
    /// Seconds before the close button shows.
    static constexpr double kCloseDelay = 3.0;

    /// Set-up with the reward source and the credit.
    PuzzlePopup(Query query, Credit credit) : _query(std::move(query)), _credit(std::move(credit)) {}

    /// Asks for the pop-up of (currency, state). `featureOpen`: the cash-out feature is open;
    /// `formOpen`: a cash-out form other than the panel is open.
    PopupOpen Open(const std::string& currency, const std::string& state, std::function<void()> succeCall,
                   std::function<void()> noAdCall, bool featureOpen, bool formOpen);
    /// The take button (single amount): credits once. False when nothing was credited.
    bool Take(uint64_t ticket);
    /// The advert button was pressed: the pop-up hides and waits for the advert of `ticket`.
    /// False for a stale ticket or a pick condition without an advert button.
    bool AdvertStarted(uint64_t ticket);
    /// The advert of `ticket` granted its reward: credits value × multiple once.
    bool AdvertSucceeded(uint64_t ticket);
    /// The advert of `ticket` was skipped or missing: `noAdCall` runs, nothing is credited.
    bool AdvertFailed(uint64_t ticket);
    /// The close button (after kCloseDelay): the success callback is dropped; returns false for a
    /// stale ticket or before the button shows. `Closed` ends it once the interstitial is over.
    bool Close(uint64_t ticket);
    /// The interstitial after a close is over: `noAdCall` runs and the pop-up mark clears.
    bool Closed(uint64_t ticket);
    /// Advances the close button's delay by `dt` seconds.
    void Tick(double dt);

    /// Whether a pop-up is open (from Open until its credit, failure or close ended it).
    bool IsOpen() const { return _ticket != 0; }
    /// Whether the pop-up's panel is on screen (not while its advert plays).
    bool Visible() const { return _visible; }
    /// Whether the close button is shown.
    bool CloseShown() const { return _visible && _sinceShown >= kCloseDelay; }
    /// The open pop-up's ticket (0 none).
    uint64_t Ticket() const { return _ticket; }
    /// The open pop-up's (or last) result and multiple.
    const RdmNS::CanShowResult& Result() const { return _result; }
    int Multiple() const { return _multiple; }
    const std::string& Currency() const { return _currency; }
    const std::string& State() const { return _state; }
    /// Pop-ups credited in this run, and the pieces they credited.
    int Credits() const { return _credits; }
    double Credited() const { return _creditedValue; }
    /// The advert button is shown / the take button is shown.
    bool AdvertButton() const;
    bool TakeButton() const;

private:
    bool Pay(uint64_t ticket, int multiple);
    void End();

    Query _query;
    Credit _credit;
    std::function<void()> _del, _noAdCall;
    RdmNS::CanShowResult _result;
    std::string _currency, _state;
    int _multiple = 1, _credits = 0;
    double _creditedValue = 0, _sinceShown = 0;
    bool _visible = false, _advertPlaying = false, _closing = false;
    uint64_t _tickets = 0, _ticket = 0;
};

/// The five level tasks: levels 7, 9, 12, 15, 20; each claimed once.
struct IphoneTasks {
    /// Tasks.
    static constexpr int kTasks = 5;
    /// The level each task needs.
    static constexpr std::array<int, kTasks> kLevels{7, 9, 12, 15, 20};
    /// Full width (units) and height of a task bar.
    static constexpr float kBarWidth = 730, kBarHeight = 62;
    /// Store key prefix of the claim marks.
    static constexpr const char* kClaimKey = "IPhoneTaskeOnClick";
    /// Store key of the level the tasks read (levels won, counted by the level builder).
    static constexpr const char* kLevelKey = "CardhavenLevel";

    /// The level the tasks read now.
    static int Level();
    /// The prize of task i: 0 PayPal "TaskPP", 1 Amazon "TaskAM", 2…4 the pop-up "TaskiP3…5".
    static IphonePrize PrizeOf(int task);
    /// Whether task i was claimed.
    static bool Claimed(int task);
    /// Whether task i may be pressed at `level`: reached and not claimed.
    static bool Pressable(int task, int level);
    /// The bar width of task i at `level` (at most kBarWidth).
    static float BarWidth(int task, int level);
    /// Marks task i claimed and flushes; false when the store refused.
    static bool MarkClaimed(int task);
};

/// One prize row: how far the balance is toward an item.
struct PrizeRow {
    std::string name;  ///< the item's name
    double price = 0;  ///< pieces it costs
    float fill = 0;    ///< balance ÷ price, 0…1
    std::string text;  ///< balance (2 decimals) + "/" + price (0 decimals)
};
/// The rows of the "Puzzle" items at `balance`; logs when `images` (pictures on hand) differs from
/// the number of items (the rows are still built from the items).
std::vector<PrizeRow> PrizeRows(const std::vector<RdmNS::RdmItem>& items, double balance, size_t images);
/// `value` with exactly two decimals (the balance text).
std::string PuzzleText(double value);

}  // namespace Velmora::CashOut
