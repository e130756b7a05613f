#pragma once
// The bitcoin mining view and its parts, the hub-side mining button and the exchange tiers of the
// bitcoin page. The rules they follow (split, taking a bubble once, the advert gate, the exchange
// check) are the view-free btc_mining_model.
//
// BTC_MiningView (template "BTC_MiningView" on the cash-out canvas, before the claim view so that
// the mining claim paints over it): initialised once by the cash-out manager's open check; from then
// on "AddBTC_Bubble" adds one stored bubble. Shown: the hub's bitcoin button moves into the view (the
// coins' target, `btcPos`), the stored count is split into at most 8 bubbles that fall onto the
// floor of a 2D physics world owned by the view (gravity, floor and two walls, stepped on game time).
// Hidden: the bubbles vanish and the bitcoin button goes home. The mining button plays a rewarded
// advert ("PayPal", "FlyPP"); its answer counts once; success lays the bubbles out again, swings the
// pickaxe and 2 s later asks for the claim view of ("BTC", "DigBT"), which stops the pickaxe.
// Template values: {"area": "Area", "miningBtn": "miningBtn", "closeBtn": "closeBtn",
//   "pickaxe": "Pickaxe", "btcPos": [0, 470, 0], "floorY": -330 (in the area), "wallX": 300 (left
//   wall at −wallX), "wallRight": wallX (right wall; the shipped view leaves the pickaxe room),
//   "gravity": -1500 (pixels/s²), "claimDelay": 2 (seconds)}.
//
// BTC_Bubble (children "Bubble0".."Bubble7" of the area): its body is a circle of half its width.
// Contacts halve a fast bubble's speed and play a scale shake. A tap takes it once (store lowered
// and flushed first), then drops one coin pickup ("BTC", "FixDigBT") per stored bubble it carried
// while it shrinks; the coins fly to the bitcoin button and are credited on arrival.
//
// BTC_Pickaxe: swings while mining; each strike spawns 13…17 rock fragments from its hidden child
// "MacadamPre" with a random picture of `Imgs` that rise, fall, turn, drift and fade out.
// Template values: {"Imgs": [...], "dis": 67 (pixels), "time": 0.5}; the shipped view uses dis 40,
// which keeps the fragments on the ground strip.
//
// CashOutMiningBtn (on the bitcoin page, shown while the feature is open): spinning background "BG",
// wiggling "Icon"; a press posts "OpenMiningView".
//
// RedeemBTCBtn (the exchange tiers on the bitcoin page, `Index` 0…3): spends PayPal item Index + 3
// for the bitcoin of the rule "ExBT" + Index. The tier is sent as a PayPal withdrawal review to the
// bound PayPal account through the redeem client (which keeps the order across a kill and deducts
// the price when the server accepts it); the bitcoin is kept with the order and credited in the
// settlement of that acceptance, in this run or the next, so a refused or failed review costs
// nothing and pays nothing, and a kill before the answer loses nothing. A missing tier leaves the button
// unusable. Template values: {"Index": 0}.
//
// Depends on: the 2D physics world, the tween manager, the clock, the coin pickups, the claim-view
// broker, the advert hooks, the redeem client, localization, the tips.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cashout/btc_mining_model.hpp"
#include "cashout/cash_out_btn.hpp"
#include "cashout/cash_out_faces.hpp"
#include "platform/core/behaviour.hpp"
#include "platform/core/connection.hpp"
#include "platform/core/math.hpp"
#include "platform/core/object.hpp"
#include "platform/physics2d/physics_world_2d.hpp"
#include "platform/tween/tween_manager.hpp"
#include "redeem/can_show_result.hpp"

namespace platform {
class Automation;
class Node;
}  // namespace platform

namespace Velmora::CashOut {

class BTC_MiningView;

/// One falling bitcoin bubble. Owned by its node under the mining view's area.
class BTC_Bubble : public platform::Behaviour {
public:
    /// Speed (pixels/s) above which a contact halves the bubble's velocity.
    static constexpr float kFastSpeed = 50.0f;

