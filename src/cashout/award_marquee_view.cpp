/*
 * Runs the panel of a multi-day mission with a prize, and the margin button that opens it. The
 * model keeps the day, the task progress and the state of a withdraw claim; the panel asks it for
 * the day with the network time and draws the answer. Showing the panel runs InitView once, then
 * computes the day, redraws and reads the prize before any price is asked for. From then on
 * update() drives the notices, the price retry and the end of an unsuccessful claim, and hiding
 * stops the notices and the price request. When the mission expires, a message without payload
 * tells the buttons to look at the flags again.
 */
#include "cashout/award_marquee_view.hpp"

#include <fmt/format.h>

#include "cashout/cash_out_currency.hpp"
#include "cashout/cash_out_info.hpp"
#include "cashout/cash_out_instance.hpp"
#include "cashout/cash_out_manager.hpp"
#include "cashout/cash_out_small_view.hpp"
#include "cashout/currency_view.hpp"
#include "cashout/market_price.hpp"
#include "cashout/temp_email.hpp"
#include "foundation/message_center.hpp"
#include "foundation/message_name.hpp"
#include "foundation/ui_helpers/tips_view.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/core/object.hpp"
#include "platform/core/template_values.hpp"
#include "platform/core/templates.hpp"
#include "platform/http/http_client.hpp"
#include "platform/http/network.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/text.hpp"

