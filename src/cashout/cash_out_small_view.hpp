#pragma once
// CashOutSmallView: coin pickups. A reward that the redeem client's pop rules allow for
// (currency, event) appears as a small coin where it was earned, springs up, falls to the floor
// line, bounces three times while it turns, flies to the hub button of its currency and shrinks
// there; the reward is credited when (and only when) it arrives. The award and red-packet rains, the
// bitcoin bubbles and the award marquee drop their pickups through this one view. A decoration
// coin (CreateDecoration) makes the same motion for a reward its feature has credited itself (the
// chest pick) and pays nothing on arrival.
//
// Coin kinds (anything else is not created):
//   "PayPal"  -> target "PPTarget", picture "P1/Coin"      "Diamond" -> "DATarget", "P1/EffectCoin"
//   "Amazon"  -> target "AMTarget", picture "P2/Coin"      "Gold"    -> "GDTarget", "P2/EffectCoin"
//   "BTC"     -> target "BTCTarget", picture "P3/Coin"
// Pictures are the current language's (LanguageMgr::GetImg).
//
// The motion is a set of tweens on the context's tween manager (game time of the clock service);
// the 2D physics world is not used: every leg has a fixed duration and easing, which a simulated
// body would not keep. Times are multiplied by `time`; lengths are in the view's local units
// (the hub canvas, 720 x 1334, origin at the centre, y up). The offsets of the original 1080-wide
// layout are scaled by 2/3:
//   t = 0     sound "smallCurrency1"; a horizontal end x is drawn: a whole number of 0…600 layout
//             units, to the left when the coin starts right of the centre (x > 0), else to the right
//             (scaled: ±400). In parallel: turn to x_layout × 0.5 degrees over 1.7 s (out-quad),
//             move local x to x over 1.5 s (out-quad), grow from 0 to 1.3 over 0.2 s, rise by a
//             whole 0…199 layout units over 0.3 s (out-quad) or, from below the floor, to 200
//             layout units (133) above the floor.
//   0.3 s     fall to the floor `dropY` (−500) over 0.4 s (in-quad); then, while the view is shown,
//             three bounces i = 1, 2, 3 of t = (0.4 − 0.1 i) × 0.5 s up to dropY + (50 − 5 i) × 2/3
//             (out-quad) and back down (in-quad), each taking 2 t.
//   1.7 s     fly to the target's position over 0.5 s, then shrink to 0 over 0.5 s: arrival. The
//             result is credited (RdmApi::CollectCash), "RefreshCash" is posted, the coin goes.
// A coin whose node is destroyed before it arrives (its parent left with a scene) credits nothing;
// its entry is dropped at the view's next frame. A coin without a target (the button is not built)
// shrinks where it stands after the turn and is credited all the same.
//
// Template values: {"PPTarget": "CashOutView/paypalBtn", "AMTarget": "CashOutView/amazonBtn",
//   "BTCTarget": "CashOutView/btcBtn", "DATarget": "CommonCanvas/DSDKManager/AllBtn/DiamondBtn",
//   "GDTarget": "CommonCanvas/DSDKManager/AllBtn/GoldBtn" (node paths, looked up under the view's
//   parent first, then from the top, on the first frame and again while missing),
//   "dropY": -500 (floor line, local units), "time": 1 (duration scale, > 0)}.
//
// Depends on: the redeem client's pop rules and balances, the cash-out manager's open flag and
// posts, the tween manager, localization (pictures), the sound service, the world camera and the
// interface's hit geometry (world-to-screen placement). Never: credits a coin twice, credits a coin
// that did not arrive, creates a coin while the feature is closed or when the rule refuses.

#include <optional>
#include <string>
#include <vector>

#include "platform/core/behaviour.hpp"
#include "platform/core/math.hpp"
#include "platform/core/object.hpp"
#include "platform/core/slot_table.hpp"
#include "redeem/can_show_result.hpp"

namespace platform {
class Automation;
class Node;
}  // namespace platform

namespace Velmora::CashOut {

struct PickupTag;
/// Handle of one coin in flight; dead once it arrived or was destroyed.
using PickupId = platform::Handle<PickupTag>;

/// Where a coin is in its motion.
enum class PickupPhase { Rise, Floor, Fly, Shrink };
/// The phase's name ("rise", "floor", "fly", "shrink").
const char* ToString(PickupPhase p);

/// What the driver and tests see of a coin in flight.
struct PickupInfo {
    PickupId id;               ///< the coin's handle
    int serial = 0;            ///< counts the coins made in this view from 1
    std::string currency;      ///< "PayPal", "Amazon", "BTC", "Diamond" or "Gold"
    std::string eventName;     ///< the reward event it was drawn for
    double value = 0;          ///< the amount it credits on arrival, in units of the currency
    bool decoration = false;   ///< shows an amount credited already; credits nothing
    platform::Vec3 position;   ///< where it is now, in the view's local units
    PickupPhase phase = PickupPhase::Rise;
};

/// The coin-pickup view; a behaviour on the cash-out canvas, kept across scene changes.
class CashOutSmallView : public platform::Behaviour {
public:
    /// Horizontal spread of the end x, local units (600 layout units × 2/3).
    static constexpr float kSpreadX = 400.0f;
    /// Highest random rise, whole layout units (exclusive), and the scale to local units.
    static constexpr int kRiseLayout = 200;
    /// Local units per layout unit of the original layout.
    static constexpr float kUnit = 2.0f / 3.0f;
    /// Scale the coin grows to.
    static constexpr float kGrowScale = 1.3f;
    /// Seconds of the turn, after which the coin flies (times `time`).
    static constexpr double kTurnSeconds = 1.7;
    /// Seconds of the flight and of the shrink (times `time`).
    static constexpr double kFlySeconds = 0.5, kShrinkSeconds = 0.5;
    /// Size of the coin picture, local units.
    static constexpr float kCoinSize = 64.0f;

