// Installing the cash-out layer: behaviour types, the persistent canvas with its manager, and the
// driver's cashout.* queries.

#include <string>
#include <vector>

#include <fmt/format.h>

#include "cashout/am24_cash_out.hpp"
#include "cashout/am24_cash_out_view.hpp"
#include "cashout/award_rain.hpp"
#include "cashout/btc_mining_view.hpp"
#include "cashout/bonus_prizes.hpp"
#include "cashout/cash_out_btn.hpp"
#include "cashout/cash_out_info.hpp"
#include "cashout/cash_out_instance.hpp"
#include "cashout/cash_out_manager.hpp"
#include "cashout/cash_out_view.hpp"
#include "cashout/cash_receive_view.hpp"
#include "cashout/cash_out_small_view.hpp"
#include "cashout/currency_type_view.hpp"
#include "cashout/cash_text.hpp"
#include "cashout/claim_query.hpp"
#include "cashout/cashout_game_new_guide.hpp"
#include "cashout/cashout_task_view.hpp"
#include "cashout/currency_stage_views.hpp"
#include "cashout/currency_view.hpp"
#include "cashout/iphone13_redeem_view.hpp"
#include "cashout/new_currency_type_view.hpp"
#include "cashout/offer_flow.hpp"
#include "cashout/recvie_bar.hpp"
#include "cashout/timeleft_view.hpp"
#include "foundation/player_prefs.hpp"
#include "platform/automation/automation.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/text.hpp"
#include "rewards/online_often.hpp"