namespace Velmora::CashOut {

using Velmora::ToolUtil::MessageEntity;
using Velmora::ToolUtil::MessageName;

namespace {

constexpr const char* kTag = "<Velmora> CashOutAwardMarquee";
constexpr std::string_view kRowTemplate = "CashOutAwardMarqueeRow";
constexpr std::string_view kTipTemplate = "CashOutAwardMarqueeTip";

platform::TweenManager& tweens() { return platform::AppContext::current().service<platform::TweenManager>(); }

platform::Graphic* graphic_of(platform::Node* n) { return n ? n->get<platform::Graphic>() : nullptr; }

// Sets the graphic's alpha at once, and returns an accessor for tweening it.
platform::Accessor<platform::Color> alpha_of(platform::Node& n, float alpha) {
    // Both lambdas hold a Ref instead of the raw node, because a tween can outlast the graphic it
    // fades. Once the node is gone the getter returns a default colour and the setter does
    // nothing.
    platform::Ref<platform::Node> ref(&n);
    if (auto* g = graphic_of(&n)) {
        platform::Color c = g->color();
        c.a = alpha;
        g->set_color(c);
    }
    return {[ref] {
                platform::Node* m = ref.get();
                auto* g = graphic_of(m);
                return g ? g->color() : platform::Color{};
            },
            [ref](platform::Color c) {
                if (auto* g = graphic_of(ref.get())) g->set_color(c);
            }};
}

// The target id is the handle by which on_disable stops a notice's tweens, so pass the notice's
// own id even when the tween acts on one of its children.
platform::TweenDef ui_def(double seconds, platform::Ease ease, platform::ObjectId target, double delay = 0) {
    platform::TweenDef d = platform::tween_def(seconds, ease, target);
    d.delay = delay;
    d.unscaled = true;  // a form stops game time under it; the panel's own life goes on
    return d;
}

}  // namespace

CashOutAwardMarquee::CashOutAwardMarquee() = default;
CashOutAwardMarquee::~CashOutAwardMarquee() = default;

platform::DateTime CashOutAwardMarquee::Now() { return CashOutManager::getDataTimeNetwork(); }

void CashOutAwardMarquee::configure(const platform::TemplateValues& v) {
    v.read("IsBTC", _isBTC);
    v.read("startPos", _startPos);
    v.read("endPos", _endPos);
    v.read("time", _time);
    // update() adds a multiple of _time until _nextNotice is above 0, so a zero or negative scale
    // would keep that loop from ending. The negated test also catches NaN.
    if (!(_time > 0)) {
        platform::log_warnf("{}: \"time\" must be above 0; 1 is used", kTag);
        _time = 1;
    }
}

void CashOutAwardMarquee::awake() {
    // The first day's online minutes are kept here: deleting them whenever this object is made
    // would lose that day's progress at every start of the game.
    auto bind = [this](const char* path, std::function<void()> f) {
        platform::Node* n = node().find(path);
        auto* b = n ? n->get<platform::Button>() : nullptr;
        // A missing button costs a warning and its own click handler; the rest of the panel still
        // works.
        if (!b) {
            platform::log_warnf("{} {} has no button \"{}\"", kTag, node().path(), path);
            return;
        }
        _connections.push_back(b->on_click().connect(std::move(f)));
    };
    bind("all/closeBtn", [this] { Close(); });
    bind("all/withdrawBtn", [this] { OnClickWithdraw(); });
}

// The click and message handlers and the price callback capture a raw this, so the connections and
// the HTTP owner are dropped before the object goes.
void CashOutAwardMarquee::on_destroy() {
    _connections.clear();
    _http.reset();
}

void CashOutAwardMarquee::InitView() {
    // on_enable comes through here at each showing, and _isInit keeps a second pass from adding
    // listeners and rows again. When the mission is already over the flag stays false, which makes
    // Recompute return the stored index without asking the clock.
    if (_isInit || AwardMarquee::Over()) return;
    _isInit = true;
    // A message with no entity or an empty one reaches the model as type -1.
    _connections.push_back(Velmora::ToolUtil::MessageCenter::Listen(
        MessageName::CashOutAwardMarqueeAddTarget,
        [this](const MessageEntity* e) { AddTarget(e && e->Count() > 0 ? e->IntAt(0, -1) : -1); }));
    // A language change while the panel is hidden can be skipped, since on_enable redraws the
    // texts at the next showing.
    _connections.push_back(Velmora::ToolUtil::MessageCenter::Listen(MessageName::AmendInitLanguageTool,
                                                                    [this](const MessageEntity*) {
                                                                        if (!node().active_in_hierarchy()) return;
                                                                        Refresh();
                                                                        RefreshAmounts(false);
                                                                    }));
    if (platform::Node* tasks = node().find("all/tasks")) {
        for (int k = 0; k < AwardMarquee::kTasks; ++k) {
            platform::Node* row = context().templates().instantiate(kRowTemplate, tasks);
            if (!row) break;  // the library logged why
            // Refresh finds the rows again by this name, so the two formats must stay the same.
            row->set_name(fmt::format("task{}", k));
            // Rows stack downwards 96 units apart: task0 at 0, task1 at -96, task2 at -192.
            row->set_local_position({0, -static_cast<float>(k) * 96.0f, 0});
        }
    } else {
        platform::log_warnf("{} {} has no \"all/tasks\"; the rows are not shown", kTag, node().path());
    }
    bool expired = false;
    _model.ComputeDay(Now(), &expired);
    if (expired) Expire();
}

// Returns the day also when it has just expired the mission. A hidden panel is not redrawn,
// because on_enable does that when it is next shown.
int CashOutAwardMarquee::Recompute() {
    if (!_isInit) return _model.Index();
    bool expired = false;
    const int day = _model.ComputeDay(Now(), &expired);
    if (expired) Expire();
    else if (node().active_in_hierarchy()) Refresh();
    return day;
}

MarqueeAdd CashOutAwardMarquee::AddTarget(int type) {
    const MarqueeAdd r = _model.AddTarget(type, Now());
    // An ignored message changes nothing on screen; other results short of expiry redraw the rows
    // if the panel is visible.
    if (r == MarqueeAdd::Expired) Expire();
    else if (r != MarqueeAdd::Ignored && node().active_in_hierarchy()) Refresh();
    return r;
}

void CashOutAwardMarquee::Expire() {
    // Hiding comes before the message, so the notices and the price request are already stopped
    // when the listeners run.
    node().set_active(false);
    // Without a payload: the buttons read the flags, and the marquee's button hides for good.
    CashOutManager::Post(CashOutInfo::IsCashOutBool);
}

void CashOutAwardMarquee::on_enable() {
    if (AwardMarquee::Over()) {
        node().set_active(false);
        return;
    }
    InitView();
    _noticesMade = 0;
    // The first notice also waits a random time. With _time at 1 that is 1 to 3.5 s, with _time at
    // 2 it is 2 to 7 s.
    _nextNotice = _time * context().random().range_float(static_cast<float>(kNoticeMinSeconds),
                                                         static_cast<float>(kNoticeMaxSeconds));
    bool expired = false;
    _model.ComputeDay(Now(), &expired);
    if (expired) {
        Expire();
        return;
    }
    if (platform::Node* all = node().find("all")) PopIn(*all, kOpenFromScale, kOpenSeconds);
    Refresh();
    // The prize must be read before the price is requested, because the reply is multiplied by
    // _myCash.
    RefreshAmounts(true);
    if (_isBTC) RequestPrice();
}

void CashOutAwardMarquee::on_disable() {
    _retryIn = -1;
    if (_http) _http->cancel_all();
    if (platform::Node* notices = node().find("notices"))
        for (size_t k = 0; k < notices->child_count(); ++k) {
            // The tweens go first, so that none of them goes on moving or fading a notice that is
            // being destroyed. The loop walks the children by index while destroying them and so
            // relies on destroy() leaving a child in the list for now, marked as destroying.
            tweens().kill_target(notices->child(k)->id());
            notices->child(k)->destroy();
        }
}

void CashOutAwardMarquee::update() {
    // A claim that ended without success (closed, no advert) lets the button open another.
    if (_model.ClaimOpen() && !CashOutInstance::Instance().IsRecvieView()) _model.ClaimEnded(_ticket);
    // Unscaled time drives both countdowns, in step with the tweens made by ui_def.
    const double dt = context().clock().unscaled_delta_time();
    if (_retryIn >= 0) {
        _retryIn -= dt;
        if (_retryIn <= 0) {
            // Cleared before the call, because RequestPrice can fail at once when no address is
            // set and then writes a new delay here; clearing afterwards would wipe out that retry.
            _retryIn = -1;
            RequestPrice();
        }
    }
    _nextNotice -= dt;
    // The interval is added to the remainder instead of replacing it, so long frames do not slow
    // the average pace. With 0.2 s left and a frame of 0.5 s the counter falls to -0.3, and a draw
    // of 1.0 leaves 0.7. A very long frame makes several notices.
    while (_nextNotice <= 0) {
        MakeNotice();
        _nextNotice += _time * context().random().range_float(static_cast<float>(kNoticeMinSeconds),
                                                              static_cast<float>(kNoticeMaxSeconds));
    }
}

std::string CashOutAwardMarquee::MoneyText() const {
    return Localized("$") + CashOutInstance::Instance().ShowCashText(_myCash, 2, 1);
}

void CashOutAwardMarquee::Refresh() {
    const int day = _model.Index();
    // Runs before the range check below, so a day outside the range hides all the day pictures and
    // leaves the other texts as they were.
    for (int d = 0; d < AwardMarquee::kDays; ++d)
        if (platform::Node* img = node().find(fmt::format("all/days/day{}", d))) {
            img->set_active(d == day);
            SetNodeText(img->find("label"), Localized("Day *", std::to_string(d + 1)));
        }
    if (day < 0 || day >= AwardMarquee::kDays) return;  // no picture for this day: nothing to show
    SetNodeText(node().find("all/titleText"), Localized("3-Day Mission"));
    for (int k = 0; k < AwardMarquee::kTasks; ++k) {
        platform::Node* row = node().find(fmt::format("all/tasks/task{}", k));
        if (!row) continue;
        const int target = AwardMarquee::Target(day, k);
        // A target of 0 means the day has no such task, and its row is hidden.
        row->set_active(target != 0);
        const int progress = AwardMarquee::Progress(day, k);
        const bool done = progress >= target;
        SetNodeText(row->find("titleText"), Localized(AwardMarquee::kTaskNames[static_cast<size_t>(k)],
                                                      std::to_string(target)));
        // Progress beyond the target is cut to it: 7 of 5 reads "5/5".
        SetNodeText(row->find("progressText"), fmt::format("{}/{}", done ? target : progress, target));
        if (platform::Node* check = row->find("check")) check->set_active(done);
    }
    platform::Node* btn = node().find("all/withdrawBtn");
    SetNodeText(btn ? btn->find("text") : nullptr, Localized("Withdraw"));
}

// Without a pickup view the last amount stays in use, which is 0 if none was ever read. The
// currency and event chosen here must match the pair OnClickWithdraw passes on, or the panel would
// show the prize of another claim.
void CashOutAwardMarquee::RefreshAmounts(bool readAmount) {
    const char* currency = _isBTC ? CashOutCurrency::Currency_BTC : CashOutCurrency::Currency_PayPal;
    const char* event = _isBTC ? AwardMarquee::kBtcEvent : AwardMarquee::kPayPalEvent;
    if (readAmount) {
        // Each read counts a query of the pop rule, so a language change reuses the amount.
        if (CashOutSmallView* pop = CashOutSmallView::instance()) _myCash = pop->GetCollectCash(currency, event);
        else platform::log_warnf("{}: no pickup view to read the prize of {}/{}", kTag, currency, event);
    }
    platform::Node* usd = node().find("all/usdText");
    if (usd) usd->set_active(_isBTC);
    if (_isBTC) {
        SetNodeText(node().find("all/amountText"), "0.1");
        SetNodeText(node().find("all/infoText"), Localized("Withdraw 0.1BTC directly after completing the 3day mission"));
        // Hiding the panel does not clear the price line, so a reopened panel shows the last price
        // until the new reply or a failure replaces it.
        if (_usdText.empty()) _usdText = kNoPrice;
        SetNodeText(usd, _usdText);
    } else {
        // Formatted once, so the amount and the sentence below it cannot differ.
        const std::string money = MoneyText();
        SetNodeText(node().find("all/amountText"), money);
        SetNodeText(node().find("all/infoText"), Localized("Withdraw * directly after completing the 3day mission", money));
    }
}

void CashOutAwardMarquee::RequestPrice() {
    // A retry that comes due after the variant was switched is dropped here.
    if (!_isBTC || !node().active_in_hierarchy()) return;
    const std::string url = MarketPriceUrl(context());
    // Shared by the missing address and the failed reply, so both show the same line and start the
    // same countdown in update(). The reply handler below keeps its own copy.
    auto failed = [this](const std::string& why) {
        platform::log_infof("{}: no bitcoin price ({}); asking again in {} s", kTag, why, kPriceRetrySeconds);
        _usdText = kNoPrice;
        SetNodeText(node().find("all/usdText"), _usdText);
        _retryIn = kPriceRetrySeconds;
    };
    if (url.empty()) {
        failed("no market-data address is set");
        return;
    }
    if (!_http) _http = std::make_unique<platform::HttpOwner>(context().service<platform::Network>().client());
    // At most one price request is in flight, so an older reply cannot overwrite a newer one.
    _http->cancel_all();
    // Counts requests that are sent; an attempt without an address has already returned.
    ++_priceRequests;
    _http->get(url, platform::HttpOptions{.timeout_s = kPriceTimeoutSeconds},
               [this, failed](const platform::HttpResponse& r) {
                   // Starts as the transport error, and the parser gets a pointer to it so that an
                   // unreadable reply can give its own reason.
                   std::string why = r.error;
                   const auto price = r.ok() ? PriceUsdFromReply(r.body, &why) : std::nullopt;
                   if (!price) return failed(why);
                   // The price is for one bitcoin, so it is scaled by the prize: an amount of 0.1
                   // at a price of 60000 gives 6000 to be formatted.
                   _usdText = " \u2248 " + CashOutInstance::Instance().ShowCashText(_myCash * *price, 2, 1) + " USD";
                   SetNodeText(node().find("all/usdText"), _usdText);
               });
}

// Builds one notice entirely from local values: the ID comes from the random generator and the
// time is drawn near the present. No record of an actual withdrawal is read.
void CashOutAwardMarquee::MakeNotice() {
    platform::Node* parent = node().find("notices");
    if (!parent) return;
    platform::Node* tip = context().templates().instantiate(kTipTemplate, parent);
    if (!tip) return;
    ++_noticesMade;
    tip->set_name(fmt::format("notice{}", _noticesMade));
    const TempEmail id(context().random());
    // The drawn seconds are subtracted from now, so the time is not in the future: at 12:00:00 a
    // draw of 90 gives 11:58:30.
    const platform::DateTime at =
        Now().add_seconds(-static_cast<double>(context().random().range_float(0, static_cast<float>(kNoticeAgeSeconds))));
    // The bitcoin phrase already ends in a space; the other does not, so one is added before the
    // time.
    const std::string text = _isBTC ? id.UserID + Localized("Withdrew 0.1BTC in ") + at.format()
                                    : id.UserID + Localized("Withdrew * in", MoneyText()) + " " + at.format();
    SetNodeText(tip->find("text"), text);
    tip->set_local_position({_startPos.x, _startPos.y, 0});
    // The fades, the drift and the final wait are all filed under the notice's id, which lets
    // on_disable stop them with one kill_target per notice.
    const platform::ObjectId target = tip->id();
    auto& tw = tweens();
    // Fade in: the background to half, the text to full; drift; fade out; then the notice goes.
    if (platform::Node* bg = tip->find("bg")) {
        tw.fade(alpha_of(*bg, 0), 0.5f, ui_def(kFadeInSeconds * _time, platform::Ease::Linear, target));
        // Calling alpha_of again only repeats the starting alpha of 0; the delay holds this fade
        // back. With _time at 2 it runs from 3 s to 4 s, and the notice is destroyed at 5 s.
        tw.fade(alpha_of(*bg, 0), 0.0f, ui_def(kFadeOutSeconds * _time, platform::Ease::Linear, target, kFadeOutAt * _time));
    }
    if (platform::Node* t = tip->find("text")) {
        tw.fade(alpha_of(*t, 0), 1.0f, ui_def(kFadeInSeconds * _time, platform::Ease::Linear, target));
        tw.fade(alpha_of(*t, 0), 0.0f, ui_def(kFadeOutSeconds * _time, platform::Ease::Linear, target, kFadeOutAt * _time));
    }
    tw.move_local(*tip, {_endPos.x, _endPos.y, 0}, ui_def(kDriftSeconds * _time, platform::Ease::OutQuad, target));
    platform::TweenDef end = ui_def(kNoticeLife * _time, platform::Ease::Linear, target);
    platform::Ref<platform::Node> ref(tip);
    // The Ref turns this into nothing if the notice is already gone.
    end.on_complete = [ref] {
        if (platform::Node* n = ref.get()) n->destroy();
    };
    tw.wait(end);
}

int CashOutAwardMarquee::NoticesShown() const {
    const platform::Node* parent = node().find("notices");
    if (!parent) return 0;
    int n = 0;
    // A destroyed notice can still be in the child list, so it is left out of the count.
    for (size_t k = 0; k < parent->child_count(); ++k) n += parent->child(k)->destroying() ? 0 : 1;
    return n;
}

std::vector<std::string> CashOutAwardMarquee::NoticeTexts() const {
    std::vector<std::string> out;
    const platform::Node* parent = node().find("notices");
    if (!parent) return out;
    for (size_t k = 0; k < parent->child_count(); ++k) {
        const platform::Node* c = parent->child(k);
        if (c->destroying()) continue;
        const platform::Node* t = c->find("text");
        const auto* text = t ? t->get<platform::Text>() : nullptr;
        // A notice without a text adds an empty string, so the list has as many entries as
        // NoticesShown counts.
        out.push_back(text ? text->text() : "");
    }
    return out;
}

// Checks the goal, takes a ticket from the model, then asks the broker for the claim view. The
// ticket comes before the request because both callbacks need it to tell the model which claim
// they belong to.
MarqueeWithdraw CashOutAwardMarquee::OnClickWithdraw() {
    PlayButtonSound();
    if (!AwardMarquee::WithdrawAllowed()) {
        Velmora::ToolUtil::TipsView::Instance().OpenTipsView(Localized(AwardMarquee::kTipNotReached));
        return MarqueeWithdraw::NotReached;
    }
    const auto ticket = _model.BeginClaim();
    // No ticket means a claim is still open, so a second press does not ask for another view.
    if (!ticket) return MarqueeWithdraw::Busy;
    // Kept for update(), which ends the claim under this ticket if the view is gone and neither
    // callback has closed it.
    _ticket = *ticket;
    // The callbacks may run after the panel is destroyed, so they hold a Ref. They also hold their
    // own copy of the ticket, because _ticket may belong to a later claim by then.
    platform::Ref<CashOutAwardMarquee> self(this);
    const uint64_t t = *ticket;
    auto& inst = CashOutInstance::Instance();
    inst.OpenRecvieView(
        _isBTC ? CashOutCurrency::Currency_BTC : CashOutCurrency::Currency_PayPal,
        _isBTC ? AwardMarquee::kBtcEvent : AwardMarquee::kPayPalEvent,
        [self, t] {
            CashOutAwardMarquee* me = self.get();
            // If the model does not accept the ticket, the panel stays as it is and no message
            // goes out.
            if (!me || !me->_model.ClaimSucceeded(t)) return;
            me->node().set_active(false);
            // Unlike Expire, this message carries the current flag as its payload.
            MessageEntity flag = MessageEntity::Of(CashOutManager::CashOutBool());
            CashOutManager::Post(CashOutInfo::IsCashOutBool, &flag);
        },
        [self, t] {
            if (CashOutAwardMarquee* me = self.get()) me->_model.ClaimEnded(t);
        },
        true, true);
    // A request the broker refused or did not start leaves no claim open.
    if (!inst.IsRecvieView()) {
        _model.ClaimEnded(t);
        return MarqueeWithdraw::Busy;
    }
    return MarqueeWithdraw::Opened;
}

void CashOutAwardMarquee::Close() {
    PlayButtonSound();
    node().set_active(false);
}

// --- CashOutAwardMarqueeBtn ----------------------------------------------------------------------

void CashOutAwardMarqueeBtn::start() {
    CashOutBtn::start();
    if (platform::Node* bg = node().find("BG")) {
        platform::TweenDef spin;
        spin.duration = kTurnSeconds;
        spin.ease = platform::Ease::Linear;
        spin.loops = -1;
        spin.unscaled = true;
        // A turn of -360 degrees ends where it began, so the mode must keep the full angle; by the
        // shortest way the background would not move.
        _spin = tweens().rotate_local(*bg, {0, 0, -360}, spin, platform::RotateMode::Beyond360);
    }
    Apply();
}

void CashOutAwardMarqueeBtn::on_enable() { Wiggle(); }

void CashOutAwardMarqueeBtn::IsCashOutBool(const MessageEntity* entity) {
    CashOutBtn::IsCashOutBool(entity);
    // Runs after the base so that the rule for a finished mission has the last word on whether the
    // button shows.
    Apply();
}

void CashOutAwardMarqueeBtn::Apply() {
    if (AwardMarquee::Over()) {
        node().set_active(false);
        return;
    }
    node().set_active(CashOutManager::CashOutBool());
    // Turning the node on may already have started the wiggle through on_enable; the alive test in
    // Wiggle makes this second call harmless.
    Wiggle();
}

void CashOutAwardMarqueeBtn::Wiggle() {
    platform::Node* icon = node().find("Icon");
    // Asking for a running sequence first keeps two of them from rotating the icon at once.
    if (!icon || !node().active_in_hierarchy() || tweens().alive(_wiggle)) return;
    auto& tw = tweens();
    platform::TweenDef forever;
    forever.loops = -1;
    forever.unscaled = true;
    _wiggle = tw.sequence(forever);
    platform::TweenDef step;
    step.duration = kTiltSeconds;
    step.unscaled = true;
    const float tilts[] = {kTiltDegrees, -kTiltDegrees};
    tw.append(_wiggle, tw.rotate_local(*icon, {0, 0, kTiltDegrees}, step));
    // The first step above tilts to +5 degrees, and this loop starts with -5 because i = 0 picks
    // tilts[1]. Its 20 steps end on +5, and the next step returns to 0. That makes 22 steps of 0.1
    // s, or 2.2 s, and with the 5 s rest a cycle of 7.2 s.
    for (int i = 0; i < 2 * kRocks; ++i) tw.append(_wiggle, tw.rotate_local(*icon, {0, 0, tilts[(i + 1) % 2]}, step));
    tw.append(_wiggle, tw.rotate_local(*icon, {0, 0, 0}, step));
    tw.append_interval(_wiggle, kRestSeconds);
}

void CashOutAwardMarqueeBtn::OnClick() {
    CashOutBtn::OnClick();
    CashOutManager::Post(CashOutInfo::OpenAwardMarqueeView);
}

}  // namespace Velmora::CashOut
