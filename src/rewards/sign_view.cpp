/*
 * Draws the sign-in panel, turns its taps into claims, and adds the overlay button and a state
 * query for the driver. SignViewBase holds the shared flow: on_enable loads the week and draws it,
 * a repeating tick feeds the counter's online time to the online track, and the two SignView
 * classes supply the clock, the counter, the online claim view and the time format. A claim takes
 * a gate ticket, waits for a callback, and reaches the store and then the picture only if that
 * ticket is still open.
 */
#include "rewards/sign_view.hpp"

#include <fmt/format.h>

#include "cashout/cash_out_currency.hpp"
#include "cashout/cash_out_instance.hpp"
#include "cashout/cash_out_manager.hpp"
#include "cashout/cash_out_view.hpp"
#include "cashout/claim_adverts.hpp"
#include "foundation/d_event_dispatcher.hpp"
#include "foundation/localization/language_manager.hpp"
#include "foundation/localization/ui_access.hpp"
#include "foundation/message_name.hpp"
#include "foundation/ui_helpers/tips_view.hpp"
#include "platform/automation/automation.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/core/template_values.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/text.hpp"
#include "foundation/player_prefs.hpp"
#include "rewards/dsdk_manager.hpp"
#include "rewards/online_often.hpp"
#include "rewards/timestamp_network.hpp"
#include "sound/music_util.hpp"

