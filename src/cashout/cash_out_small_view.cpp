/*
 * Runs each coin pickup as a slot-table entry plus a chain of tweens, and pays its reward when the
 * chain ends. Make checks the currency, places the coin and gets the rule's answer, then control
 * passes through tween callbacks: Animate starts the motion, Bounce repeats on the floor, Fly
 * heads for the button and Arrive settles. Callbacks carry only handles and look the coin up again
 * through Live, because the view or the node may be gone by then. `_coins` owns the entries, while
 * `_order` keeps their creation order and may hold dead handles until the next update. CollectCash
 * credits an amount directly, without a coin.
 */
#include "cashout/cash_out_small_view.hpp"

#include <cmath>

#include <fmt/format.h>

#include "cashout/cash_out_info.hpp"
#include "cashout/cash_out_manager.hpp"
#include "foundation/localization/language_manager.hpp"
#include "platform/automation/automation.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/core/template_values.hpp"
#include "platform/log/log.hpp"
#include "platform/render/pictures.hpp"
#include "platform/render/world_camera.hpp"
#include "platform/tween/tween_manager.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/ui_system.hpp"
#include "redeem/rdm_api.hpp"
#include "sound/music_util.hpp"
#include "sound/sound_clips.hpp"

namespace Velmora::CashOut {

namespace {

constexpr const char* kTag = "<Velmora>  CashOutSmallView";

// One per application context. The handle reads as empty once the view is gone, so a stale view is
// not returned.
struct PickupState {
    explicit PickupState(platform::AppContext&) {}
    platform::Ref<CashOutSmallView> instance;
};

// Needs a current context, which is why instance() tests has_current() before calling it.
PickupState& State() { return platform::AppContext::current().service<PickupState>(); }

struct Kind {
    const char* currency;
    const char* picture;
};
// This table decides which currencies are accepted. A new currency also needs a branch in Target()
// and a slot in FindTargets(), or its coin shrinks where it stands.
constexpr Kind kKinds[] = {
    {"PayPal", "P1/Coin"}, {"Amazon", "P2/Coin"}, {"BTC", "P3/Coin"}, {"Diamond", "P1/EffectCoin"}, {"Gold", "P2/EffectCoin"},
};

// Exact, case-sensitive match: "BTC" finds its row, "btc" gives nullptr. CollectCash and Make use
// the nullptr as their test for an unknown currency.
const Kind* kind_of(const std::string& currency) {
    for (const Kind& k : kKinds)
        if (currency == k.currency) return &k;
    return nullptr;
}

void log_result(const char* what, const std::string& currency, const std::string& eventName, const RdmNS::CanShowResult& r) {
    platform::log_infof("{} {} {} {}: value {} canShow {} reason \"{}\" pick {}", kTag, what, currency, eventName, r.value,
                        r.canShow, r.reason, RdmNS::ToString(r.pickCondition));
}

}  // namespace

const char* ToString(PickupPhase p) {
    switch (p) {
        case PickupPhase::Rise: return "rise";
        case PickupPhase::Floor: return "floor";
        case PickupPhase::Fly: return "fly";
        case PickupPhase::Shrink: return "shrink";
    }
    // Reached only by a value outside the enum; the switch covers all four phases.
    return "rise";
}

CashOutSmallView* CashOutSmallView::instance() {
    if (!platform::AppContext::has_current()) return nullptr;
    return State().instance.get();
}

// When the language manager has no picture, the key falls back to the English folder: "BTC" gives
// "Imgs/En/P3/Coin".
std::string CashOutSmallView::CoinPicture(const std::string& currency) {
    const Kind* k = kind_of(currency);
    if (!k) return {};
    if (const platform::Picture* p = Velmora::ToolUtil::LanguageMgr::Instance().GetImg(k->picture)) return p->key;
    return std::string("Imgs/En/") + k->picture;
}

void CashOutSmallView::configure(const platform::TemplateValues& v) {
    v.read("PPTarget", _ppPath);
    v.read("AMTarget", _amPath);
    v.read("BTCTarget", _btcPath);
    v.read("DATarget", _daPath);
    v.read("GDTarget", _gdPath);
    v.read("dropY", _dropY);
    // Written as !(x > 0) so that NaN is caught along with zero and negatives. Every tween
    // duration is multiplied by this value.
    if (v.read("time", _time) && !(_time > 0)) {
        v.complain("time", "is not positive; 1 is used");
        _time = 1.0f;
    }
}

void CashOutSmallView::awake() {
    if (node().destroying()) return;  // a second cash-out canvas that removed itself
    // The first view keeps the slot; a later one can claim it only after the holder has gone.
    if (!State().instance.valid()) State().instance = this;
    // An inactive node that Make reads the coin size from; coins are built fresh, not cloned from
    // it.
    platform::Node& tmpl = node().create_child("DefaultGo");
    tmpl.set_size({kCoinSize, kCoinSize});
    tmpl.add<platform::Image>();
    tmpl.set_active(false);
    DefaultGo = &tmpl;
}

void CashOutSmallView::start() { FindTargets(); }

// Fills only the slots that are empty or whose node has gone, so it can be called again at any
// time without disturbing found targets. An empty path leaves its slot unset.
void CashOutSmallView::FindTargets() {
    auto look = [this](platform::Ref<platform::Node>& slot, const std::string& path) {
        if (slot.valid() || path.empty()) return;
        // The search under the parent comes first, so a button on the view's own canvas wins over
        // one with the same path elsewhere in the tree.
        platform::Node* n = node().parent() ? node().parent()->find(path) : nullptr;
        slot = n ? n : context().tree().find(path);
    };
    look(PPTarget, _ppPath);
    look(AMTarget, _amPath);
    look(BTCTarget, _btcPath);
    look(DATarget, _daPath);
    look(GDTarget, _gdPath);
}

// Gives nullptr for a known currency too while its button is missing, so callers must test the
// result.
platform::Node* CashOutSmallView::Target(const std::string& currency) const {
    if (currency == "PayPal") return PPTarget.get();
    if (currency == "Amazon") return AMTarget.get();
    if (currency == "BTC") return BTCTarget.get();
    if (currency == "Diamond") return DATarget.get();
    if (currency == "Gold") return GDTarget.get();
    return nullptr;
}

// Sweeps `_order` by index and moves on only when an entry is kept. With [a, b, c] and b gone,
// erasing index 1 shifts c into it, so k stays 1 and c is still examined.
void CashOutSmallView::update() {
    // A coin whose node went (its parent left with a scene) never arrives: it credits nothing.
    for (size_t k = 0; k < _order.size();) {
        Coin* c = _coins.get(_order[k]);
        // The entry was already erased by Arrive, which leaves the handle in `_order`. Removing it
        // here is tidying, not a loss.
        if (!c) {
            _order.erase(_order.begin() + static_cast<std::ptrdiff_t>(k));
            continue;
        }
        platform::Node* n = c->node.get();
        if (!n || n->destroying()) {
            platform::log_infof("{} a {} coin ({}) was destroyed before it arrived; nothing credited", kTag, c->currency,
                                c->eventName);
            // Counted here only, for a coin whose entry is still present but whose node is gone or
            // going.
            ++_lost;
            _coins.erase(_order[k]);
            _order.erase(_order.begin() + static_cast<std::ptrdiff_t>(k));
            continue;
        }
        ++k;
    }
    // Retried every frame while at least one slot is empty, so buttons built later, or rebuilt
    // with a scene, are picked up.
    if (!PPTarget.valid() || !AMTarget.valid() || !BTCTarget.valid() || !DATarget.valid() || !GDTarget.valid()) FindTargets();
}

void CashOutSmallView::on_destroy() {
    // Only the holder clears the slot; otherwise a second view being destroyed would unregister
    // the first.
    if (State().instance.get() == this) State().instance = {};
    if (_coins.live() > 0)
        platform::log_infof("{} {} coin(s) in flight went with the view; nothing credited", kTag, _coins.live());
    // Coins under another parent would stay on screen with nobody to land them.
    for (PickupId id : _order)
        if (Coin* c = _coins.get(id))
            if (platform::Node* n = c->node.get(); n && !n->destroying()) n->destroy();
    // Nodes are destroyed first because the loop above reaches them through these entries.
    for (PickupId id : _order) _coins.erase(id);
    _order.clear();
}

// The rule's answer is logged even when it refuses, so the log shows the reason behind a 0.
double CashOutSmallView::GetCollectCash(const std::string& currency, const std::string& eventName) {
    const RdmNS::CanShowResult r = RdmNS::RdmApi::ShowCollectWithEvent(currency, eventName);
    log_result("GetCollectCash", currency, eventName, r);
    return r.canShow ? r.value : 0.0;
}

// The three refusals come before the rule is asked, because asking counts against the event. Once
// past them the credit always happens, whatever the rule answers.
double CashOutSmallView::CollectCash(const std::string& currency, const std::string& eventName, double cover) {
    if (!CashOutManager::CashOutBool()) return 0;
    if (!kind_of(currency)) {
        platform::log_warnf("{} CollectCash: unknown currency \"{}\"; nothing credited", kTag, currency);
        return 0;
    }
    // The finite test is needed for NaN, which would pass `cover < 0`. A cover of 0 is accepted.
    if (!std::isfinite(cover) || cover < 0) {
        platform::log_warnf("{} CollectCash {} {}: amount {} is not a reward; nothing credited", kTag, currency, eventName, cover);
        return 0;
    }
    // Only canShow and the rule type are used; the rule's own value is ignored. If it answers 0.5
    // and cover is 0.3, 0.3 is credited.
    RdmNS::CanShowResult r = RdmNS::RdmApi::ShowCollectWithEvent(currency, eventName);
    log_result("CollectCash", currency, eventName, r);
    // The amount was promised already (the caller showed it): a rule that now blocks the event
    // only means its count moved on, so the amount is credited as a random-rule reward.
    RdmNS::RdmApi::AddCashWithType(r.canShow ? r.coinRuleType : RdmNS::CoinRuleType::Rand, currency, cover);
    CashOutManager::Post(CashOutInfo::RefreshCash);
    return cover;
}

PickupId CashOutSmallView::CreateCashOutSmall(const std::string& currency, const std::string& eventName, platform::Vec3 pos,
                                              platform::Node* parent, bool isWorldToScreen) {
    // The null last argument makes Make ask the pop rules; a non-null one marks a decoration.
    return Make(currency, eventName, pos, parent, isWorldToScreen, nullptr);
}

PickupId CashOutSmallView::CreateDecoration(const RdmNS::CanShowResult& paid, platform::Vec3 pos, platform::Node* parent) {
    if (!paid.canShow) return {};
    return Make(paid.currency, "", pos, parent, false, &paid);
}

// Shared by both kinds of coin. Currency and placement are settled before the rule is asked, so a
// coin that cannot be placed does not use up a count.
PickupId CashOutSmallView::Make(const std::string& currency, const std::string& eventName, platform::Vec3 pos,
                                platform::Node* parent, bool isWorldToScreen, const RdmNS::CanShowResult* paid) {
    if (!CashOutManager::CashOutBool()) return {};
    const Kind* kind = kind_of(currency);
    if (!kind) {
        platform::log_warnf("{} no coin for the currency \"{}\" ({})", kTag, currency, eventName);
        return {};
    }
    platform::Node* under = parent ? parent : &node();
    // Where the coin starts, in its parent's local units.
    platform::Vec3 local;
    // A game-world point goes through the camera to screen coordinates and then into the parent's
    // space. An interface position needs only the parent's inverse transform.
    if (isWorldToScreen) {
        const platform::Vec2 screen = context().service<platform::WorldCamera>().world_to_screen(pos);
        const auto p = context().service<platform::UiSystem>().screen_to_local(*under, screen);
        if (!p) {
            platform::log_warnf("{} the parent '{}' has scale 0; no coin", kTag, under->path());
            return {};
        }
        local = {p->x, p->y, 0};
    } else {
        local = under->inverse_transform_point(pos);
    }
    // A decoration brings its own result, so the rule's count does not move for it.
    const RdmNS::CanShowResult result = paid ? *paid : RdmNS::RdmApi::ShowCollectWithEvent(currency, eventName);
    if (!paid) log_result("CreateCashOutSmall", currency, eventName, result);
    if (!result.canShow) return {};

    platform::Node* tmpl = DefaultGo.get();
    if (!tmpl) {
        platform::log_error("<Velmora>  CashOutSmallView: the coin template is gone; no coin");
        return {};
    }
    if (auto* img = tmpl->get<platform::Image>()) img->set_picture(CoinPicture(currency));
    platform::Node& coin = under->create_child("cashOutSmall");
    coin.set_size(tmpl->size());
    coin.add<platform::Image>().set_picture(CoinPicture(currency));
    // Starts at zero width and height, so the coin is invisible until the grow tween in Animate
    // opens it.
    coin.set_local_scale({0, 0, 1});
    coin.set_active(true);
    coin.set_local_position({local.x, local.y, 0});
    // The result is stored now, so the amount paid on arrival is the one drawn here. The serial is
    // raised only for coins really made, so refusals leave no gaps.
    const PickupId id = _coins.insert(Coin{.node = &coin, .result = result, .currency = currency, .eventName = eventName, .serial = ++_made, .decoration = paid != nullptr});
    _order.push_back(id);
    FindTargets();
    // Must follow the insert: the tween callbacks find the coin by this id.
    Animate(id, coin);
    return id;
}

// Returns the entry only if it exists and its node is neither gone nor being destroyed. Each
// callback starts here instead of keeping a Coin pointer between frames.
CashOutSmallView::Coin* CashOutSmallView::Live(PickupId id) {
    Coin* c = _coins.get(id);
    if (!c) return nullptr;
    platform::Node* n = c->node.get();
    return n && !n->destroying() ? c : nullptr;
}

// Starts turn, sideways move, growth and rise together. The rise leads on to the fall and the
// bounces, while the end of the turn alone triggers Fly. All the tweens carry the coin's id as
// target, which lets Fly stop them in one call.
void CashOutSmallView::Animate(PickupId id, platform::Node& coin) {
    if (auto* music = Velmora::ToolUtil::MusicUtil::Find()) music->PlayEffectMusic(Velmora::ToolUtil::Clips::kSmallCurrency);
    auto& rng = context().random();
    auto& tweens = context().service<platform::TweenManager>();
    const platform::Vec3 start = coin.local_position();
    // The end x in layout units: towards the other side of the centre.
    const int xLayout = start.x > 0 ? static_cast<int>(rng.range(-600, 0)) : static_cast<int>(rng.range(0, 600));
    // An absolute local x, not an offset. A coin starting at x = 100 that draws -300 ends at -300
    // × 400 / 600 = -200 and turns by -150 degrees.
    const float endX = static_cast<float>(xLayout) * kSpreadX / 600.0f;
    const double T = _time;
    const platform::ObjectId target = coin.id();
    // The callbacks hold the view by handle: a coin under another parent may outlive it.
    const platform::Ref<CashOutSmallView> self = this;
    // This tween is the clock for the flight. Rise 0.3, fall 0.4 and bounces 0.3 + 0.2 + 0.1 add
    // up to 1.3 s, which fits within the 1.7 s turn at any scale because all are multiplied by T.
    tweens.rotate_local(coin, {0, 0, static_cast<float>(xLayout) * 0.5f},
                        [&] {
                            auto d = platform::tween_def(kTurnSeconds * T, platform::Ease::OutQuad, target);
                            d.on_complete = [self, id] {
                                if (CashOutSmallView* v = self.get()) v->Fly(id);
                            };
                            return d;
                        }(),
                        platform::RotateMode::Beyond360);
    tweens.move_local_axis(coin, 0, endX, platform::tween_def(1.5 * T, platform::Ease::OutQuad, target));
    tweens.scale(coin, platform::Vec3{kGrowScale, kGrowScale, 1}, platform::tween_def(0.2 * T, platform::Ease::OutQuad, target));
    // From y = -560 with the floor at -500 the rise is 60 + 133.3, peaking at -366.7. From the
    // floor or higher it is 0 to 132.7, so the next leg never has to climb to the floor line.
    const float rise = start.y < _dropY ? (_dropY - start.y) + kRiseLayout * kUnit
                                        : static_cast<float>(rng.range(0, kRiseLayout - 1)) * kUnit;
    auto up = platform::tween_def(0.3 * T, platform::Ease::OutQuad, target);
    up.on_complete = [self, id, target, T] {
        CashOutSmallView* v = self.get();
        Coin* c = v ? v->Live(id) : nullptr;
        if (!c) return;
        auto down = platform::tween_def(0.4 * T, platform::Ease::InQuad, target);
        down.on_complete = [self, id] {
            CashOutSmallView* v2 = self.get();
            if (Coin* c2 = v2 ? v2->Live(id) : nullptr) {
                // Set before Bounce is called, since Bounce refuses a coin in another phase.
                c2->phase = PickupPhase::Floor;
                // With the view hidden the coin just rests on the floor line until the turn ends
                // and Fly takes it.
                if (v2->node().active_in_hierarchy()) v2->Bounce(id, 1);
            }
        };
        v->context().service<platform::TweenManager>().move_local_axis(*c->node.get(), 1, v->_dropY, down);
    };
    tweens.move_local_axis(coin, 1, start.y + rise, up);
}

// Plays one up-and-down and calls itself with i + 1 from the end of the fall. The chain stops at i
// = 4, when the coin is gone, or when Fly has changed the phase.
void CashOutSmallView::Bounce(PickupId id, int i) {
    Coin* c = Live(id);
    if (!c || i > 3 || c->phase != PickupPhase::Floor) return;
    platform::Node& coin = *c->node.get();
    // Time for one direction: 0.15, 0.1 and 0.05 s for i = 1, 2, 3 at scale 1.
    const double t = (0.4 - 0.1 * i) * 0.5 * _time;
    const platform::ObjectId target = coin.id();
    const platform::Ref<CashOutSmallView> self = this;
    auto up = platform::tween_def(t, platform::Ease::OutQuad, target);
    up.on_complete = [self, id, i, t, target] {
        CashOutSmallView* v = self.get();
        Coin* c2 = v ? v->Live(id) : nullptr;
        // The phase is tested again because the flight may have begun during the upward half; a
        // new fall would then fight it over y.
        if (!c2 || c2->phase != PickupPhase::Floor) return;
        auto down = platform::tween_def(t, platform::Ease::InQuad, target);
        down.on_complete = [self, id, i] {
            if (CashOutSmallView* v2 = self.get()) v2->Bounce(id, i + 1);
        };
        v->context().service<platform::TweenManager>().move_local_axis(*c2->node.get(), 1, v->_dropY, down);
    };
    // With the floor at -500 the peaks are -470, -473.3 and -476.7: 30, 26.7 and 23.3 units up.
    context().service<platform::TweenManager>().move_local_axis(coin, 1, _dropY + (50.0f - 5.0f * i) * kUnit, up);
}

// The kill must come before the flight tween is added, since it goes by the same target id.
// Setting the phase afterwards shuts out further bounces.
void CashOutSmallView::Fly(PickupId id) {
    Coin* c = Live(id);
    if (!c) return;
    platform::Node& coin = *c->node.get();
    auto& tweens = context().service<platform::TweenManager>();
    // The floor bounces are over by now at any duration scale; a late one must not pull it back.
    tweens.kill_target(coin.id());
    c->phase = PickupPhase::Fly;
    const platform::ObjectId target = coin.id();
    const platform::Ref<CashOutSmallView> self = this;
    // Serves both as the end of the flight and as a direct call when there is no target, so both
    // routes finish in Arrive.
    auto shrink = [self, id, target] {
        CashOutSmallView* v = self.get();
        Coin* c2 = v ? v->Live(id) : nullptr;
        if (!c2) return;
        c2->phase = PickupPhase::Shrink;
        auto d = platform::tween_def(kShrinkSeconds * v->_time, platform::Ease::OutQuad, target);
        d.on_complete = [self, id] {
            if (CashOutSmallView* v2 = self.get()) v2->Arrive(id);
        };
        v->context().service<platform::TweenManager>().scale(*c2->node.get(), platform::Vec3{0, 0, 1}, d);
    };
    platform::Node* to = Target(c->currency);
    if (!to) {
        platform::log_warnf("{} the {} target is not built; the coin shrinks where it is", kTag, c->currency);
        shrink();
        return;
    }
    auto d = platform::tween_def(kFlySeconds * _time, platform::Ease::OutQuad, target);
    d.on_complete = shrink;
    // The button's position is read once, at take-off; a button that moves during the flight is
    // not followed.
    tweens.move(coin, to->world_position(), d);
}

// The single place where a coin pays out. Removing the entry first means a second call for the
// same id finds nothing in Live and returns.
void CashOutSmallView::Arrive(PickupId id) {
    Coin* c = Live(id);
    if (!c) return;  // destroyed on the way: nothing credited
    // Copied because `c` points into the entry that is erased below; the flag and the node pointer
    // are taken out for the same reason.
    const RdmNS::CanShowResult result = c->result;
    platform::Node* n = c->node.get();
    const bool decoration = c->decoration;
    _coins.erase(id);
    // Pays nothing, but still posts the refresh so that balance displays can update as the coin
    // lands.
    if (decoration) {
        ++_decorations;
        CashOutManager::Post(CashOutInfo::RefreshCash);
        n->destroy();
        return;
    }
    ++_credited;
    // Hands over the whole result, not just the value, so the redeem client gets the rule's answer
    // as it was at creation.
    RdmNS::RdmApi::CollectCash(result);
    platform::log_infof("{} a {} coin arrived: {} credited", kTag, result.currency, result.value);
    CashOutManager::Post(CashOutInfo::RefreshCash);
    n->destroy();
}

// Skips handles whose coin has arrived or whose node is going, because `_order` is cleaned only in
// update().
std::vector<PickupInfo> CashOutSmallView::Coins() const {
    std::vector<PickupInfo> out;
    for (PickupId id : _order) {
        const Coin* c = _coins.get(id);
        const platform::Node* n = c ? c->node.get() : nullptr;
        if (!n || n->destroying()) continue;
        // The position is converted into this view's space, so coins under different parents can
        // be compared.
        out.push_back({.id = id,
                       .serial = c->serial,
                       .currency = c->currency,
                       .eventName = c->eventName,
                       .value = c->result.value,
                       .decoration = c->decoration,
                       .position = node().inverse_transform_point(n->world_position()),
                       .phase = c->phase});
    }
    return out;
}

// --- the driver ------------------------------------------------------------------------------

void install_pickup_queries(platform::Automation& automation) {
    using Json = platform::Automation::Json;
    // Answers even without a view, with "built" false and zero counts, so a driver can poll before
    // the canvas exists.
    automation.add_query("cashout.pickups", [](const Json&) {
        CashOutSmallView* v = CashOutSmallView::instance();
        if (!v) return Json{{"built", false}, {"coins", Json::array()}, {"credited", 0}, {"lost", 0}};
        Json coins = Json::array();
        for (const PickupInfo& c : v->Coins())
            coins.push_back({{"id", c.serial},
                             {"currency", c.currency},
                             {"event", c.eventName},
                             {"value", c.value},
                             {"x", c.position.x},
                             {"y", c.position.y},
                             {"phase", ToString(c.phase)},
                             {"decoration", c.decoration}});
        return Json{{"built", true},
                    {"coins", coins},
                    {"credited", v->Credited()},
                    {"lost", v->Lost()},
                    {"decorations", v->DecorationsArrived()}};
    });
    // Needs four arguments. The optional fifth counts only if it is a boolean; anything else is
    // read as false. Unlike the listing query, it throws when there is no view.
    automation.add_query("cashout.pickup", [](const Json& args) {
        if (!args.is_array() || args.size() < 4 || !args[0].is_string() || !args[1].is_string() || !args[2].is_number() ||
            !args[3].is_number())
            throw platform::AutomationError("cashout.pickup expects currency, event, x, y (and worldToScreen)");
        const bool world = args.size() > 4 && args[4].is_boolean() && args[4].get<bool>();
        CashOutSmallView* v = CashOutSmallView::instance();
        if (!v) throw platform::AutomationError("no coin-pickup view is built");
        const double x = args[2].get<double>(), y = args[3].get<double>();
        // Checked on the doubles, before they are narrowed to float.
        if (std::fabs(x) > 1e6 || std::fabs(y) > 1e6) throw platform::AutomationError("cashout.pickup: a coordinate is out of range");
        platform::Vec3 p{static_cast<float>(x), static_cast<float>(y), 0};
        // Canvas units (the view's local space) unless a game-world point is given.
        if (!world) p = v->node().transform_point(p);
        const PickupId id = v->CreateCashOutSmall(args[0].get<std::string>(), args[1].get<std::string>(), p, nullptr, world);
        Json out{{"created", id.assigned()}};
        // The new coin was appended to `_order` last and its node is live, so the last listed
        // entry is this one. A refused coin yields "created" false and no "id".
        if (id.assigned()) out["id"] = v->Coins().back().serial;
        return out;
    });
}

}  // namespace Velmora::CashOut
