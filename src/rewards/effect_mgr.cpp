/*
 * Animates three independent pieces of the currency overlay: bursts of coins or diamonds, a
 * drifting note that opens a cash claim after a rewarded advert, and a light that sweeps or
 * pulses. A burst runs on the shared timer list: pieces appear one after another and spread into a
 * ring, then at one second they fly to the target, and the last landing reports completion. The
 * note alternates between resting at its start position and flying, driven by its own frame
 * update. The light restarts its own tween at the end of each cycle. Delayed callbacks hold a Ref
 * and check it, since the component may be gone by then.
 */
#include "rewards/effect_mgr.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "cashout/cash_out_instance.hpp"
#include "foundation/ui_helpers/tips_view.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/core/template_values.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui_tween/ui_tween.hpp"
#include "rewards/my_timer.hpp"
#include "rewards/reward_advert.hpp"
#include "sound/music_util.hpp"

namespace Velmora::CashOutGame {

namespace {

// Kept as a service of the application context, so each context has its own current effect layer.
struct EffectState {
    explicit EffectState(platform::AppContext&) {}
    platform::Ref<EffectMgr> instance;
};

EffectState& State() { return platform::AppContext::current().service<EffectState>(); }

constexpr float kPi = 3.14159265358979f;

}  // namespace

// --- EffectMgr -------------------------------------------------------------------------------------

EffectMgr* EffectMgr::instance() {
    // Tested first because State() reads the current context.
    if (!platform::AppContext::has_current()) return nullptr;
    return State().instance.get();
}

void EffectMgr::configure(const platform::TemplateValues& v) {
    v.read("CoinEffect", _coinTemplate);
    v.read("Diamond1Effect", _dia1Template);
    v.read("Diamond2Effect", _dia2Template);
    v.read("mask", _maskPath);
}

// The layer that wakes last becomes the current one; the earlier layer is only logged, not
// destroyed.
void EffectMgr::awake() {
    if (EffectMgr* other = instance(); other && other != this)
        platform::log_warnf("<Velmora>  EffectMgr: a second effect layer on '{}' replaces '{}'", node().path(), other->node().path());
    State().instance = this;
    // The mask must be looked up before showMask, which does nothing while the reference is empty.
    mask = node().find(_maskPath);
    showMask(false);
}

void EffectMgr::on_destroy() {
    // Clears the entry only if it still points here; otherwise a replaced layer, destroyed late,
    // would unregister its successor.
    if (State().instance.get() == this) State().instance = {};
}

void EffectMgr::showMask(bool on) {
    if (platform::Node* m = mask.get()) m->set_active(on);
}

bool EffectMgr::MaskShown() const {
    const platform::Node* m = mask.get();
    return m && m->active_self();
}

void EffectMgr::CreatorCoinEffect(platform::Node* target, std::function<void()> done) {
    Burst(_coinTemplate, "GoldEffect", 1.0f, "Imgs/En/P1/Coin", target, std::move(done));  // the gold is cash
}
// Both diamond bursts use half scale and the same fallback picture; they differ in template and
// piece name.
void EffectMgr::CreatorDia1Effect(platform::Node* target, std::function<void()> done) {
    Burst(_dia1Template, "Dia1Effect", 0.5f, "Imgs/En/Icons/Diamond", target, std::move(done));
}
void EffectMgr::CreatorDia2Effect(platform::Node* target, std::function<void()> done) {
    Burst(_dia2Template, "Dia2Effect", 0.5f, "Imgs/En/Icons/Diamond", target, std::move(done));
}

// Plays one burst in three timed stages: create the pieces, send them to the target, clean up.
// `done` runs once the last piece has landed, but not if the layer is already gone at the
// one-second mark.
void EffectMgr::Burst(const std::string& templ, const char* name, float scale, const char* picture,
                      platform::Node* target, std::function<void()> done) {
    showMask(true);
    // Counts overlapping bursts so the mask stays up until the last one ends: with two running,
    // the first to end leaves 1 and the mask remains.
    ++_running;
    // Where the pieces go, in the layer's space, as the target stands now.
    const platform::Vec3 to = target ? node().inverse_transform_point(target->world_position()) : platform::Vec3{};
    if (!target) platform::log_warn("<Velmora>  EffectMgr: a burst without a target flies to the centre");
    // Each burst flies, counts and destroys only its own pieces, so a burst started while another
    // runs neither takes the other's pieces nor loses its own to the other's clean-up.
    auto pieces = std::make_shared<std::vector<platform::Ref<platform::Node>>>();
    auto arrived = std::make_shared<int>(0);
    auto finish = std::make_shared<std::function<void()>>(std::move(done));
    platform::Ref<EffectMgr> self = this;
    MyTimer& timers = MyTimer::Instance();
    // Piece k appears after k x 0.1 s at 36 x k degrees. For k = 3 that is 0.3 s and 108 degrees,
    // so it moves up and slightly left of the centre.
    for (int k = 0; k < kPieces; ++k) {
        timers.AddTimerTask(static_cast<float>(k) * 0.1f, [self, templ, name, scale, picture, k, pieces] {
            EffectMgr* m = self.get();
            if (!m) return;
            platform::Node* piece = nullptr;
            if (!templ.empty()) piece = m->context().templates().instantiate(std::string_view(templ), &m->node());
            // With an empty template name or a failed instantiation, a plain 100 x 100 picture
            // stands in, so the burst still has pieces to land.
            if (!piece) {
                piece = &m->node().create_child(name);
                piece->set_size({100, 100});
                piece->add<platform::Image>().set_picture(picture);
            }
            piece->set_name(name);
            piece->set_local_position({0, 0, 0});
            piece->set_local_scale({scale, scale, 1});
            // `pieces` belongs to this burst, while goldList collects the pieces of every burst on
            // the layer; the clean-up has to take them out of both.
            pieces->emplace_back(piece);
            m->goldList.emplace_back(piece);
            const float a = 36.0f * static_cast<float>(k) * kPi / 180.0f;
            platform::TweenDef d;
            d.duration = 0.1;
            m->context().service<platform::TweenManager>().move_local(
                *piece, {kRingRadius * std::cos(a), kRingRadius * std::sin(a), 0}, d);
        });
    }
    timers.AddTimerTask(1.0f, [self, to, arrived, finish, pieces] {
        EffectMgr* m = self.get();
        if (!m) return;
        auto& tweens = m->context().service<platform::TweenManager>();
        // Fixed here as the number of landings to wait for, so only pieces created by this moment
        // take part.
        const int count = static_cast<int>(pieces->size());
        auto ended = [self, finish, pieces] {
            // Runs before the counter drops, so a burst started from inside the callback raises it
            // to 2 first and the mask does not flicker off.
            if (auto f = std::move(*finish)) f();
            EffectMgr* mm = self.get();
            if (!mm) return;
            if (--mm->_running <= 0) {
                mm->_running = 0;
                mm->showMask(false);
            }
            MyTimer::Instance().AddTimerTask(0.1f, [self, pieces] {
                EffectMgr* m3 = self.get();
                for (auto& p : *pieces) {
                    // The list entry goes before the node is destroyed. If the layer has gone, its
                    // list is left alone but the nodes are still destroyed.
                    if (m3) std::erase(m3->goldList, p);
                    if (platform::Node* n = p.get()) n->destroy();
                }
                pieces->clear();
            });
        };
        for (int k = 0; k < count; ++k) {
            platform::Node* piece = (*pieces)[static_cast<size_t>(k)].get();
            auto land = [arrived, count, ended, piece_ref = platform::Ref<platform::Node>(piece)] {
                if (platform::Node* p = piece_ref.get()) p->set_active(false);
                if (++*arrived == count) ended();
            };
            // A piece destroyed early counts as landed; otherwise the tally would never reach
            // `count`, and the mask would stay up.
            if (!piece) {
                land();
                continue;
            }
            platform::TweenDef d;
            // Later pieces take longer, so they land in turn: piece 0 after 0.2 s, piece 5 after
            // 0.3 s.
            d.duration = 0.2 + 0.02 * k;
            d.on_complete = land;
            tweens.move_local(*piece, to, d);
        }
        // Without pieces no landing would ever trigger the ending, so it is called directly.
        if (count == 0) ended();
    });
}

// --- CurrencyFly -----------------------------------------------------------------------------------

void CurrencyFly::configure(const platform::TemplateValues& v) {
    // Written as a negated comparison so that NaN is rejected along with zero and negative speeds.
    if (v.read("startSpeed", _speed) && !(_speed > 0)) {
        v.complain("startSpeed", "is not positive; 200 is used");
        _speed = 200;
    }
    v.read("rotateSpeed", _rotateSpeed);
    if (v.read("restSeconds", _time) && !(_time >= 0)) {
        v.complain("restSeconds", "is negative; 60 is used");
        _time = 60;
    }
}

void CurrencyFly::awake() {
    if (auto* b = get<platform::Button>()) _click = b->on_click().connect([this] { OnClick(); });
}

void CurrencyFly::start() {
    // The position and speed at this point are what every later reset returns to; _startSpeed is
    // also the ceiling when the note speeds up again.
    _startPos = node().local_position();
    _startSpeed = _speed;
    invoke("Fly", _time, [this] { _isMove = true; });
}

void CurrencyFly::on_destroy() { _click = {}; }

void CurrencyFly::update() {
    if (_isMove) Step(static_cast<float>(context().clock().delta_time()));
}

// Moves the note by one frame. _yTime governs the vertical phases and _XTime the horizontal turns;
// both count down only while the note flies.
void CurrencyFly::Step(float dt) {
    // The tilt direction follows the sign of x times y, so it reverses whenever either direction
    // flips, and it stays within 10 degrees either way.
    _rotateZ = std::clamp(_rotateZ + dt * _rotateSpeed * (_dir.y * _dir.x * 10), -10.0f, 10.0f);
    node().set_local_euler({0, 0, _rotateZ});
    platform::Vec3 p = node().local_position();
    p = {p.x + _dir.x * _speed * dt, p.y + _dir.y * _speed * dt, p.z + _dir.z * _speed * dt};
    node().set_local_position(p);
    _yTime -= dt;
    _XTime -= dt;
    if (_yTime < 0) {
        // Once _yTime runs out the note first brakes to kSlowSpeed, and only a later step turns it
        // around. The max keeps it from braking below that speed.
        if (_speed > kSlowSpeed) {
            _speed = std::max(kSlowSpeed, _speed - kSlowSpeed * dt);
        } else {
            _yTime = static_cast<float>(context().random().range(3, 4));
            // Turns falling into climbing at half the rate and back: y goes from -2 to 1, then
            // from 1 to -2.
            _dir.y *= _dir.y < 0 ? -0.5f : -2.0f;
        }
    } else if (_speed < _startSpeed) {
        _speed = std::min(_startSpeed, _speed + kSlowSpeed * dt);
    }
    if (_XTime < 0) {
        _XTime = 15;
        _dir.x = -_dir.x;
    }
    if (p.y < kBottom) OnFlyCashBtn();
}

// Returns the note to its start state and begins a new rest. Reached when it drops below kBottom
// and after each advert outcome.
void CurrencyFly::OnFlyCashBtn() {
    _yTime = 5;
    _XTime = 15;
    _isMove = false;
    _dir = {1, -2, 0};
    _speed = _startSpeed;
    _rotateZ = 0;
    node().set_local_position(_startPos);
    node().set_local_euler({0, 0, 0});
    // Cancels any pending start, which would otherwise end the new rest early.
    cancel_invoke("Fly");
    invoke("Fly", _time, [this] { _isMove = true; });
}

void CurrencyFly::OnClick() {
    if (_waitingAd) return;  // a second tap while its video plays counts nothing
    if (auto* music = Velmora::ToolUtil::MusicUtil::Find()) music->PlayEffectMusic("DL_Btn");
    _waitingAd = true;
    _isMove = false;
    platform::Ref<CurrencyFly> self = this;
    // Every advert outcome has to run this, because taps are ignored until _waitingAd is cleared.
    auto after = [self] {
        if (CurrencyFly* f = self.get()) {
            f->_waitingAd = false;
            f->OnFlyCashBtn();
        }
    };
    RewardedAdvertCalls calls;
    calls.onReward = [after] {
        // The gold currency is "PayPal", so the note's reward is a cash claim.
        Velmora::CashOut::CashOutInstance::Instance().OpenRecvieView("PayPal", "FlyPP", nullptr, nullptr, false, true);
        after();
    };
    calls.onSkip = [after] {
        Velmora::ToolUtil::TipsView::Instance().OpenTipsView("Skip ads, lose rewards.");
        after();
    };
    calls.onNoAd = [after] {
        Velmora::ToolUtil::TipsView::Instance().OpenTipsView("Ad is not ready yet, please try again later.");
        after();
    };
    ShowRewardedAdvert(Scene(), Position(), std::move(calls));
}

// --- CurrencyLight ---------------------------------------------------------------------------------

void CurrencyLight::configure(const platform::TemplateValues& v) {
    v.read("isScale", _isScale);
    if (v.read("Time", Time) && !(Time > 0)) {
        v.complain("Time", "is not positive; 1.5 is used");
        Time = 1.5f;
    }
}

void CurrencyLight::start() {
    platform::Vec3 p = node().local_position();
    // The sweep starts at local x = -750 whatever the placed x was; only y and z are kept.
    _startPos = {-750, p.y, p.z};
    _tweens = &context().service<platform::TweenManager>();
    if (_isScale)
        Pulse();
    else
        Sweep();
}

void CurrencyLight::on_destroy() {
    // _tweens is null if start never ran. The sequence in Pulse names this node's id as its target
    // so that this call finds it.
    if (_tweens) _tweens->kill_target(node().id());
}

// Crosses from x = -750 to 750 in `Time` seconds, rests for a random pause drawn from range(2, 4),
// then repeats.
void CurrencyLight::Sweep() {
    node().set_local_position(_startPos);
    auto& tweens = context().service<platform::TweenManager>();
    platform::TweenDef d;
    d.duration = Time;
    d.ease = platform::Ease::Linear;
    platform::Ref<CurrencyLight> self = this;
    const double rest = static_cast<double>(context().random().range(2, 4));
    d.on_complete = [self, rest] {
        if (CurrencyLight* l = self.get()) l->invoke("Sweep", rest, [self] {
            if (CurrencyLight* l2 = self.get()) l2->Sweep();
        });
    };
    tweens.move_local_axis(node(), 0, _startPos.x + 1500, d);
}

// Grows from 0 to 1.2 while fading in, then to 1.3 while fading out, and starts over. Without an
// Image only the scale animates. `Time` has no effect here.
void CurrencyLight::Pulse() {
    auto& tweens = context().service<platform::TweenManager>();
    auto* img = get<platform::Image>();
    node().set_local_scale({0, 0, 1});
    platform::TweenId seq = tweens.sequence({.target = node().id()});
    if (img) tweens.append(seq, platform::fade(*img, 1.0f, 0.3f));
    platform::TweenDef grow;
    grow.duration = 0.5;
    grow.ease = platform::Ease::OutQuad;
    tweens.join(seq, tweens.scale(node(), 1.2f, grow));
    tweens.append(seq, tweens.scale(node(), 1.3f, grow));
    if (img) tweens.join(seq, platform::fade(*img, 0.0f, 0.5f, {.ease = platform::Ease::OutQuad}));
    platform::Ref<CurrencyLight> self = this;
    tweens.append_callback(seq, [self] {
        if (CurrencyLight* l = self.get()) l->Pulse();
    });
}

}  // namespace Velmora::CashOutGame