    /// Engine lifecycle: binds the press, hides the bubble.
    void awake() override;
    /// Engine lifecycle: stops its tweens.
    void on_destroy() override;

    /// Set-up by the view: the body it moves with (created by the view).
    void Init(BTC_MiningView& view, platform::physics2d::BodyHandle body);
    /// Shows the bubble for `multiple` stored bubbles at `from` (area units) and pushes it down.
    void Show(int multiple, platform::Vec2 from);
    /// Hides it at once (tweens stopped, scale 0, body out of the world).
    void Hide();
    /// A contact of its body (after the physics step).
    void OnContact();
    /// The press: takes the bubble once and drops its coins.
    void OnClick();

    /// Whether it is shown (its body is in the world).
    bool Shown() const { return _shown; }
    /// The tap rule (multiple, taken).
    const BubbleTap& Tap() const { return _tap; }
    /// The bitcoin amount shown.
    double Value() const { return _value; }
    /// Whether a shake plays (or the grow that blocks it).
    bool Shaking() const { return _isDOShakeScale; }
    /// Whether it was tapped and is still paying out.
    bool Tapped() const { return _isOnClick; }
    /// Coins dropped since it was shown.
    int CoinsDropped() const { return _coins; }
    /// The body.
    platform::physics2d::BodyHandle Body() const { return _rb; }

private:
    void DropPart(int part, int parts);

    BTC_MiningView* _miningView = nullptr;
    platform::physics2d::BodyHandle _rb;
    platform::Ref<platform::Node> _bubbleText;
    BubbleTap _tap;
    double _value = 0;
    bool _shown = false, _isDOShakeScale = false, _isOnClick = false;
    int _coins = 0, _parts = 0;
    platform::TweenId _seq, _shake, _grow;
    platform::Connection _click;
};

/// The pickaxe and its rock fragments. Owned by its node in the mining view.
class BTC_Pickaxe : public platform::Behaviour {
public:
    /// Reads "Imgs", "dis" (distance unit, pixels) and "time" (duration scale).
    void configure(const platform::TemplateValues& v) override;
    /// Engine lifecycle: finds the fragment template.
    void awake() override;
    /// Starts the swing; every strike calls `Hit`.
    void StartMining();
    /// Stops the swing and turns the pickaxe back to 0°.
    void StopMining();
    /// One strike: 13…17 fragments beside the pickaxe.
    void Hit();
    /// Whether it swings.
    bool Mining() const { return _mining; }
    /// Strikes so far in this run.
    int Hits() const { return _hits; }
    /// Fragments alive now.
    int Fragments() const;

private:
    std::vector<std::string> Imgs;
    platform::Ref<platform::Node> MacadamPre;
    float _dis = 67.0f, _time = 0.5f;
    bool _mining = false;
    int _hits = 0;
    platform::TweenId _swing;
    std::vector<platform::Ref<platform::Node>> _fragments;
};

/// The mining view. Owned by its node on the cash-out canvas.
class BTC_MiningView : public platform::Behaviour, public CashOutFeatureInit {
public:
    /// Seconds from the mining advert's success to the claim view.
    static constexpr double kClaimDelay = 2.0;

    /// Reads the template values listed at the top of this file.
    void configure(const platform::TemplateValues& v) override;
    /// Engine lifecycle: the view is shown (bitcoin button in, bubbles laid out).
    void on_enable() override;
    /// Engine lifecycle: the view is hidden (bubbles out, bitcoin button home).
    void on_disable() override;
    /// Engine lifecycle: steps the bubbles' world and follows the bodies.
    void update() override;
    /// Engine lifecycle: stops listening, drops the world.
    void on_destroy() override;

    /// The open check found the feature open: `Init`.
    void InitView() override { Init(); }
    /// Once: holder, listener, buttons, world, bubbles.
    void Init();
    /// Lays the stored bubbles out (steps 0…7 of the split).
    void LayOut();
    /// Hides every bubble.
    void ResetBubbles();
    /// The mining button: the rewarded advert.
    void OnClickMining();
    /// The close button.
    void OnClickClose();

