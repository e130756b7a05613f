#pragma once
// The iPhone prize's views over the view-free iphone12_model: the icon on the Amazon page, the
// prize panel on the cash-out canvas and the reward pop-up's decoration.
//
// Iphone12View (node "Iphone12View" on the Amazon page, the manager's field "Iphone12View"): the
// icon. It wiggles (a 10° punch rotation over 0.5 s, again after a random 2…4 s) and hides itself
// whenever it is shown while "IPhone12RdmItem" ≠ 0. A press closes the page under it and posts
// "OpenIphone13View", which the manager answers by showing the panel (field "iphonePanel").
// "SetIphone12View" [bool] shows or hides it ("OnClickRedeemBtn" while the panel is shown and
// "OpenShoppingView" are answered by the redeem entries' install: the account entry in iPhone mode).
//
// Iphone12Panel (template "Iphone12Panel", on the cash-out canvas before the claim view so that the
// claims paint over it; a cash-out form): three tabs, "earn" (the six bubbles and the five level
// tasks), "spin" (the wheel) and "prizes" (one row per "Puzzle" item and the empty `RedeemContent`
// slot that `IphonePrizeHooks::build_redeem_entries` fills with the redeem entries). The tab
// buttons stand for the scrolling of a taller page and are disabled while the light walks. Once the
// redeem entries are there they stand for the rows (which hide) and are paged inside
// `RedeemContent`, whose height keeps them clear of the banner strip; "pager" (prevBtn, pageText,
// nextBtn) shows with more than one page and rests, like the tabs, while the light walks. The
// reward pop-up ("AdView") is the service `OpenIphone12AdView`; its own claims go to the claim view
// with the form gate ignored (the panel is the form under them).
//
// Iphone12ADPanelAnim (on "AdView/panel"): the gift floats 30 units up and down every 4 s, the
// highlight pulses to 1.1 × every second, 17…26 sparkles fade in and out while turning every 0.5 s;
// when shown the panel wobbles for 2 s and settles upright. The renderer has no materials, so the
// fish-eye growth is drawn as a scale swell of up to 1.04 over the same 2 s.
//
// Time: the clock service's frame time (the wheel's light walk, the pop-up's 3-s close button,
// the bubbles' float); the free spin reads the network clock.
//
// Depends on: iphone12_model, the claim broker, the advert hooks, the redeem client, the tween
// manager, localization, the tips.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cashout/cash_out_faces.hpp"
#include "cashout/iphone12_model.hpp"
#include "platform/core/behaviour.hpp"
#include "platform/core/connection.hpp"
#include "platform/core/object.hpp"
#include "platform/tween/tween_manager.hpp"

namespace platform {
class AppContext;
class Automation;
class Node;
}  // namespace platform

namespace Velmora::CashOut {

class Iphone12Panel;
class Iphone13_RedeemList;

/// What other parts of the game plug into the iPhone prize (a context service; empty hooks log).
struct IphonePrizeHooks {
    explicit IphonePrizeHooks(platform::AppContext&) {}
    /// Builds one redeem entry row per "Puzzle" item under `content` (installed: the redeem entries'
    /// builder; empty: the slot stays empty).
    std::function<void(Iphone12Panel& panel, platform::Node& content)> build_redeem_entries;
    /// Passes `count` rewarded adverts on (empty: the redeem entries count them through the cash-out
    /// instance directly).
    std::function<void(int count)> add_redeem_count;
    /// The listeners of the icon's messages (live as long as the context).
    std::vector<platform::Connection> listeners;
    /// The hooks of the current context.
    static IphonePrizeHooks& Get();
};

/// The prize icon on the Amazon page. Owned by its node.
class Iphone12View : public platform::Behaviour {
public:
    /// Store key: 1 once the panel's prize order was fulfilled (the icon stays hidden).
    static constexpr const char* kRdmItemKey = "IPhone12RdmItem";
    /// Engine lifecycle: binds the press.
    void awake() override;
    /// Engine lifecycle: hides itself after a fulfilled order, else starts the wiggle.
    void on_enable() override;
    /// Engine lifecycle: the wiggle stops.
    void on_disable() override;
    /// Engine lifecycle: the press goes.
    void on_destroy() override;
    /// The press: the page under it closes and the panel opens.
    void OnClick();
    /// Wiggles done in this showing (for tests).
    int Wiggles() const { return _wiggles; }

private:
    void Wiggle();
    platform::Connection _click;
    platform::TweenId _wiggle;
    int _wiggles = 0;
};

/// The reward pop-up's decoration. Owned by the pop-up panel's node.
class Iphone12ADPanelAnim : public platform::Behaviour {
public:
    /// Sparkles made at most per burst.
    static constexpr int kMaxSparkles = 26;
    /// Engine lifecycle: the loops and the wobble start.
    void on_enable() override;
    /// Engine lifecycle: the loops stop and the panel stands upright.
    void on_disable() override;
    /// Engine lifecycle: the sparkle bursts.
    void update() override;
    /// Sparkles alive now.
    int Sparkles() const;

private:
    std::vector<platform::TweenId> _loops;
    std::vector<platform::Ref<platform::Node>> _sparkles;
    double _burst = 0;
};

/// The prize panel. Owned by its node on the cash-out canvas.
class Iphone12Panel : public platform::Behaviour, public IphonePrizeAds {
public:
    /// The currency of the pieces.
    static constexpr const char* kCurrency = "Puzzle";
    /// Tabs of the panel.
    static constexpr std::array<const char*, 3> kTabs{"earn", "spin", "prizes"};
    /// Height (units) of one redeem entry row in `RedeemContent`.
    static constexpr float kRedeemRowHeight = 150;
    /// Seconds a bubble takes to shrink and to grow back.
    static constexpr float kBubbleSeconds = 0.5f;
    /// Float speed of a bubble (units/s) and its bounds' half height inside the bubble area.
    static constexpr float kFloatSpeed = 18.0f, kFloatRange = 40.0f;
    /// Seconds after a pop-up ends until the balance goes back into the header.
    static constexpr double kRecoverSeconds = 1.0;
    /// Tips.
    static constexpr const char* kTipSkip = "Skip ads, lose rewards.";
    static constexpr const char* kTipNoAd = "Ad is not ready yet, please try again later.";