namespace Velmora::CashOutGame {

using Velmora::ToolUtil::LanguageMgr;

namespace {

constexpr const char* kTag = "<Velmora>  SignView";
// These texts are also lookup keys: kTitle and kComeBack go to LanguageMgr in Relabel, so
// rewording one here changes the key that is looked up.
constexpr const char* kNotYet = "Have not reach the goal yet.";
constexpr const char* kSkipped = "Skip ads, lose rewards.";
constexpr const char* kNoAd = "Ad is not ready yet, please try again later.";
constexpr const char* kComeBack = "Come back tomorrow!";
constexpr const char* kTitle = "Daily Sign-in";
// An online stage not reached yet: the stage picture faded.
constexpr platform::Color kStageUnlit{1, 1, 1, 0.4f};

void tip(const char* key) { Velmora::ToolUtil::TipsView::Instance().OpenTipsView(key); }

void set_text(platform::Node* n, const std::string& t) {
    if (auto* text = n ? n->get<platform::Text>() : nullptr) text->set_text(t);
}

platform::Button* button_of(platform::Node* n) { return n ? n->get<platform::Button>() : nullptr; }

// Every image of a day button (its own and its children's) takes `c`.
void tint_all(platform::Node* n, platform::Color c) {
    if (!n) return;
    for (platform::Image* img : n->get_all_in_children<platform::Image>(true)) img->set_color(c);
}

}  // namespace

void SignViewBase::configure(const platform::TemplateValues& v) {
    UITemplate::configure(v);
    v.read("Day", Day);
    std::vector<std::string> looks;
    if (v.read("signImgs", looks)) {
        // The copy writes as many entries as the list holds, so any other count must be turned
        // away before it.
        if (looks.size() == 2) std::copy(looks.begin(), looks.end(), _signImgs.begin());
        else v.complain("signImgs", "needs two pictures (claimable, claimed); the defaults are used");
    }
    v.read("stagePicture", _stagePicture);
}

void SignViewBase::awake() {
    UITemplate::awake();
    platform::Node& me = node();
    for (size_t i = 0; i < _signBtns.size(); ++i) {
        _signBtns[i] = me.find(fmt::format("all/signBtns{}", i));
        _locks[i] = me.find(fmt::format("all/signBtns{}/locks{}", i, i));
        if (!_signBtns[i].valid()) platform::log_warnf("{}: '{}' has no day button {}", kTag, me.path(), i + 1);
        // The handler gets no index: a tap on a day button claims whichever day is claimable, the
        // same as the claim button does.
        if (auto* b = button_of(_signBtns[i].get())) _clicks.push_back(b->on_click().connect([this] { OnClickClaim(); }));
    }
    for (size_t i = 0; i < _amImg.size(); ++i) _amImg[i] = me.find(fmt::format("all/amImg{}", i));
    _claimBtn = me.find("all/claimBtn");
    _claimADBtn = me.find("all/claimADBtn");
    _amClaimBtn = me.find("all/amClaimBtn");
    _orderText = me.find("all/orderText");
    _barImg = me.find("all/Bar/barImg");
    _doneText = me.find("all/DoneText");
    _title = me.find("all/Title");
    if (auto* b = button_of(_claimBtn.get())) _clicks.push_back(b->on_click().connect([this] { OnClickClaim(); }));
    if (auto* b = button_of(_claimADBtn.get())) _clicks.push_back(b->on_click().connect([this] { OnClickClaimAd(); }));
    if (auto* b = button_of(_amClaimBtn.get())) _clicks.push_back(b->on_click().connect([this] { OnClickOnlineClaim(); }));
    _language = Velmora::ToolUtil::MessageCenter::Subscribe(
        Velmora::ToolUtil::MessageName::AmendInitLanguageTool,
        Velmora::ToolUtil::DelMessageDelivery::Bind(this, &SignViewBase::Relabel));
    ResetStages();
    if (platform::Node* n = _amClaimBtn.get()) n->set_active(false);
}

void SignViewBase::start() {
    // Start comes before the repeating call, because Update does nothing until the track is
    // running.
    _online.Start();
    invoke_repeating("UpdateOnline", 0, kUpdateSeconds, [this] { UpdateOnline(); });
}

void SignViewBase::on_enable() {
    UITemplate::on_enable();
    // Both buttons are put back first, since ApplyWeek can only hide them: a panel last closed on
    // a claimed day needs them again the next day. The advert button stays away once this view has
    // recorded a claim.
    _isClaimBtn = false;
    if (platform::Node* n = _claimBtn.get()) n->set_active(true);
    if (platform::Node* n = _claimADBtn.get()) n->set_active(!_adBtnGone);
    // Show, unlike Peek, stores a due restart. The result is a snapshot that ages if midnight
    // passes with the panel open, which is why ClaimDay asks the store again.
    _week = SignInDays::Show(Now(), Day);
    ApplyWeek();
    Relabel();
    OnShown();
}

void SignViewBase::on_disable() {
    UITemplate::on_disable();
    OnHidden();
}

void SignViewBase::on_destroy() {
    _clicks.clear();
    _language = {};
}

void SignViewBase::OnClickSignBtn() { node().set_active(true); }

void SignViewBase::ApplyWeek() {
    for (size_t i = 0; i < _signBtns.size(); ++i) {
        platform::Node* btn = _signBtns[i].get();
        // The node named locks is the claimed mark: it shows on claimed days and is hidden on
        // locked ones.
        if (platform::Node* lock = _locks[i].get()) lock->set_active(_week.days[i] == SignDay::Claimed);
        if (!btn) continue;
        const SignDay state = _week.days[i];
        // Claimed days stay tappable too. A tap on one claims the claimable day if there is one,
        // and otherwise brings up the tip in ClaimDay.
        if (auto* b = button_of(btn)) b->set_interactable(state != SignDay::Locked);
        auto* img = btn->get<platform::Image>();
        // Day 7 keeps its own look; the others show whether they are claimable or claimed.
        if (img && i != 6) img->set_picture(state == SignDay::Claimed ? _signImgs[1] : _signImgs[0]);
        const float t = state == SignDay::Claimed ? kClaimedTint : 1.0f;
        tint_all(btn, {t, t, t, 1});
    }
    if (_week.claimedToday) {
        _isClaimBtn = true;
        if (platform::Node* n = _claimBtn.get()) n->set_active(false);
        if (platform::Node* n = _claimADBtn.get()) n->set_active(false);
    }
    if (platform::Node* n = _doneText.get()) n->set_active(_week.claimedToday);
}

void SignViewBase::OnClickClaim() { ClaimDay(false); }
void SignViewBase::OnClickClaimAd() { ClaimDay(true); }

void SignViewBase::ClaimDay(bool afterAdvert) {
    // Peek is enough for the check, as RecordClaim applies a due restart itself when the claim is
    // stored.
    if (SignInDays::Peek(Now(), Day).claimable() == 0) {
        tip(kNotYet);
        return;
    }
    // The ticket is taken before the advert starts, so a second tap while it plays is turned away.
    // From here on each way out has to call Finish with it; a panel that is gone took its gate
    // along.
    const uint64_t ticket = _dayGate.Begin();
    if (ticket == 0) {
        platform::log_infof("{}: a day's claim is already under way", kTag);
        return;
    }
    // The callbacks can arrive after the panel is destroyed, so they go through this reference and
    // test it instead of using a bare this.
    platform::Ref<SignViewBase> self = this;
    // Opens the cash claim view for the ticket; its answer is taken once, and the day is checked
    // again when it arrives.
    auto open = [self, ticket] {
        SignViewBase* v = self.get();
        if (!v) return;
        if (SignInDays::Peek(v->Now(), v->Day).claimable() == 0) {
            platform::log_infof("{}: the day was claimed meanwhile; the late answer opens nothing", kTag);
            v->_dayGate.Finish(ticket);
            return;
        }
        auto& inst = Velmora::CashOut::CashOutInstance::Instance();
        // The request count is noted before the call, so that comparing it afterwards shows
        // whether OpenRecvieView took this claim.
        const int before = inst.RequestsPosted();
        inst.OpenRecvieView(
            Velmora::CashOut::CashOutCurrency::Currency_PayPal, Velmora::CashOut::CashOutCurrency::Currency_PP_SignPP,
            [self, ticket] {
                SignViewBase* w = self.get();
                // Finish comes first, so a repeated success stops here. RecordClaim gets a fresh
                // time and returns 0 if the day is taken by then, which skips DayClaimed.
                if (!w || !w->_dayGate.Finish(ticket)) return;
                if (const int day = SignInDays::RecordClaim(w->Now(), w->Day)) w->DayClaimed(day);
            },
            [self, ticket] {
                if (SignViewBase* w = self.get()) w->_dayGate.Finish(ticket);
            },
            true, true);
        // An unchanged count means neither callback is coming, so the ticket ends here. Finish
        // also keeps the log quiet if one of them already closed it.
        if (inst.RequestsPosted() == before && v->_dayGate.Finish(ticket))
            platform::log_infof("{}: the claim view did not take the request (another claim runs, or the feature is closed)", kTag);
    };
    if (!afterAdvert) {
        open();
        return;
    }
    auto& hooks = Velmora::CashOut::ClaimAdvertHooks::Get();
    auto end = [self, ticket](const char* why) {
        if (SignViewBase* v = self.get(); v && v->_dayGate.Finish(ticket)) tip(why);
    };
    if (!hooks.show_reward) {
        end(kNoAd);
        return;
    }
    // One claim view per advert, however often or late its success is reported.
    auto answered = std::make_shared<bool>(false);
    // The three callbacks share one flag, and the first report wins. The gate alone would not do:
    // open leaves the ticket pending while the claim view is up, so a second success would open
    // another view, and a late skip would close the ticket and leave the claim unrecorded.
    auto once = [answered](auto fn) {
        return [answered, fn] {
            if (*answered) return;
            *answered = true;
            fn();
        };
    };
    hooks.show_reward("Sign", "SignClaimX3", once(open), once([end] { end(kSkipped); }), once([end] { end(kNoAd); }));
}

// Changes just the claimed day's button instead of calling ApplyWeek, and animates its mark. The
// day is 1-7, because the caller drops 0; day 3 uses index 2.
void SignViewBase::DayClaimed(int day) {
    ++_daysRecorded;
    // Kept for the life of this view: on_enable reads it and leaves the advert button hidden on
    // later days too.
    _adBtnGone = true;
    if (platform::Node* n = _claimBtn.get()) n->set_active(false);
    if (platform::Node* n = _claimADBtn.get()) n->set_active(false);
    const size_t i = static_cast<size_t>(day - 1);
    if (platform::Node* btn = _signBtns[i].get()) {
        if (auto* img = btn->get<platform::Image>(); img && day != 7) img->set_picture(_signImgs[1]);
        tint_all(btn, {kClaimedTint, kClaimedTint, kClaimedTint, 1});
    }
    Velmora::ToolUtil::MusicUtil::Instance().PlayEffectMusic("DL_Btn");
    if (platform::Node* lock = _locks[i].get()) {
        lock->set_active(true);
        lock->set_local_scale({1.3f, 1.3f, 1.3f});
        context().service<platform::TweenManager>().scale(*lock, 1.0f, {.duration = 0.3, .ease = platform::Ease::OutBack});
    }
    // RecordClaim stored the time without the offset, so with Day at 0 this gives D = 0 and
    // claimedToday, while with Day at 1 it gives D = 1 and claimedToday stays false.
    _week = SignInDays::Peek(Now(), Day);
    _isClaimBtn = _week.claimedToday;
    if (platform::Node* n = _doneText.get()) n->set_active(_week.claimedToday);
}

// --- online track ---------------------------------------------------------------------------------

void SignViewBase::ResetStages() {
    // Runs from awake and again after a completed cycle, when the stored count is 0 and so every
    // stage is drawn faded.
    auto& tweens = context().service<platform::TweenManager>();
    for (size_t i = 0; i < _amImg.size(); ++i) {
        // A pulse still running would overwrite the scale set below, so it is stopped first.
        if (_amPulse[i].assigned()) tweens.kill(_amPulse[i]);
        _amPulse[i] = {};
        platform::Node* n = _amImg[i].get();
        if (!n) continue;
        n->set_local_scale({1, 1, 1});
        const bool claimed = static_cast<int>(i) < SignOnlineTrack::Claimed();
        if (auto* img = n->get<platform::Image>())
            img->set_color(claimed ? platform::Color{kStageTint, kStageTint, kStageTint, 1} : kStageUnlit);
    }
}

void SignViewBase::UpdateOnline() {
    OnlineOftenBase* counter = Counter();
    const platform::TimeSpan online = counter ? counter->GetOnlineOftenTime() : platform::TimeSpan{};
    const SignOnlineStep s = _online.Update(online);
    // The track stands still after the 25-minute target and in the second between a finished cycle
    // and Resume; the panel keeps what it shows.
    if (!s.running) return;
    auto* bar = _barImg.get() ? _barImg.get()->get<platform::Image>() : nullptr;
    // An ordinary tick ends here. On the tick that reaches a target the label is left as it is,
    // and the next tick shows the time to the new one.
    if (!s.reached) {
        set_text(_orderText.get(), FormatLeft(s.left));
        if (bar) bar->set_fill_amount(static_cast<float>(s.fill));
        return;
    }
    if (s.over) {
        if (bar) bar->set_fill_amount(1.0f);
        set_text(_orderText.get(), "");
        if (HidesCounterWhenOver()) SetCounterShown(false);
    }
    // litStage is -1 for a stage claimed earlier and for the 25-minute target, so neither starts a
    // pulse.
    if (s.litStage >= 0) StageLit(s.litStage);
    // Stages claimed in an earlier run keep their claimed look as the targets pass them again.
    for (int i = 0; i < SignOnlineTrack::kStages; ++i)
        if (_online.Stage(i) == SignStage::Claimed)
            if (platform::Node* n = _amImg[static_cast<size_t>(i)].get())
                if (auto* img = n->get<platform::Image>()) img->set_color({kStageTint, kStageTint, kStageTint, 1});
    // The answer changes only when the target or the mark moves. With 2 stages claimed the mark is
    // 16: reaching 10 sets the target to 15 and the button stays hidden, reaching 15 sets it to 20
    // and the button appears.
    SetOnlineButton();
}

void SignViewBase::StageLit(int stage) {
    platform::Node* n = _amImg[static_cast<size_t>(stage)].get();
    if (!n) return;
    if (auto* img = n->get<platform::Image>()) img->set_color({1, 1, 1, 1});
    auto& tweens = context().service<platform::TweenManager>();
    platform::TweenId& pulse = _amPulse[static_cast<size_t>(stage)];
    if (pulse.assigned()) tweens.kill(pulse);
    // The pulse loops without end, so its id is kept for StageClaimed and ResetStages to stop it.
    pulse = tweens.scale(*n, 1.1f, {.duration = 0.3, .loops = -1, .loop_type = platform::LoopType::Yoyo});
}

void SignViewBase::SetOnlineButton() {
    if (platform::Node* n = _amClaimBtn.get()) n->set_active(_online.CanClaim());
}

void SignViewBase::OnClickOnlineClaim() {
    if (!_online.CanClaim()) return;
    const uint64_t ticket = _onlineGate.Begin();
    if (ticket == 0) {
        platform::log_infof("{}: an online claim is already under way", kTag);
        return;
    }
    platform::Ref<SignViewBase> self = this;
    // OpenOnlineClaim has to answer in the end, refusals included, since nothing else closes this
    // ticket; extra answers are dropped by Finish.
    OpenOnlineClaim([self, ticket](bool collected) {
        SignViewBase* v = self.get();
        // The order matters: Finish runs before collected is looked at, so an answer of false also
        // reopens the gate.
        if (!v || !v->_onlineGate.Finish(ticket) || !collected) return;
        if (auto c = v->_online.RecordClaim()) v->StageClaimed(*c);
    });
}

void SignViewBase::StageClaimed(const SignOnlineClaim& c) {
    ++_stagesRecorded;
    if (platform::Node* n = _amImg[static_cast<size_t>(c.stage)].get()) {
        auto& tweens = context().service<platform::TweenManager>();
        platform::TweenId& pulse = _amPulse[static_cast<size_t>(c.stage)];
        // The endless pulse is stopped before the scale goes back to 1, or the two would fight
        // over the node.
        if (pulse.assigned()) tweens.kill(pulse);
        pulse = {};
        tweens.scale(*n, 1.0f, {.duration = 0.3});
        if (auto* img = n->get<platform::Image>()) img->set_color({kStageTint, kStageTint, kStageTint, 1});
    }
    SetOnlineButton();
    if (!c.cycleDone) return;
    // RecordClaim has put the target back to 5 minutes and stopped the track. Online time left
    // over from the old cycle would pass the new targets one per tick, so the counter is dealt
    // with before Resume.
    if (OnlineOftenBase* counter = Counter()) counter->DesInfo();
    SetCounterShown(true);
    ResetStages();
    if (auto* bar = _barImg.get() ? _barImg.get()->get<platform::Image>() : nullptr) bar->set_fill_amount(0);
    invoke("ResumeOnline", 1.0, [this] { _online.Resume(); });
}

void SignViewBase::SetCounterShown(bool shown) const {
    if (OnlineOftenBase* counter = Counter()) counter->node().set_active(shown);
}

std::string SignViewBase::OrderText() const {
    const auto* t = _orderText.get() ? _orderText.get()->get<platform::Text>() : nullptr;
    return t ? t->text() : std::string();
}

// Serves both on_enable, which passes no message, and the language message, so a panel hidden
// during a change is relabelled when it opens.
void SignViewBase::Relabel(const Velmora::ToolUtil::MessageEntity*) {
    auto& lang = LanguageMgr::Instance();
    set_text(_title.get(), lang.GetValueToKey(kTitle));
    set_text(_doneText.get(), lang.GetValueToKey(kComeBack));
    // Texts with a number in them are written here: a node name carries only a plain key.
    for (size_t i = 0; i < _signBtns.size(); ++i)
        if (platform::Node* b = _signBtns[i].get()) set_text(b->find("dayText"), lang.GetValueToKey("Day *", std::to_string(i + 1)));
    for (int i = 0; i < SignOnlineTrack::kStages; ++i)
        set_text(node().find(fmt::format("all/minText{}", i)),
                 lang.GetValueToKey("* min", std::to_string((i + 1) * SignOnlineTrack::kStageMinutes)));
    if (const platform::Picture* pic = lang.GetImg(_stagePicture))
        for (auto& ref : _amImg)
            if (platform::Node* n = ref.get()) Velmora::ToolUtil::ui_access::SetImage(*n, *pic, false);
}

// --- the overlay's button -------------------------------------------------------------------------

void SignEntry::configure(const platform::TemplateValues& v) {
    v.read("button", _buttonPath);
    v.read("whileOpen", _whileOpen);
}

void SignEntry::awake() {
    _button = _buttonPath.empty() ? &node() : node().find(_buttonPath);
    if (auto* b = button_of(_button.get()))
        _click = b->on_click().connect([] {
            Velmora::ToolUtil::DEventDispatcher::Global().DispatchEvent(Velmora::ToolUtil::EventEnum::ShowSignView);
        });
    else
        platform::log_warnf("{}: '{}' has no button '{}'", kTag, node().path(), _buttonPath);
}

void SignEntry::update() {
    platform::Node* b = _whileOpen ? _button.get() : nullptr;
    const bool open = Velmora::CashOut::CashOutManager::CashOutBool();
    // active_self is compared, not the visible state, so a hidden parent does not cause a
    // set_active call on each update.
    if (b && b->active_self() != open) b->set_active(open);
}

void SignEntry::on_destroy() { _click = {}; }

// --- the driver's view of both ---------------------------------------------------------------------

namespace {

using Json = platform::Automation::Json;

const char* day_name(SignDay d) {
    switch (d) {
        case SignDay::Claimable: return "claimable";
        case SignDay::Claimed: return "claimed";
        default: return "locked";
    }
}

const char* stage_name(SignStage s) {
    switch (s) {
        case SignStage::Claimable: return "claimable";
        case SignStage::Claimed: return "claimed";
        default: return "locked";
    }
}

bool visible(const platform::Node* n) { return n && n->active_in_hierarchy(); }

// Answers from the store and the counter when the panel is absent, and adds what the panel shows
// when there is one, so the driver can compare the two.
Json sign_state(const std::string& variant) {
    using Velmora::ToolUtil::PlayerPrefs;
    const bool cash = variant == "CashOut";
    // The two SignView classes are unrelated apart from their base, so both sides are cast to give
    // the conditional one type.
    SignViewBase* v = cash ? static_cast<SignViewBase*>(Velmora::CashOut::SignView::Find())
                           : static_cast<SignViewBase*>(SignView::Find());
    const platform::DateTime now = TimestampNetwork::Instance().getDataTimeNetwork();
    const int offset = v ? v->Day : 0;
    const auto since = SignInDays::DaysSinceClaim(now, offset);
    // Peek keeps the query from writing: a due restart is reported but not stored.
    const SignWeek peek = SignInDays::Peek(now, offset);
    const OnlineOftenBase* counter = cash ? static_cast<const OnlineOftenBase*>(Velmora::CashOut::OnlineOften::Find())
                                          : static_cast<const OnlineOftenBase*>(OnlineOften::Find());
    Json days = Json::array();
    for (int i = 0; i < SignInDays::kDays; ++i) {
        Json d{{"state", day_name(peek.days[static_cast<size_t>(i)])}};
        if (v) {
            const platform::Node* btn = v->node().find(fmt::format("all/signBtns{}", i));
            const auto* b = btn ? btn->get<platform::Button>() : nullptr;
            // "state" is worked out now and "shown" is the panel's last snapshot, so they can
            // differ after midnight until the panel is opened again.
            d["shown"] = day_name(v->Week().days[static_cast<size_t>(i)]);
            d["interactable"] = b && b->interactable();
            d["claimedMark"] = visible(btn ? btn->find(fmt::format("locks{}", i)) : nullptr);
        }
        days.push_back(d);
    }
    // dayIndex is the raw stored number, so a value such as 9 shows up here although the rules
    // read it as 7; stagesClaimed is already clamped.
    Json out{{"variant", cash ? "CashOut" : "CashOutGame"},
             {"exists", v != nullptr},
             {"shown", v && v->node().active_in_hierarchy()},
             {"dayIndex", PlayerPrefs::GetInt(SignInDays::kDayIndexKey, 0)},
             {"lastClaim", PlayerPrefs::HasKey(SignInDays::kDayKey) ? Json(PlayerPrefs::GetString(SignInDays::kDayKey)) : Json(nullptr)},
             {"daysSince", since ? Json(*since) : Json(nullptr)},
             {"claimableDay", peek.claimable()},
             {"claimedToday", peek.claimedToday},
             {"days", days},
             {"stagesClaimed", SignOnlineTrack::Claimed()},
             {"badge", counter && counter->BadgeShown()},
             {"counterShown", counter && counter->node().active_self()},
             {"onlineSeconds", counter ? counter->GetOnlineOftenTime().total_seconds() : 0.0}};
    if (!v) return out;
    const platform::Node& me = v->node();
    Json stages = Json::array();
    for (int i = 0; i < SignOnlineTrack::kStages; ++i) stages.push_back(stage_name(v->Online().Stage(i)));
    const platform::Node* bar = me.find("all/Bar/barImg");
    const auto* barImg = bar ? bar->get<platform::Image>() : nullptr;
    out["claimBtn"] = visible(me.find("all/claimBtn"));
    out["claimADBtn"] = visible(me.find("all/claimADBtn"));
    out["online"] = Json{{"targetMins", v->Online().TargetMins()}, {"amIndex", v->Online().AmIndex()},
                         {"running", v->Online().Running()}, {"canClaim", v->Online().CanClaim()},
                         {"stages", stages}, {"claimBtn", visible(me.find("all/amClaimBtn"))},
                         {"orderText", v->OrderText()}, {"fill", barImg ? barImg->fill_amount() : 0.0f}};
    out["pending"] = Json{{"day", v->DayClaimPending()}, {"online", v->OnlineClaimPending()}};
    out["recorded"] = Json{{"days", v->DaysRecorded()}, {"stages", v->StagesRecorded()}};
    return out;
}

}  // namespace

void install_sign(platform::AppContext& ctx) {
    ctx.behaviours().add<SignView>("SignView");
    ctx.behaviours().add<Velmora::CashOut::SignView>("CashOutSignView");
    ctx.behaviours().add<SignEntry>("SignEntry");
    ctx.service<platform::Automation>().add_query("sign.state", [](const Json& args) {
        std::string variant = "CashOutGame";
        // No argument means the in-game variant; another value is refused instead of quietly
        // answering for the wrong panel.
        if (!args.empty()) {
            if (!args[0].is_string() || (args[0] != "CashOutGame" && args[0] != "CashOut"))
                throw platform::AutomationError("sign.state expects \"CashOutGame\" or \"CashOut\"");
            variant = args[0].get<std::string>();
        }
        return sign_state(variant);
    });
}

void create_cash_sign_view(platform::AppContext& ctx) {
    Velmora::CashOut::CashOutManager* m = Velmora::CashOut::CashOutManager::Find();
    // A manager that already has a child named SignView is left alone, so a repeated call adds no
    // second panel.
    if (!m || m->node().find("SignView")) return;
    platform::Node* n = ctx.templates().instantiate(std::string_view("CashSignView"), &m->node());
    if (!n) {
        platform::log_warnf("{}: the template \"CashSignView\" is not built; the hub's sign button opens nothing", kTag);
        return;
    }
    // The check above looks for this name, so it has to be set for a repeated call to find the
    // panel.
    n->set_name("SignView");
    // Below the claim view, which must paint over the panel that asked for it.
    if (platform::Node* claim = m->node().find("ReceiveView")) n->set_sibling_index(claim->sibling_index());
}

// --- the in-game variant ---------------------------------------------------------------------------

SignView* SignView::Find() {
    if (!platform::AppContext::has_current()) return nullptr;
    return platform::AppContext::current().tree().find_first<SignView>();
}

platform::DateTime SignView::Now() const { return TimestampNetwork::Instance().getDataTimeNetwork(); }

OnlineOftenBase* SignView::Counter() const {
    // The counter may be hidden (the 25-minute target); find_first counts inactive objects.
    return context().tree().find_first<OnlineOften>();
}

void SignView::OpenOnlineClaim(std::function<void(bool)> done) {
    auto answer = [done](bool collected) {
        if (!collected) tip(kNotYet);
        done(collected);
    };
    DSDKManager* m = DSDKManager::instance();
    if (!m) {
        platform::log_warnf("{}: no currency manager; the online claim cannot open", kTag);
        answer(false);
        return;
    }
    // A refusal may come without a callback (nothing to show): it ends the claim here. The gate
    // takes only the first answer, so a callback that did come is not counted twice.
    if (!m->ShowReceiveView(CurrencyName::Diamond, EventName::OnlineDA, answer, true)) answer(false);
}

std::string SignView::FormatLeft(platform::TimeSpan left) const {
    // 4 minutes 7 seconds reads 04:07.
    return fmt::format("{:02}:{:02}", left.minutes(), left.seconds());
}

}  // namespace Velmora::CashOutGame

