/*
 * Plays a bonus round in which coins fall after a countdown and can be tapped, and runs the button
 * that offers it. The model holds the rules: each frame the view passes it the elapsed time and
 * the random generator, plays the beats it reports, and copies its slots onto the coin nodes. A
 * tap takes the opposite path, from a node to the model, and pays only if the model accepts it. At
 * the end the view hides, posts the close message and asks for the cash claim; the same message
 * starts the button's wait for the next offer.
 */
#include "cashout/award_rain.hpp"

#include <algorithm>

#include "cashout/cash_out_info.hpp"
#include "cashout/cash_out_instance.hpp"
#include "cashout/cash_out_manager.hpp"
#include "cashout/cash_out_small_view.hpp"
#include "foundation/localization/language_manager.hpp"
#include "foundation/message_center.hpp"
#include "platform/automation/automation.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/core/template_values.hpp"
#include "platform/log/log.hpp"
#include "platform/render/pictures.hpp"
#include "platform/render/world_camera.hpp"
#include "platform/tween/tween_manager.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui_tween/ui_tween.hpp"
#include "sound/music_util.hpp"
#include "sound/sound_clips.hpp"

namespace Velmora::CashOut {

namespace {

constexpr const char* kTag = "<Velmora>  CashOutAwardRainView";
constexpr const char* kCoinPicture = "P2/Coin";

// Kept as a service of the app context instead of a global, so each context has its own view. The
// Ref reads as null once the view is destroyed.
struct AwardRainState {
    explicit AwardRainState(platform::AppContext&) {}
    platform::Ref<CashOutAwardRainView> instance;
};

AwardRainState& State() { return platform::AppContext::current().service<AwardRainState>(); }

Velmora::ToolUtil::MusicUtil* music() { return Velmora::ToolUtil::MusicUtil::Find(); }

}  // namespace

CashOutAwardRainView* CashOutAwardRainView::instance() {
    // Callers may ask before a context exists or when no view has been made, and must handle null
    // in both cases.
    if (!platform::AppContext::has_current()) return nullptr;
    return State().instance.get();
}

void CashOutAwardRainView::configure(const platform::TemplateValues& v) {
    // The first two values are node paths, which awake() looks up; they are not the nodes or the
    // text themselves.
    v.read("reciprocal", _textPath);
    v.read("CoinParent", _coinParentPath);
    // One bad side replaces the whole size: [50, -1] becomes [80, 80], not [50, 80].
    if (v.read("coinSize", _coinSize) && !(_coinSize.x > 0 && _coinSize.y > 0)) {
        v.complain("coinSize", "is not positive; [80, 80] is used");
        _coinSize = {80, 80};
    }
}

void CashOutAwardRainView::awake() {
    State().instance = this;
    _reciprocal = node().find(_textPath);
    CoinParent = node().find(_coinParentPath);
    if (!CoinParent.valid()) {
        platform::log_warnf("{}: no coin parent '{}'; coins go under the view", kTag, _coinParentPath);
        CoinParent = &node();
    }
    platform::Vec2 canvas = node().size();
    // The model needs a canvas with a real area, so a node that has no size gets this default.
    if (!(canvas.x > 0 && canvas.y > 0)) canvas = {720, 1334};
    _model = std::make_unique<AwardRainModel>(canvas, _coinSize);
    // The tap callback is stored in the coin pool, so it holds a Ref and drops a tap that comes
    // after the view is gone.
    const platform::Ref<CashOutAwardRainView> self = this;
    _coins = std::make_unique<Velmora::CashOutGame::FallingPieces>(
        *CoinParent.get(), "AwardRain", _coinSize, [self](int slot, uint32_t serial) {
            if (CashOutAwardRainView* r = self.get()) r->Tap(slot, serial);
        });
    // Brings the nodes in line with the new model's slots. The picture is chosen in on_enable,
    // which syncs again.
    _coins->Sync(_model->Slots(), _picture, _model->Canvas().y);
}

platform::Node* CashOutAwardRainView::CoinNode(int slot) const {
    return _coins ? _coins->Node(slot) : nullptr;
}

platform::Text* CashOutAwardRainView::Reciprocal() const {
    platform::Node* n = _reciprocal.get();
    return n ? n->get<platform::Text>() : nullptr;
}

// Each showing starts a new round: the texts, the picture and the model are set up again, so
// nothing carries over from the round before.
void CashOutAwardRainView::on_enable() {
    if (!_model) return;
    const platform::Picture* pic = Velmora::ToolUtil::LanguageMgr::Instance().GetImg(kCoinPicture);
    // Without a picture for the current language the key falls back to the English one,
    // "Imgs/En/P2/Coin".
    _picture = pic ? pic->key : std::string("Imgs/En/") + kCoinPicture;
    // The first child must be the backdrop. Go() turns it and the text off once the countdown is
    // over, so both have to be turned on again here.
    if (platform::Node* bg = node().child(0)) bg->set_active(true);
    if (platform::Node* t = _reciprocal.get()) t->set_active(true);
    if (platform::Text* t = Reciprocal()) {
        // Empty and transparent, so no word from an earlier round shows before the first beat.
        t->set_text("");
        t->set_alpha(0);
    }
    _model->Begin();
    _coins->Sync(_model->Slots(), _picture, _model->Canvas().y);
}

void CashOutAwardRainView::on_disable() {
    auto& tweens = context().service<platform::TweenManager>();
    // Stops the countdown's tweens, whose callbacks would otherwise go on changing a text that is
    // now hidden.
    if (platform::Node* t = _reciprocal.get()) tweens.kill_target(t->id());
}

void CashOutAwardRainView::on_destroy() {
    // Clears the entry only if it is still this view, since a newer one may have taken its place
    // in awake().
    if (State().instance.get() == this) State().instance = {};
}

void CashOutAwardRainView::update() {
    if (!_model) return;
    // The round runs on the clock's scaled time, so it slows or stops with the game.
    const AwardRainEvents ev = _model->Advance(context().clock().delta_time(), context().random());
    for (int n : ev.beats) Beat(n);
    if (ev.go) Go();
    _coins->Sync(_model->Slots(), _picture, _model->Canvas().y);
    // Comes last because Finish hides the view; by then the nodes already show the model's final
    // state.
    if (ev.finished) Finish();
}

// Fades the number in over 0.1 s while it shrinks from double size in 0.3 s, then fades it out
// over 0.5 s, about 0.8 s in all. The sound plays even if the text is missing.
void CashOutAwardRainView::Beat(int number) {
    if (auto* m = music()) m->PlayEffectMusic(Velmora::ToolUtil::Clips::kThud);
    platform::Node* n = _reciprocal.get();
    platform::Text* t = Reciprocal();
    if (!n || !t) return;
    auto& tweens = context().service<platform::TweenManager>();
    // Without this, the previous number's shrink could still complete and fade out the new number.
    tweens.kill_target(n->id());
    t->set_text(std::to_string(number));
    n->set_local_scale({2, 2, 1});
    platform::fade(*t, 1.0f, 0.1f);
    auto shrink = platform::tween_def(0.3, platform::Ease::OutBounce, n->id());
    const platform::Ref<platform::Node> text = n;
    shrink.on_complete = [text] {
        if (platform::Node* tn = text.get())
            if (auto* tt = tn->get<platform::Text>()) platform::fade(*tt, 0.0f, 0.5f);
    };
    tweens.scale(*n, 1.0f, shrink);
}

void CashOutAwardRainView::Go() {
    if (auto* m = music()) {
        m->PlayShake(Velmora::ToolUtil::ShakeKind::MediumImpact);
        m->PlayEffectMusic(Velmora::ToolUtil::Clips::kGo);
    }
    auto& tweens = context().service<platform::TweenManager>();
    // The world camera jumps by up to half a unit on each axis for 0.2 s and is put back.
    auto& camera = context().service<platform::WorldCamera>();
    // Read before the tween starts, since from then on the centre is no longer the resting place.
    const platform::Vec2 home = camera.center();
    auto& rng = context().random();
    const platform::Vec2 push{home.x + rng.range_float(-kPunchOffset, kPunchOffset),
                              home.y + rng.range_float(-kPunchOffset, kPunchOffset)};
    // The camera callbacks hold the context and not the view, so the camera can be put back even
    // when the view is gone. They need the context to outlive the tween.
    platform::AppContext* ctx = &context();
    auto punch = platform::tween_def(kPunchSeconds, platform::Ease::OutQuad, node().id());
    // The restore hangs on the kill and not on completion, so a punch that is stopped early also
    // returns the camera.
    punch.on_kill = [ctx, home] { ctx->service<platform::WorldCamera>().set_center(home); };
    tweens.to(platform::Accessor<platform::Vec2>{
                  [ctx] { return ctx->service<platform::WorldCamera>().center(); },
                  [ctx](platform::Vec2 c) { ctx->service<platform::WorldCamera>().set_center(c); }},
              push, punch);

    platform::Node* n = _reciprocal.get();
    platform::Text* t = Reciprocal();
    if (!n || !t) return;
    // The last beat may still be shrinking or about to fade, which would spoil the word that
    // replaces it.
    tweens.kill_target(n->id());
    t->set_text(Velmora::ToolUtil::LanguageMgr::Instance().GetValueToKey("GO!"));
    n->set_local_scale({2, 2, 1});
    auto shrink = platform::tween_def(0.2, platform::Ease::OutBounce, n->id());
    const platform::Ref<platform::Node> text = n;
    // The short punch waits for the shrink to finish, because both act on the node's scale.
    shrink.on_complete = [text] {
        if (platform::Node* tn = text.get())
            platform::tweens_of(*tn).punch_scale(*tn, {.amount = {0.2f, 0.2f, 0}},
                                                 platform::tween_def(0.3, platform::Ease::OutQuad, tn->id()));
    };
    tweens.scale(*n, 1.0f, shrink);
    const platform::Ref<CashOutAwardRainView> self = this;
    // The definitions are written in reverse order of running, since each must exist before the
    // one that starts it. The text fades in for 0.2 s, then to half for 0.3 s, and after about 0.5
    // s the backdrop and the text are turned off.
    auto half = platform::TweenDef{};
    half.on_complete = [self] {
        CashOutAwardRainView* v = self.get();
        if (!v) return;
        if (platform::Node* bg = v->node().child(0)) bg->set_active(false);
        if (platform::Node* tn = v->_reciprocal.get()) tn->set_active(false);
    };
    auto in = platform::TweenDef{};
    in.on_complete = [self, half] {
        CashOutAwardRainView* v = self.get();
        if (platform::Text* tt = v ? v->Reciprocal() : nullptr) platform::fade(*tt, 0.5f, 0.3f, half);
    };
    platform::fade(*t, 1.0f, 0.2f, in);
}

// Returns whether the coin counted. A refusal by the model leaves the node, the counter and the
// payout untouched.
bool CashOutAwardRainView::Tap(int slot, uint32_t serial) {
    if (!_model || !node().active_in_hierarchy()) return false;
    platform::Node* n = CoinNode(slot);
    // Taken before the coin is hidden, as the pickup starts from this place; without a node the
    // view's own position is used.
    const platform::Vec3 where = n ? n->world_position() : node().world_position();
    if (!_model->Tap(slot, serial)) return false;
    // Hides the coin at once instead of waiting for the next Sync.
    if (n) n->set_active(false);
    // Counts accepted taps, including those for which no pickup view is there to pay.
    ++_pickups;
    if (CashOutSmallView* small = CashOutSmallView::instance())
        small->CreateCashOutSmall("Amazon", "FixRainBT", where, &node());
    else
        platform::log_warnf("{}: no coin-pickup view; the coin pays nothing", kTag);
    return true;
}

void CashOutAwardRainView::Finish() {
    ++_claims;
    platform::log_infof("{}: the shower is over ({} of {} coins tapped); asking for the cash claim", kTag,
                        _model->Tapped(), _model->Spawned());
    // The view is hidden first, so listeners to the close message already find it off. The claim
    // is asked for last, with no callbacks, so nothing here depends on how it ends.
    node().set_active(false);
    CashOutManager::Post(CashOutInfo::CloseAwardRainView);
    CashOutInstance::Instance().OpenRecvieView("Amazon", "RainBT", nullptr, nullptr, false, true);
}

// --- the button ----------------------------------------------------------------------------------

void CashOutAwardRainBtn::start() {
    // Saved before any tween touches the node. Offer and OnClick both return to this scale, so
    // reading it later could keep an enlarged one.
    _scale = node().local_scale();
    // The end of a round goes to the same handler as the feature flag, which is how the next offer
    // gets scheduled.
    _close = Velmora::ToolUtil::MessageCenter::Subscribe(
        CashOutInfo::CloseAwardRainView,
        Velmora::ToolUtil::DelMessageDelivery::Bind(this, &CashOutAwardRainBtn::IsCashOutBool));
    CashOutBtn::start();
}

void CashOutAwardRainBtn::on_destroy() {
    // The subscription is bound to this object, so it is released before the base cleans up.
    _close = {};
    CashOutBtn::on_destroy();
}

// Ignores the payload and reads the flag from the manager, because two different messages arrive
// here. The base version is not called: an open feature starts a wait instead of showing the
// button at once.
void CashOutAwardRainBtn::IsCashOutBool(const Velmora::ToolUtil::MessageEntity*) {
    if (!CashOutManager::CashOutBool()) {
        cancel_invoke("Offer");
        node().set_active(false);
        return;
    }
    // Cancelling first leaves at most one offer pending, and each message starts the full wait
    // again. The node may be inactive at this point, so the timer has to run while the button is
    // hidden.
    cancel_invoke("Offer");
    invoke("Offer", kOfferSeconds, [this] { Offer(); });
}

bool CashOutAwardRainBtn::OfferPending() const { return is_invoking("Offer"); }

void CashOutAwardRainBtn::Offer() {
    // The feature may have closed during the wait, so the flag is read again.
    node().set_active(CashOutManager::CashOutBool());
    if (!node().active_self()) return;
    auto& tweens = context().service<platform::TweenManager>();
    platform::TweenId grow = tweens.sequence(platform::tween_def(0, platform::Ease::Linear, node().id()));
    // Grows to one and a half times the saved scale in 0.5 s and returns in 0.3 s: a scale of 1
    // goes to 1.5 and back to 1. The wiggle can run at the same time because it changes only the
    // rotation.
    tweens.append(grow, tweens.scale(node(), _scale * 1.5f, platform::tween_def(0.5, platform::Ease::OutQuad, node().id())));
    tweens.append(grow, tweens.scale(node(), _scale, platform::tween_def(0.3, platform::Ease::OutQuad, node().id())));
    Wiggle();
}

void CashOutAwardRainBtn::Wiggle() {
    if (!node().active_in_hierarchy()) return;
    auto& tweens = context().service<platform::TweenManager>();
    const platform::ObjectId id = node().id();
    platform::TweenId seq = tweens.sequence(platform::tween_def(0, platform::Ease::Linear, id));
    tweens.append(seq, tweens.rotate_local(node(), {0, 0, 5}, platform::tween_def(0.1, platform::Ease::Linear, id)));
    auto rock = platform::tween_def(0.1, platform::Ease::Linear, id);
    // Twenty legs of 0.1 s swing between +5 and -5 degrees. An even number ends back at +5, from
    // where the last step returns to 0. With the first tilt, one wiggle takes 2.2 s.
    rock.loops = 20;
    rock.loop_type = platform::LoopType::Yoyo;
    tweens.append(seq, tweens.rotate_local(node(), {0, 0, -5}, rock));
    auto back = platform::tween_def(0.1, platform::Ease::Linear, id);
    const platform::Ref<CashOutAwardRainBtn> self = this;
    back.on_complete = [self] {
        // The next wiggle is scheduled only while the button is visible, and under the name that
        // OnClick cancels.
        if (CashOutAwardRainBtn* b = self.get(); b && b->node().active_in_hierarchy())
            b->invoke("Wiggle", kWiggleSeconds, [b] { b->Wiggle(); });
    };
    tweens.append(seq, tweens.rotate_local(node(), {0, 0, 0}, back));
}

void CashOutAwardRainBtn::OnClick() {
    CashOutBtn::OnClick();
    CashOutManager::Post(CashOutInfo::OpenAwardRainView);
    cancel_invoke("Offer");
    // The timer and the tweens are stopped separately: a pending timer would start a new wiggle,
    // and a running wiggle would schedule a new timer.
    cancel_invoke("Wiggle");
    context().service<platform::TweenManager>().kill_target(node().id());
    // Killing a tween leaves the node wherever it was, perhaps tilted or enlarged, so the pose is
    // reset for the next offer. This must follow the kill, or a running tween would overwrite it.
    node().set_local_euler({0, 0, 0});
    node().set_local_scale(_scale);
    // The button stays hidden until a message starts the wait again and Offer turns it on.
    node().set_active(false);
}

// --- wiring ----------------------------------------------------------------------------------------

void install_award_rain(platform::AppContext& ctx) {
    ctx.behaviours().add<CashOutAwardRainView>("CashOutAwardRainView");
    ctx.behaviours().add<CashOutAwardRainBtn>("CashOutAwardRainBtn");
    using Json = platform::Automation::Json;
    ctx.service<platform::Automation>().add_query("awardRain.state", [](const Json&) -> Json {
        CashOutAwardRainView* r = CashOutAwardRainView::instance();
        // Before a view exists the reply holds just this one field, so a reader must test "built"
        // before the others.
        if (!r) return Json{{"built", false}};
        const AwardRainModel& m = r->Model();
        Json coins = Json::array();
        // Lists just the coins on screen, while "pool" below gives the number of all slots. The
        // slot number is an index into Slots() and also finds the node.
        for (int slot : m.OnScreen()) {
            const AwardCoin& c = m.Slots()[static_cast<size_t>(slot)];
            platform::Node* n = r->CoinNode(slot);
            coins.push_back({{"slot", slot},
                             {"serial", c.serial},
                             {"x", c.position.x},
                             {"y", c.position.y},
                             {"path", n ? Json(n->path()) : Json(nullptr)}});
        }
        platform::Text* t = r->Reciprocal();
        return Json{{"built", true},
                    {"visible", r->node().active_in_hierarchy()},
                    {"phase", ToString(m.Phase())},
                    {"count", m.Count()},
                    {"budget", m.Budget()},
                    {"phaseTime", m.PhaseTime()},
                    {"text", t ? Json(t->text()) : Json(nullptr)},
                    {"coins", coins},
                    {"pool", m.Slots().size()},
                    {"spawned", m.Spawned()},
                    {"tapped", m.Tapped()},
                    {"finished", m.Finished()},
                    {"claims", r->ClaimsAsked()},
                    {"pickups", r->PickupsAsked()}};
    });
}

}  // namespace Velmora::CashOut