    /// The panel of the current context (nullptr when it is not built).
    static Iphone12Panel* Instance();

    /// Engine lifecycle: buttons, listeners, bubbles.
    void awake() override;
    /// Engine lifecycle: shown: balance, rows, tasks, wheel label, bubbles reshuffled.
    void on_enable() override;
    /// Engine lifecycle: the wheel, the pop-up's close delay, the bubbles' float, the lights.
    void update() override;
    /// Engine lifecycle: stops listening.
    void on_destroy() override;

    /// The reward pop-up service (see the header comment of iphone12_model.hpp for its rules).
    PopupOpen OpenIphone12AdView(const std::string& currency, const std::string& state,
                                 std::function<void()> succeCall = nullptr, std::function<void()> noAdCall = nullptr);
    /// The pop-up's take button.
    bool OnClickTake();
    /// The pop-up's advert button.
    bool OnClickWatchAd();
    /// The pop-up's close button (after 3 s): interstitial, then noAdCall.
    bool OnClickClose();
    /// A tap on bubble `i` (0…5); false when it asked for nothing.
    bool OnClickBubble(int i);
    /// The spin button.
    SpinWheel::Press OnClickSpin();
    /// The level task button `i` (0…4); false when it asked for nothing.
    bool OnClickTask(int i);
    /// Shows tab `name` ("earn", "spin", "prizes"); false while the light walks or for a bad name.
    bool ShowTab(const std::string& name);
    /// The prizes tab's page buttons: `step` −1 (prevBtn) or +1 (nextBtn); false while the light
    /// walks or past the first or last page.
    bool OnClickPage(int step);
    /// The redeem entries on the prizes tab (nullptr before they are built).
    Iphone13_RedeemList* RedeemList() const;
    /// The back button (usable 2 s after a spin): hides the panel.
    bool OnClickBack();
    /// Refreshes the balance text, rows and tasks ("Iphone12UpdatePuzzleAmount").
    void RefreshAll();
    /// Rewarded adverts for the redeem entries (through the hook).
    void AddRedeemCount(int count) override;

    /// Models (driver, tests).
    const SpinWheel& Wheel() const { return _wheel; }
    const AwardBubbles& Bubbles() const { return _bubbles; }
    const PuzzlePopup& Popup() const { return *_popup; }
    /// The tab shown.
    const std::string& Tab() const { return _tab; }
    /// The piece balance.
    double Balance() const;
    /// The level the tasks read.
    int TestLevel() const { return IphoneTasks::Level(); }
    /// Rows shown.
    const std::vector<PrizeRow>& Rows() const { return _rows; }
    /// Claim-view requests this panel made, and pop-up noAdCalls seen (for the driver).
    int ClaimsAsked() const { return _claims; }
    /// Whether the balance sits over the pop-up now.
    bool BalanceLifted() const { return _lifted; }
    /// The last tip the panel showed ("" none).
    const std::string& LastTip() const { return _tip; }
    /// Whether task i waits for its claim's answer.
    bool TaskPending(int i) const { return _taskPending[static_cast<size_t>(i)]; }
    /// Prize pictures on hand (rows beyond them use the first).
    static const std::vector<std::string>& PrizeImages();

private:
    void Give(const IphonePrize& prize, std::function<void()> succeCall = nullptr, std::function<void()> noAdCall = nullptr);
    void SyncPopup();
    void SyncWheel();
    void SyncTasks();
    void SyncRows();
    void SyncPager();
    void SyncBubble(int i);
    void SetBubbleImages();
    void Tip(const char* key);
    void FlyCoins();
    void Recover();
    void SetBalanceText();
    platform::Node* Find(const std::string& path) const;

    SpinWheel _wheel;
    AwardBubbles _bubbles;
    // Made with the behaviour (not at awake), so a panel never shown still answers its queries.
    static std::unique_ptr<PuzzlePopup> MakePopup();
    std::unique_ptr<PuzzlePopup> _popup = MakePopup();
    std::string _tab = "earn";
    std::vector<PrizeRow> _rows;
    std::array<float, AwardBubbles::kBubbles> _floatY{}, _gravity{};
    std::array<bool, IphoneTasks::kTasks> _taskPending{};
    std::array<platform::TweenId, AwardBubbles::kBubbles> _bubbleTween{};
    std::array<std::string, AwardBubbles::kImages> _bubblePictures;
    platform::TweenId _recover, _back;
    int _claims = 0, _shownLit = -2;
    bool _lifted = false, _wasFree = false, _redeemBuilt = false, _backShown = false;
    std::string _tip;
    double _second = 0;
    std::vector<platform::Connection> _connections;
};

/// Registers the iPhone prize's behaviours, the icon's listeners and the "iphone.*" queries.
void install_iphone_prize(platform::AppContext& ctx);

}  // namespace Velmora::CashOut