namespace Velmora::CashOut {

SignView* SignView::Find() {
    if (!platform::AppContext::has_current()) return nullptr;
    return platform::AppContext::current().tree().find_first<SignView>();
}

platform::DateTime SignView::Now() const { return CashOutManager::getDataTimeNetwork(); }

Velmora::CashOutGame::OnlineOftenBase* SignView::Counter() const {
    return context().tree().find_first<Velmora::CashOut::OnlineOften>();
}

void SignView::OpenOnlineClaim(std::function<void(bool)> done) {
    auto& inst = CashOutInstance::Instance();
    // As in ClaimDay, an unchanged request count after the call means it was refused, so the claim
    // is answered with false below.
    const int before = inst.RequestsPosted();
    auto shared = std::make_shared<std::function<void(bool)>>(std::move(done));
    inst.OpenRecvieView(CashOutCurrency::Currency_Amazon, CashOutCurrency::Currency_AM_OnlineAM, [shared] { (*shared)(true); },
                        [shared] { (*shared)(false); }, true, true);
    if (inst.RequestsPosted() == before) (*shared)(false);
}

std::string SignView::FormatLeft(platform::TimeSpan left) const {
    // Unpadded here: 4 minutes 7 seconds reads 4m7s.
    return fmt::format("{}m{}s", left.minutes(), left.seconds());
}

// Pairs with OnHidden: the hub's sign button is off while this panel is up and comes back when it
// closes.
void SignView::OnShown() {
    if (!CashOutInstance::exists()) return;  // never made here: the run may be ending
    if (CashOutView* hub = CashOutInstance::Instance().CashOut())
        if (platform::Node* btn = hub->node().find("signBtn")) btn->set_active(false);
}

void SignView::OnHidden() {
    if (!CashOutInstance::exists()) return;
    if (CashOutView* hub = CashOutInstance::Instance().CashOut())
        if (platform::Node* btn = hub->node().find("signBtn")) btn->set_active(true);
}

}  // namespace Velmora::CashOut