    /// The first pickup view created in this context (later ones do not replace it), or nullptr.
    static CashOutSmallView* instance();

    /// Reads the template values listed at the top of this file.
    void configure(const platform::TemplateValues& v) override;
    /// Engine lifecycle: claims `instance`, creates the hidden coin template "DefaultGo".
    void awake() override;
    /// Engine lifecycle: looks up the targets.
    void start() override;
    /// Engine lifecycle: drops coins destroyed before they arrived; retries missing targets.
    void update() override;
    /// Engine lifecycle: releases `instance`; coins still flying credit nothing.
    void on_destroy() override;

    /// Asks the pop rules for (currency, eventName) and returns the amount, crediting nothing (the
    /// rule counts the query). 0 when it may not be shown.
    double GetCollectCash(const std::string& currency, const std::string& eventName);
    /// One coin pickup at `pos`: a world position of the interface (what `Node::world_position`
    /// gives), or with `isWorldToScreen` a point of the game world seen by the main camera. The coin
    /// is made under `parent` (nullptr: under this view). Returns its handle, unassigned when nothing
    /// was made (feature closed, unknown currency, the rule refused).
    PickupId CreateCashOutSmall(const std::string& currency, const std::string& eventName, platform::Vec3 pos,
                                platform::Node* parent = nullptr, bool isWorldToScreen = false);
    /// A coin that shows a reward the caller has already credited (`paid`): the same motion to
    /// the currency's button, nothing asked of the pop rules and nothing credited on arrival.
    /// Unassigned when nothing was made (feature closed, unknown currency, a refused `paid`).
    PickupId CreateDecoration(const RdmNS::CanShowResult& paid, platform::Vec3 pos, platform::Node* parent = nullptr);
    /// Credits `cover` for (currency, eventName) with the coin rule the pop rule answers, posts
    /// "RefreshCash" and returns `cover`. Nothing (0) while the feature is closed, for an unknown
    /// currency, or for a negative or non-finite `cover`.
    double CollectCash(const std::string& currency, const std::string& eventName, double cover);

    /// The coins in flight, oldest first.
    std::vector<PickupInfo> Coins() const;
    /// Whether the coin is still in flight.
    bool InFlight(PickupId id) const { return _coins.alive(id); }
    /// Coins credited on arrival in this run.
    int Credited() const { return _credited; }
    /// Decoration coins that arrived in this run (they credit nothing).
    int DecorationsArrived() const { return _decorations; }
    /// Coins destroyed before they arrived (nothing credited) in this run.
    int Lost() const { return _lost; }
    /// The floor line, local units.
    float DropY() const { return _dropY; }
    /// The duration scale.
    float TimeScale() const { return _time; }
    /// The target node of a currency, or nullptr (unknown currency or not built).
    platform::Node* Target(const std::string& currency) const;
    /// The coin picture key of a currency ("" for a currency outside the table).
    static std::string CoinPicture(const std::string& currency);

private:
    struct Coin {
        platform::Ref<platform::Node> node;
        RdmNS::CanShowResult result;
        std::string currency, eventName;
        PickupPhase phase = PickupPhase::Rise;
        int serial = 0;
        bool decoration = false;  // the reward was credited by the caller: nothing on arrival
    };
    PickupId Make(const std::string& currency, const std::string& eventName, platform::Vec3 pos, platform::Node* parent,
                  bool isWorldToScreen, const RdmNS::CanShowResult* paid);
    void Animate(PickupId id, platform::Node& coin);
    void Bounce(PickupId id, int i);
    void Fly(PickupId id);
    void Arrive(PickupId id);
    void FindTargets();
    Coin* Live(PickupId id);

    std::string _ppPath = "CashOutView/paypalBtn", _amPath = "CashOutView/amazonBtn", _btcPath = "CashOutView/btcBtn";
    std::string _daPath = "CommonCanvas/DSDKManager/AllBtn/DiamondBtn", _gdPath = "CommonCanvas/DSDKManager/AllBtn/GoldBtn";
    platform::Ref<platform::Node> PPTarget, AMTarget, BTCTarget, DATarget, GDTarget;
    platform::Ref<platform::Node> DefaultGo;
    float _dropY = -500.0f;
    float _time = 1.0f;
    platform::SlotTable<Coin, PickupTag> _coins;
    std::vector<PickupId> _order;  // creation order, for Coins()
    int _credited = 0, _lost = 0, _made = 0, _decorations = 0;
};

/// Registers the driver's pickup queries ("cashout.pickups", "cashout.pickup").
void install_pickup_queries(platform::Automation& automation);

}  // namespace Velmora::CashOut