namespace Velmora::CashOut {

using Json = platform::Automation::Json;

namespace {

const Json& arg(const Json& args, size_t i, const char* what) {
    if (!args.is_array() || args.size() <= i)
        throw platform::AutomationError(fmt::format("argument {} ({}) is missing", i + 1, what));
    return args[i];
}

double number_arg(const Json& args, size_t i, const char* what) {
    const Json& v = arg(args, i, what);
    if (!v.is_number()) throw platform::AutomationError(fmt::format("argument {} ({}) must be a number", i + 1, what));
    return v.get<double>();
}

int int_arg(const Json& args, size_t i, const char* what, int lo, int hi) {
    const Json& v = arg(args, i, what);
    if (!v.is_number_integer() || v.get<int64_t>() < lo || v.get<int64_t>() > hi)
        throw platform::AutomationError(fmt::format("argument {} ({}) must be an integer from {} to {}", i + 1, what, lo, hi));
    return static_cast<int>(v.get<int64_t>());
}

std::string string_arg(const Json& args, size_t i, const char* what) {
    const Json& v = arg(args, i, what);
    if (!v.is_string()) throw platform::AutomationError(fmt::format("argument {} ({}) must be a string", i + 1, what));
    return v.get<std::string>();
}

std::string currency_arg(const Json& args, size_t i) {
    std::string c = string_arg(args, i, "currency");
    if (c != "PayPal" && c != "Amazon" && c != "BTC")
        throw platform::AutomationError("argument 1 (currency) must be \"PayPal\", \"Amazon\" or \"BTC\"");
    return c;
}

Json optional_number(const std::optional<int64_t>& v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

void AddClaimSessionFields(const ClaimSession& s, Json& out) {
    out["canShow"] = s.Result().canShow;
    out["pickCondition"] = ClaimSession::PickName(s.Result().pickCondition);
    out["value"] = s.Result().value;
    out["multiple"] = s.Multiple();
    out["needsAdvert"] = s.NeedsAdvert();
    out["ended"] = s.Ended() == ClaimSession::End::Open ? "open" : s.Ended() == ClaimSession::End::Collected ? "collected" : "lost";
    out["collected"] = s.Collected();
}

namespace {

// The answers the driver's cash claims heard, in order (a context service).
struct CashClaimAnswerLog {
    explicit CashClaimAnswerLog(platform::AppContext&) {}
    std::vector<std::string> answers;
};
std::vector<std::string>& CashClaimAnswers() {
    return platform::AppContext::current().service<CashClaimAnswerLog>().answers;
}

// What a script needs to see of one offer.
Json offer_json(const std::string& c, int i) {
    OfferFlow& flow = OfferFlow::Current();
    const auto pending = OfferFlow::PendingLeft(c, i);
    return Json{{"cashOut", OfferFlow::CashOut(c, i)},
                {"marker", OfferFlow::Marker(c, i)},
                {"windowLeft", optional_number(flow.WindowLeft(c, i))},
                {"windowCount", OfferFlow::WindowCount(c, i)},
                {"windowTarget", OfferFlow::WindowTarget(c, i)},
                {"orderLeft", optional_number(flow.OrderLeft(c, i))},
                {"orderCount", OfferFlow::OrderCount(c, i)},
                {"pendingLeft", pending ? Json(*pending) : Json(nullptr)},
                {"speedUp30Adverts", OfferFlow::SpeedUpAdverts(c, i, SpeedUpButton::Minutes30)},
                {"speedUp120Adverts", OfferFlow::SpeedUpAdverts(c, i, SpeedUpButton::Minutes120)},
                {"speedUp30Cooldown", flow.SpeedUpCooldownLeft(c, i, SpeedUpButton::Minutes30)},
                {"speedUp120Cooldown", flow.SpeedUpCooldownLeft(c, i, SpeedUpButton::Minutes120)},
                {"accountBound", OfferFlow::AccountBound(c)},
                {"reviewsSent", flow.ReviewsSent()}};
}

const char* press_name(SpeedUpPress p) {
    switch (p) {
        case SpeedUpPress::SpedUp: return "SpedUp";
        case SpeedUpPress::Counted: return "Counted";
        case SpeedUpPress::CoolingDown: return "CoolingDown";
        case SpeedUpPress::NeedAdvert: return "NeedAdvert";
        case SpeedUpPress::NotPending: return "NotPending";
    }
    return "NotPending";
}

void install_offer_queries(platform::Automation& automation) {
    automation.add_query("cashout.offer", [](const Json& args) {
        return offer_json(currency_arg(args, 0), int_arg(args, 1, "index", 0, OfferFlow::kAllBalance));
    });
    automation.add_query("cashout.offerTap", [](const Json& args) {
        if (!CashOutManager::CashOutBool()) throw platform::AutomationError("the cash-out feature is not open");
        return Json(ToString(OfferFlow::Current().Tap(currency_arg(args, 0), int_arg(args, 1, "index", 0, OfferFlow::kAllBalance))));
    });
    automation.add_query("cashout.bindAccount", [](const Json& args) {
        const bool iphone = args.is_array() && args.size() > 3 && args[3].is_boolean() && args[3].get<bool>();
        return Json(ToString(OfferFlow::BindAccount(currency_arg(args, 0), string_arg(args, 1, "field1"),
                                                    string_arg(args, 2, "field2"), iphone)));
    });
    automation.add_query("cashout.offerList", [](const Json& args) {
        const std::string c = currency_arg(args, 0);
        if (!CashOutManager::CashOutBool()) throw platform::AutomationError("the cash-out feature is not open");
        return Json(OfferFlow::Current().BuildList(c));
    });
    automation.add_query("cashout.speedUp", [](const Json& args) {
        const std::string c = currency_arg(args, 0);
        const int i = int_arg(args, 1, "index", 0, OfferFlow::kAllBalance);
        const int minutes = int_arg(args, 2, "minutes", 30, 120);
        if (minutes != 30 && minutes != 120) throw platform::AutomationError("argument 3 (minutes) must be 30 or 120");
        const bool watched = args.size() > 3 && args[3].is_boolean() && args[3].get<bool>();
        return Json(press_name(OfferFlow::Current().PressSpeedUp(
            c, i, minutes == 30 ? SpeedUpButton::Minutes30 : SpeedUpButton::Minutes120, watched)));
    });
}

Json optional_seconds(const std::optional<int64_t>& v) { return v ? Json(*v) : Json(nullptr); }

// What a script needs to see of the 24-hour cash-out (its view when built, else only the model).
void install_am24_queries(platform::Automation& automation) {
    automation.add_query("cashout.am24", [](const Json&) {
        using Velmora::ToolUtil::PlayerPrefs;
        AM24HoursCashOut& m = AM24HoursCashOut::Current();
        const AM24Page page = m.Page();
        auto* view = platform::AppContext::current().tree().find_first<CurrencyAM24HoursCashOut>();
        auto text = [view](const char* path) -> Json {
            platform::Node* n = view ? view->node().find(path) : nullptr;
            auto* t = n ? n->get<platform::Text>() : nullptr;
            return t ? Json(t->text()) : Json(nullptr);
        };
        const auto spent = AM24HoursCashOut::SpentAmount();
        auto key = [](const char* k) { return PlayerPrefs::HasKey(k) ? Json(PlayerPrefs::GetString(k)) : Json(nullptr); };
        return Json{{"page", ToString(page)},
                    {"shown", view && view->node().active_in_hierarchy()},
                    {"activityLeft", optional_seconds(m.ActivityLeft())},
                    {"taskLeft", optional_seconds(m.TaskLeft())},
                    {"showLeft", optional_seconds(m.ShowLeft())},
                    {"adverts", AM24HoursCashOut::Adverts()},
                    {"target", AM24HoursCashOut::kAdTaskNum},
                    {"spent", spent ? Json(*spent) : Json(nullptr)},
                    {"succeeded", AM24HoursCashOut::Succeeded()},
                    {"openingTime", key(AM24HoursCashOut::kActivityOpeningTime)},
                    {"taskTime", key(AM24HoursCashOut::kOpenTaskTimeKey)},
                    {"whetherShow", key(AM24HoursCashOut::kWhetherShowKey)},
                    {"activityKey", PlayerPrefs::HasKey(AM24HoursCashOut::kActivityBeginKey)
                                        ? Json(PlayerPrefs::GetInt(AM24HoursCashOut::kActivityBeginKey))
                                        : Json(nullptr)},
                    {"accountBound", !AM24HoursCashOut::Account().empty()},
                    {"requestsSent", m.RequestsSent()},
                    {"requestOpen", AM24HoursCashOut::RequestOpen()},
                    {"countdownText", text("all/CountDownView/BalanceTimeText")},
                    {"taskText", text("all/CashOutView/ADTask/ADBalanceTimeText")},
                    {"targetText", text("all/CashOutView/ADTask/TargetText")},
                    {"balanceText", text("all/CashOutView/AMBalanceText_CO")},
                    {"fillImage", view ? Json(view->FillImage()) : Json(nullptr)}};
    });
    automation.add_query("cashout.am24CashOut", [](const Json&) {
        if (!CashOutManager::CashOutBool()) throw platform::AutomationError("the cash-out feature is not open");
        return Json(ToString(AM24HoursCashOut::Current().CashOut()));
    });
}

void install_queries(platform::AppContext& ctx) {
    auto& automation = ctx.service<platform::Automation>();
    install_offer_queries(automation);
    install_pickup_queries(automation);
    install_am24_queries(automation);
    automation.add_query("cashout.open", [](const Json&) { return Json(CashOutManager::CashOutBool()); });
    automation.add_query("cashout.formCount", [](const Json&) { return Json(CashOutManager::FormCount()); });
    automation.add_query("cashout.cashText", [](const Json& args) {
        const double cash = number_arg(args, 0, "cash");
        const int decimals = int_arg(args, 1, "decimals", 0, 15);
        const int type = int_arg(args, 2, "type", 1, 2);
        return Json(CashOutInstance::Instance().ShowCashText(cash, decimals, type));
    });
    automation.add_query("cashout.state", [](const Json&) {
        const auto& s = CashOutManager::State();
        CashOutManager* m = CashOutManager::Find();
        CashOutInstance& inst = CashOutInstance::Instance();
        return Json{{"open", s.CashOutBool},
                    {"formCount", s.FormCount},
                    {"currencyType", s.CurrencyType},
                    {"currencyState", s.CurrencyState},
                    {"claimShowing", m && m->IsRecvieView()},
                    {"claimRequested", inst.IsRecvieView()},
                    {"openChecks", s.OpenChecks},
                    {"am24HoursOffered", m && m->OfferedAM24Hours()},
                    {"newGuide", Velmora::ToolUtil::PlayerPrefs::GetInt(CashOutKeys::CashOutNewGuide, 0)},
                    {"isCountDown", inst.IsCountDown},
                    {"missingViews", s.missingViews}};
    });
    automation.add_query("cashout.posts", [](const Json& args) {
        uint64_t since = 0;
        if (!args.empty()) since = static_cast<uint64_t>(int_arg(args, 0, "since", 0, INT32_MAX));
        Json out = Json::array();
        for (const CashOutPost& p : CashOutManager::State().posts)
            if (p.seq > since)
                out.push_back({{"seq", p.seq}, {"message", p.message},
                               {"payload", p.payload.empty() ? Json(nullptr) : Json::parse(p.payload)}});
        return out;
    });
    automation.add_query("claim.cash", [](const Json&) {
        auto* view = platform::AppContext::current().tree().find_first<ReceiveView>();
        if (!view) return Json{{"built", false}, {"showing", false}};
        const ClaimSession& o = view->SecondCard();
        Json out{{"built", true},
                 {"path", view->node().path()},
                 {"showing", view->node().active_in_hierarchy()},
                 {"currency", view->Currency()},
                 {"event", view->EventName()},
                 {"moneyText", view->MoneyText()}};
        AddClaimSessionFields(view->Session(), out);
        out["secondCard"] = o.Result().canShow
                                ? Json{{"pickCondition", ClaimSession::PickName(o.Result().pickCondition)},
                                       {"value", o.Result().value}, {"collected", o.Collected()}}
                                : Json(nullptr);
        return out;
    });
    // A claim asked for as a reward feature asks for it (`CashOutInstance::OpenRecvieView`); what the
    // opener heard ("success", or "noAd" for a refused or lost claim) goes to `claim.cashAnswers`.
    automation.add_query("claim.cashOpen", [](const Json& args) {
        const std::string currency = currency_arg(args, 0);
        const std::string event = string_arg(args, 1, "event");
        const bool ignore = args.size() > 2 && args[2].is_boolean() && args[2].get<bool>();
        CashOutInstance::Instance().OpenRecvieView(
            currency, event, [] { CashClaimAnswers().push_back("success"); },
            [] { CashClaimAnswers().push_back("noAd"); }, ignore, false);
        return Json();
    });
    automation.add_query("claim.cashAnswers", [](const Json&) { return Json(CashClaimAnswers()); });
    automation.add_query("cashout.addAdCount", [](const Json& args) {
        CashOutInstance::Instance().AddAdCount(int_arg(args, 0, "count", 1, 1000));
        return Json();
    });
    automation.add_query("cashout.subCash", [](const Json& args) {
        const Json& currency = arg(args, 0, "currency");
        if (!currency.is_string()) throw platform::AutomationError("argument 1 (currency) must be a string");
        const double value = number_arg(args, 1, "value");
        if (!(value >= 0)) throw platform::AutomationError("argument 2 (value) must not be negative");
        return Json(CashOutInstance::SubCash(currency.get<std::string>(), value));
    });
}

}  // namespace

void install(platform::AppContext& ctx) {
    ctx.behaviours().add<CashOutManager>("CashOutManager");
    ctx.behaviours().add<CashOutView>("CashOutView");
    ctx.behaviours().add<CashOutBtn>("CashOutBtn");
    ctx.behaviours().add<CashOutFormCount>("CashOutFormCount");
    ctx.behaviours().add<NewCurrencyTypeView>("NewCurrencyTypeView");
    ctx.behaviours().add<TimeleftView>("TimeleftView");
    ctx.behaviours().add<CurrencyView>("CurrencyView");
    ctx.behaviours().add<CurrencyBtn>("CurrencyBtn");
    ctx.behaviours().add<CurrencyConditionView>("CurrencyConditionView");
    ctx.behaviours().add<CurrencyProgressbar>("CurrencyProgressbar");
    ctx.behaviours().add<CurrencyCashView>("CurrencyCashView");
    ctx.behaviours().add<CurrencyCountDown>("CurrencyCountDown");
    ctx.behaviours().add<CurrencyOrderRequest>("CurrencyOrderRequest");
    ctx.behaviours().add<CurrencyPendingView>("CurrencyPendingView");
    ctx.behaviours().add<ReceiveView>("CashReceiveView");
    ctx.behaviours().add<CashOutSmallView>("CashOutSmallView");
    ctx.behaviours().add<CurrencyTypeView>("CurrencyTypeView");
    ctx.behaviours().add<CashoutTaskView>("CashoutTaskView");
    ctx.behaviours().add<RecvieBar>("RecvieBar");
    ctx.behaviours().add<CurrencyAM24HoursCashOut>("CurrencyAM24HoursCashOut");
    ctx.behaviours().add<BTC_MiningView>("BTC_MiningView");
    ctx.behaviours().add<BTC_Bubble>("BTC_Bubble");
    ctx.behaviours().add<BTC_Pickaxe>("BTC_Pickaxe");
    ctx.behaviours().add<CashOutMiningBtn>("CashOutMiningBtn");
    ctx.behaviours().add<RedeemBTCBtn>("RedeemBTCBtn");
    // The activity counts adverts whether or not its view was ever built.
    ctx.service<AM24HoursCashOut>();
    // The iPhone prize's redeem entries count adverts whether or not the panel was ever built.
    install_iphone_redeem(ctx);
    // The red-packet walkthrough (the currency manager that starts it registers itself).
    ctx.behaviours().add<CashOutGame::CashoutGameNewGuide>("CashoutGameNewGuide");
    install_bonus_prizes(ctx);
    install_queries(ctx);
    install_task_queries(ctx.service<platform::Automation>());
    install_award_rain(ctx);
    install_mining_queries(ctx.service<platform::Automation>());
}

platform::Node& create_cash_out_manager(platform::AppContext& ctx) {
    if (CashOutManager* m = CashOutManager::Find()) return m->node();
    platform::Node* canvas = ctx.templates().instantiate(std::string_view("CashOutCanvas"));
    if (!canvas || !canvas->get<CashOutManager>()) {
        platform::log_error("<Velmora>  CashOutManager: the template \"CashOutCanvas\" is missing; the feature has no views");
        if (canvas) canvas->destroy();
        canvas = &ctx.tree().create_node("CashOutCanvas");
        canvas->add<CashOutManager>();
    }
    ctx.tree().dont_destroy_on_load(*canvas);
    // The hub's sign-in button carries the badge of the sign-in view's online track.
    if (auto* online = CashOutGame::OnlineOften::Find()) online->SetSignTips(canvas->path() + "/CashOutView/signBtn/signTips");
    return *canvas;
}

}  // namespace Velmora::CashOut