    /// Whether `Init` ran.
    bool IsInit() const { return _isInit; }
    /// The bubbles, in order.
    const std::vector<BTC_Bubble*>& Bubbles() const { return _bubbles; }
    /// The pickaxe (nullptr when the template has none).
    BTC_Pickaxe* Pickaxe() const;
    /// The mining advert's gate.
    const MiningAdvertGate& Gate() const { return _gate; }
    /// The physics world (nullptr before `Init`).
    platform::physics2d::PhysicsWorld2D* World() const { return _world.get(); }
    /// The node the coins are dropped under (the bubbles' area).
    platform::Node* Area() const;
    /// The mining button (nullptr when missing).
    platform::Node* MiningBtn() const;
    /// Claim-view requests made by the mining button in this run.
    int ClaimsAsked() const { return _claims; }

private:
    void Mined(uint64_t ticket);
    void PickaxeDone();
    void SyncBodies();

    std::string _areaPath = "Area", _miningPath = "miningBtn", _closePath = "closeBtn", _pickaxePath = "Pickaxe";
    platform::Vec3 _btcLocal{0, 470, 0};
    float _floorY = -330, _wallX = 300, _wallRight = 300, _gravity = -1500;
    double _claimDelay = kClaimDelay;
    bool _isInit = false;
    platform::Ref<platform::Node> _parent, _btcBtn;
    platform::Vec3 _btcHome{};
    bool _btcLent = false;
    std::unique_ptr<platform::physics2d::PhysicsWorld2D> _world;
    std::vector<BTC_Bubble*> _bubbles;
    MiningAdvertGate _gate;
    platform::TweenId _claimWait;
    int _claims = 0;
    std::vector<platform::Connection> _connections;
};

/// The hub-side mining button (a feature button). Owned by its node.
class CashOutMiningBtn : public CashOutBtn {
public:
    /// Engine lifecycle: the base set-up; the background starts spinning.
    void start() override;
    /// Shown while open; the icon wiggles.
    void IsCashOutBool(const Velmora::ToolUtil::MessageEntity* entity) override;
    /// Click sound, then "OpenMiningView".
    void OnClick() override;
    /// Engine lifecycle: shown again: wiggle again.
    void on_enable() override;

private:
    void Wiggle();
    platform::TweenId _spin, _wiggle;
};

/// One exchange tier on the bitcoin page. Owned by its node.
class RedeemBTCBtn : public platform::Behaviour {
public:
    /// Reads "Index".
    void configure(const platform::TemplateValues& v) override;
    /// Engine lifecycle: binds the button.
    void awake() override;
    /// Engine lifecycle: shown: reads the tier and the reward.
    void on_enable() override;
    /// Engine lifecycle: stops listening.
    void on_destroy() override;

    /// Reads the bitcoin reward and the PayPal price into the texts.
    void Refresh();
    /// Whether the tier may be bought now, and why not.
    ExchangeCheck Check() const;
    /// The press; returns what the check said (Ok: the review was sent).
    ExchangeCheck OnClick();

    /// The tier position.
    int Index() const { return _index; }
    /// The tier's PayPal price (nothing when the list lacks it).
    std::optional<double> Price() const { return _price; }
    /// The bitcoin amount it buys (0 when the rule may not be shown).
    double Reward() const { return _result.value; }
    /// Whether a review of this button is waiting for its answer.
    bool InFlight() const { return _inFlight; }
    /// Exchanges credited in this run.
    int Credited() const { return _credited; }

private:
    void Accepted();
    int _index = 0;
    std::optional<double> _price;
    RdmNS::CanShowResult _result;
    bool _read = false, _inFlight = false;
    int _credited = 0;
    platform::Connection _click;
};

/// Registers the driver's queries ("btc.mining", "btc.tapBubble", "btc.mine", "btc.exchange",
/// "btc.exchangeTap").
void install_mining_queries(platform::Automation& automation);

}  // namespace Velmora::CashOut
