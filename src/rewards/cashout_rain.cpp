#include "rewards/cashout_rain.hpp"

#include <algorithm>
#include <cmath>

#include "cashout/cash_out_small_view.hpp"
#include "foundation/d_event_dispatcher.hpp"
#include "foundation/localization/language_manager.hpp"
#include "platform/automation/automation.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/core/template_values.hpp"
#include "platform/log/log.hpp"
#include "platform/render/pictures.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/text.hpp"
#include "rewards/dsdk_manager.hpp"

namespace Velmora::CashOutGame {

namespace {

constexpr const char* kTag = "<Velmora>  CashoutRain";
constexpr const char* kPacketPicture = "Rain/CentreLogo";

struct RainState {
    explicit RainState(platform::AppContext&) {}
    platform::Ref<CashoutRain> instance;
};

RainState& State() { return platform::AppContext::current().service<RainState>(); }

}  // namespace

// --- the view ----------------------------------------------------------------------------------

CashoutRain* CashoutRain::instance() {
    if (!platform::AppContext::has_current()) return nullptr;
    return State().instance.get();
}

void CashoutRain::configure(const platform::TemplateValues& v) {
    v.read("RedpackParent", _parentPath);
    v.read("ReadyText", _textPath);
    v.read("CashOutSmall", _smallPath);
    if (v.read("packetSize", _packetSize) && !(_packetSize.x > 0 && _packetSize.y > 0)) {
        v.complain("packetSize", "is not positive; [96, 112] is used");
        _packetSize = {96, 112};
    }
}

void CashoutRain::awake() {
    RedpackParent = node().find(_parentPath);
    ReadyText = node().find(_textPath);
    CashOutSmall = node().find(_smallPath);
    if (!RedpackParent.valid()) {
        platform::log_warnf("{}: no packet parent '{}'; packets go under the view", kTag, _parentPath);
        RedpackParent = &node();
    }
    platform::Vec2 canvas = node().size();
    if (!(canvas.x > 0 && canvas.y > 0)) canvas = {720, 1334};
    _model = std::make_unique<RainModel>(canvas, _packetSize);
    // Beneath the manager's balance buttons, which stay visible and usable over the rain.
    node().set_sibling_index(0);
    const platform::Ref<CashoutRain> self = this;
    _packets = std::make_unique<FallingPieces>(*RedpackParent.get(), "Redpack", _packetSize,
                                               [self](int slot, uint32_t serial) {
                                                   if (CashoutRain* r = self.get()) r->Tap(slot, serial);
                                               });
    _packets->Sync(_model->Slots(), _picture, _model->Canvas().y);
}

platform::Node* CashoutRain::PacketNode(int slot) const { return _packets ? _packets->Node(slot) : nullptr; }

platform::Text* CashoutRain::ReadyTextElement() const {
    platform::Node* n = ReadyText.get();
    return n ? n->get<platform::Text>() : nullptr;
}

void CashoutRain::on_enable() {
    State().instance = this;
    if (!_model) return;
    // The button would sit in the middle of the rain; the manager shows it again 80 s after it.
    if (DSDKManager* m = DSDKManager::instance()) m->IsShowRedpackRainBtn(false);
    const platform::Picture* pic = Velmora::ToolUtil::LanguageMgr::Instance().GetImg(kPacketPicture);
    _picture = pic ? pic->key : std::string("Imgs/En/") + kPacketPicture;
    _model->Begin();
    _lastPhase = _model->Phase();
    _shownCue = RainCue::None;
    ShowCue(_model->Cue());
    _packets->Sync(_model->Slots(), _picture, _model->Canvas().y);
}

void CashoutRain::on_disable() {
    if (platform::Node* t = ReadyText.get()) context().service<platform::TweenManager>().kill_target(t->id());
}

void CashoutRain::on_destroy() {
    if (State().instance.get() == this) State().instance = {};
}

bool CashoutRain::IsOpen() const {
    return node().active_in_hierarchy() && _model && _model->Phase() != RainPhase::Idle &&
           _model->Phase() != RainPhase::Done;
}

void CashoutRain::update() {
    if (!_model) return;
    _model->Advance(context().clock().delta_time(), context().random());
    if (_model->Cue() != _shownCue) ShowCue(_model->Cue());
    _packets->Sync(_model->Slots(), _picture, _model->Canvas().y);
    const RainPhase phase = _model->Phase();
    if (phase == RainPhase::Done && _lastPhase != RainPhase::Done) {
        _lastPhase = phase;
        Finish();
        return;
    }
    _lastPhase = phase;
}

void CashoutRain::ShowCue(RainCue cue) {
    _shownCue = cue;
    platform::Node* n = ReadyText.get();
    platform::Text* text = ReadyTextElement();
    if (!n || !text) return;
    auto& lang = Velmora::ToolUtil::LanguageMgr::Instance();
    auto& tweens = context().service<platform::TweenManager>();
    tweens.kill_target(n->id());
    float from = 1.0f;
    double seconds = 0;
    switch (cue) {
        case RainCue::None:
            text->set_text("");
            break;
        case RainCue::DiamondTime:
            text->set_text(lang.GetValueToKey("Diamond Time!"));
            seconds = RainModel::kCueSeconds[0];
            break;
        case RainCue::Two:
        case RainCue::One:
            text->set_text(lang.GetValueToKey("* s", cue == RainCue::Two ? "2" : "1"));
            from = 1.5f;
            seconds = RainModel::kCueSeconds[1];
            break;
        case RainCue::Go:
            text->set_text(lang.GetValueToKey("GO!"));
            from = 1.5f;
            seconds = 0.5;
            break;
        case RainCue::Over:
            text->set_text(lang.GetValueToKey(" OVER! "));
            break;
    }
    n->set_local_scale({from, from, 1});
    if (seconds > 0 && from != 1.0f) tweens.scale(*n, 1.0f, platform::tween_def(seconds, platform::Ease::OutQuad, n->id()));
}

bool CashoutRain::Tap(int slot, uint32_t serial) {
    if (!_model || !node().active_in_hierarchy()) return false;
    platform::Node* n = PacketNode(slot);
    const platform::Vec3 where = n ? n->world_position() : node().world_position();
    if (!_model->Tap(slot, serial)) return false;
    if (n) n->set_active(false);
    ++_pickups;
    if (auto* small = Velmora::CashOut::CashOutSmallView::instance()) {
        if (small->CreateCashOutSmall(Diamond_Currency, "FixDA", where, CashOutSmall.get()).assigned())
            ++_pickupsMade;
    } else {
        platform::log_warnf("{}: no coin-pickup view; the packet pays nothing", kTag);
    }
    return true;
}

void CashoutRain::Finish() {
    ++_claims;
    platform::log_infof("{}: the rain is over ({} packets tapped); asking for the diamond claim", kTag,
                        _model->Tapped());
    Velmora::ToolUtil::DEventDispatcher::Global().DispatchEvent(
        Velmora::ToolUtil::EventEnum::HideRedpackRainView);
    if (DSDKManager* m = DSDKManager::instance())
        m->ShowReceiveView(CurrencyName::Diamond, EventName::RainDA, nullptr, false);
}

// --- the button's animation --------------------------------------------------------------------

void RainBtnAnim::configure(const platform::TemplateValues& v) {
    v.read("RainBtn", _btnPath);
    v.read("DiamondsParent", _diamondsPath);
    v.read("speed", _speed);
}

void RainBtnAnim::awake() {
    RainBtn = _btnPath.empty() ? &node() : node().find(_btnPath);
    DiamondsParent = node().find(_diamondsPath);
}

void RainBtnAnim::on_enable() { Cycle(); }

void RainBtnAnim::on_disable() {
    cancel_invoke("Cycle");
    auto& tweens = context().service<platform::TweenManager>();
    if (platform::Node* b = RainBtn.get()) {
        tweens.kill_target(b->id());
        b->set_local_euler({0, 0, 0});
        b->set_local_scale({1, 1, 1});
    }
    if (platform::Node* d = DiamondsParent.get()) {
        tweens.kill_target(d->id());
        for (size_t i = 0; i < d->child_count(); ++i) tweens.kill_target(d->child(i)->id());
    }
}

void RainBtnAnim::Cycle() {
    ++_cycles;
    auto& tweens = context().service<platform::TweenManager>();
    platform::Node* btn = RainBtn.get();
    platform::Node* dia = DiamondsParent.get();
    if (dia) tweens.scale(*dia, 1.0f, platform::tween_def(0.5, platform::Ease::OutQuad, dia->id()));
    // Tilt 0.1 s, rock 10 times (0.1 s a way), back 0.1 s, then the diamonds shrink 0.5 s.
    constexpr double kTilt = 0.1, kRock = 0.1 * 20, kShrink = 0.5;
    if (btn) {
        const platform::ObjectId id = btn->id();
        platform::TweenId seq = tweens.sequence(platform::tween_def(0, platform::Ease::Linear, id));
        tweens.append(seq, tweens.rotate_local(*btn, {0, 0, 5}, platform::tween_def(kTilt, platform::Ease::Linear, id)));
        auto rock = platform::tween_def(0.1, platform::Ease::Linear, id);
        rock.loops = 20;
        rock.loop_type = platform::LoopType::Yoyo;
        tweens.append(seq, tweens.rotate_local(*btn, {0, 0, -5}, rock));
        tweens.append(seq, tweens.rotate_local(*btn, {0, 0, 0}, platform::tween_def(kTilt, platform::Ease::Linear, id)));
        if (dia)
            tweens.append(seq, tweens.scale(*dia, 0.5f, platform::tween_def(kShrink, platform::Ease::OutQuad, dia->id())));
        platform::TweenId grow = tweens.sequence(platform::tween_def(0, platform::Ease::Linear, id));
        tweens.append(grow, tweens.scale(*btn, 1.3f, platform::tween_def(0.5, platform::Ease::OutQuad, id)));
        tweens.append(grow, tweens.scale(*btn, 1.0f, platform::tween_def(0.3, platform::Ease::OutQuad, id)));
    }
    if (dia)
        for (size_t i = 0; i < dia->child_count(); ++i) {
            platform::Node* d = dia->child(i);
            auto rock = platform::tween_def(0.1, platform::Ease::Linear, d->id());
            rock.loops = 20;
            rock.loop_type = platform::LoopType::Yoyo;
            tweens.rotate_local(*d, {0, 0, -155}, rock, platform::RotateMode::Beyond360);
        }
    invoke("Cycle", kTilt * 2 + kRock + kShrink + 1.0, [this] { Cycle(); });
}

void RainBtnAnim::update() {
    platform::Node* dia = DiamondsParent.get();
    if (!dia) return;
    // The diamonds circle the button about the screen axis.
    const float turn = static_cast<float>(context().clock().delta_time()) * _speed * 3.14159265f / 180.0f;
    const float c = std::cos(turn), s = std::sin(turn);
    for (size_t i = 0; i < dia->child_count(); ++i) {
        platform::Node* d = dia->child(i);
        const platform::Vec3 p = d->local_position();
        d->set_local_position({p.x * c - p.y * s, p.x * s + p.y * c, p.z});
    }
}

// --- wiring ------------------------------------------------------------------------------------

void install_rain(platform::AppContext& ctx) {
    ctx.behaviours().add<CashoutRain>("CashoutRain");
    ctx.behaviours().add<RainBtnAnim>("RainBtnAnim");
    using Json = platform::Automation::Json;
    ctx.service<platform::Automation>().add_query("rain.state", [](const Json&) -> Json {
        CashoutRain* r = CashoutRain::instance();
        if (!r) return Json{{"built", false}};
        const RainModel& m = r->Model();
        Json packets = Json::array();
        for (int slot : m.OnScreen()) {
            const RainPacket& p = m.Slots()[static_cast<size_t>(slot)];
            platform::Node* n = r->PacketNode(slot);
            packets.push_back({{"slot", slot},
                               {"serial", p.serial},
                               {"x", p.position.x},
                               {"y", p.position.y},
                               {"path", n ? Json(n->path()) : Json(nullptr)}});
        }
        platform::Text* t = r->ReadyTextElement();
        return Json{{"built", true},
                    {"open", r->IsOpen()},
                    {"visible", r->node().active_in_hierarchy()},
                    {"phase", ToString(m.Phase())},
                    {"time", m.Time()},
                    {"text", t ? Json(t->text()) : Json(nullptr)},
                    {"packets", packets},
                    {"pool", m.Slots().size()},
                    {"free", m.Pool().size()},
                    {"tapped", m.Tapped()},
                    {"recycled", m.Recycled()},
                    {"finished", m.Finished()},
                    {"claims", r->ClaimsAsked()},
                    {"pickups", r->PickupsAsked()},
                    {"pickupsMade", r->PickupsMade()}};
    });
}

}  // namespace Velmora::CashOutGame
