/*
 * Registers the behaviours of the cash-out bonus views and offers those views to automation as
 * named queries. The reading queries find the live view in the node tree and turn its model into
 * JSON; the acting ones call the view's own handlers and return what came of it. Nothing is kept
 * here between calls, so each query sees the tree as it is at that moment. Reading is not always
 * passive: the diamond and marquee snapshots first bring their models up to date. A missing view,
 * a bad index or a closed feature ends the query with an AutomationError.
 */
#include "cashout/bonus_prizes.hpp"

#include <fmt/format.h>

#include "cashout/award_marquee_view.hpp"

#include "cashout/cash_out_info.hpp"
#include "cashout/cash_out_manager.hpp"
#include "cashout/diamond_view.hpp"
#include "cashout/gift_chest_btn.hpp"
#include "cashout/ribbon.hpp"
#include "cashout/slide_show.hpp"
#include "cashout/iphone12_view.hpp"
#include "cashout/treasure_chest_mrg.hpp"
#include "platform/automation/automation.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/ui/input_field.hpp"
#include "foundation/message_name.hpp"

namespace Velmora::CashOut {

namespace {

using Json = platform::Automation::Json;

// Turns a failed lookup into an error that carries the text of `what`, so callers can use the
// result without a null check. The reference is to an object of the tree: use it within the query
// and do not store it.
template <class T>
T& find_view(const char* what) {
    T* v = platform::AppContext::current().tree().find_first<T>();
    if (!v) throw platform::AutomationError(fmt::format("the {} is not built", what));
    return *v;
}

// `hi` is inclusive, which is why callers pass a count minus one. The range is checked on the
// 64-bit value before narrowing, so 4294967296 is refused instead of wrapping to 0. The array and
// empty tests must stay ahead of args[0]. Further arguments are ignored.
int index_arg(const Json& args, int hi) {
    if (!args.is_array() || args.empty() || !args[0].is_number_integer() || args[0].get<int64_t>() < 0 ||
        args[0].get<int64_t>() > hi)
        throw platform::AutomationError(fmt::format("argument 1 (index) must be an integer from 0 to {}", hi));
    return static_cast<int>(args[0].get<int64_t>());
}

// Called first in the queries that use it, so a closed feature is reported ahead of a missing view
// or a bad index.
void require_open() {
    if (!CashOutManager::CashOutBool()) throw platform::AutomationError("the cash-out feature is not open");
}

// Mixes two sources: phase, times and the open claim come from this button's model, while the
// count, the progress towards a pick and the next prize are static to GiftChest. With no next
// prize, both "currency" and "event" are null.
Json gift_chest_json() {
    auto& btn = find_view<CashOutChestBtn>("gift chest");
    GiftChest& m = btn.Model();
    const auto prize = GiftChest::NextPrize();
    return Json{{"phase", ToString(m.Phase())},
                {"shown", m.Phase() == GiftChestPhase::Shown},
                {"timeLeft", m.TimeLeft()},
                {"waitLeft", m.WaitLeft()},
                {"held", CashOutChestBtn::Held()},
                {"count", GiftChest::Count()},
                {"claimsTowardsPick", GiftChest::ClaimsTowardsPick()},
                {"currency", prize ? Json(prize->currency) : Json()},
                {"event", prize ? Json(prize->event) : Json()},
                {"claimOpen", m.ClaimOpen()},
                {"claimsOpened", btn.ClaimsOpened()},
                {"claimsCredited", btn.ClaimsCredited()}};
}

// The "chests" array is in slot order, so a position in it is the index that "cashout.chestPick"
// takes. "picked" is null while there is no pick.
Json chests_json() {
    const TreasureChestPick& m = find_view<ReasureChestMrg>("chest pick").Model();
    Json chests = Json::array();
    for (int i = 0; i < TreasureChestPick::kChests; ++i) {
        const ChestSlot& s = m.Chests()[static_cast<size_t>(i)];
        chests.push_back(Json{{"currency", s.currency},
                              {"event", s.event},
                              {"visible", m.Visible(i)},
                              {"value", s.reward.value},
                              {"home", s.home},
                              {"revealed", s.revealed}});
    }
    return Json{{"phase", ToString(m.Phase())},
                {"elapsed", m.Elapsed()},
                {"clickable", m.Clickable()},
                {"picked", m.Picked() ? Json(*m.Picked()) : Json()},
                {"closeShown", m.CloseShown()},
                {"tip", m.Tip()},
                {"credits", m.Credits()},
                {"chests", chests}};
}

// The time is read once and used for both the update and the seconds left, so the offers are all
// measured against the same instant.
Json diamond_json() {
    auto& view = find_view<CashOutDiamondView>("diamond view");
    const platform::DateTime now = CashOutDiamondView::Now();
    // Has to run before the loop, or the stages, counts and deadlines below could still describe a
    // period that has ended.
    view.Model().Update(now);  // as the view's second does: a period past its deadline restarts
    Json offers = Json::array();
    for (int i = 0; i < DiamondCards::kOffers; ++i) {
        const auto deadline = DiamondCards::Deadline(i);
        const auto left = DiamondCards::SecondsLeft(i, now);
        // An offer without a deadline gives null for "deadline", and "secondsLeft" is likewise
        // null when there is no value, so neither can be mistaken for 0.
        offers.push_back(Json{{"stage", ToString(DiamondCards::Stage(i))},
                              {"count", DiamondCards::Count(i)},
                              {"target", view.Model().Target(i)},
                              {"periodDays", DiamondCards::kPeriodDays[static_cast<size_t>(i)]},
                              {"deadline", deadline ? Json(deadline->format()) : Json()},
                              {"secondsLeft", left ? Json(*left) : Json()}});
    }
    return Json{{"init", view.Model().IsInit()},
                {"shown", view.node().active_in_hierarchy()},
                {"formOffer", view.FormOffer() ? Json(*view.FormOffer()) : Json()},
                {"ordersSent", view.OrdersSent()},
                {"ordersAccepted", view.OrdersAccepted()},
                {"offers", offers}};
}

// The returned texts are the replies of "cashout.diamondRedeem", so renaming one changes what
// automation scripts receive.
const char* redeem_name(DiamondRedeem r) {
    switch (r) {
        case DiamondRedeem::NotReached: return "NotReached";
        case DiamondRedeem::FormOpened: return "FormOpened";
        case DiamondRedeem::Redeemed: return "Redeemed";
    }
    // Reached only by a value outside the listed cases. With no default label, compilers that
    // check enum switches can point out a newly added value.
    return "NotReached";
}

// Gives the reply of "cashout.marqueeWithdraw"; an unlisted value reads as "Busy".
const char* withdraw_name(MarqueeWithdraw w) {
    switch (w) {
        case MarqueeWithdraw::NotReached: return "NotReached";
        case MarqueeWithdraw::Opened: return "Opened";
        case MarqueeWithdraw::Busy: return "Busy";
    }
    return "Busy";
}

// Gives the reply of "cashout.marqueeAddTarget"; an unlisted value reads as "Ignored".
const char* add_name(MarqueeAdd a) {
    switch (a) {
        case MarqueeAdd::Counted: return "Counted";
        case MarqueeAdd::DayFinished: return "DayFinished";
        case MarqueeAdd::Ignored: return "Ignored";
        case MarqueeAdd::Expired: return "Expired";
    }
    return "Ignored";
}

// Within a day, "progress" and "targets" run in parallel: entry t of each belongs to task t.
Json marquee_json() {
    auto& view = find_view<CashOutAwardMarquee>("award marquee");
    view.Recompute();  // as opening the panel does: day 3 ends the mission
    Json days = Json::array();
    for (int d = 0; d < AwardMarquee::kDays; ++d) {
        Json progress = Json::array(), targets = Json::array();
        for (int t = 0; t < AwardMarquee::kTasks; ++t) {
            progress.push_back(AwardMarquee::Progress(d, t));
            targets.push_back(AwardMarquee::Target(d, t));
        }
        days.push_back(Json{{"progress", progress}, {"targets", targets}, {"finished", AwardMarquee::DayDone(d)}});
    }
    const auto start = AwardMarquee::Start();
    // The button is found by its path, apart from the view. If it is not there, "buttonShown" is
    // false and the query still answers.
    const platform::Node* btn = platform::AppContext::current().tree().find("CashOutCanvas/CashOutAwardMarqueeBtn");
    return Json{{"init", view.IsInit()},
                {"isBTC", view.IsBTC()},
                {"day", view.Model().Index()},
                {"start", start ? Json(start->format()) : Json()},
                {"over", AwardMarquee::Over()},
                {"withdrawAllowed", AwardMarquee::WithdrawAllowed()},
                {"days", days},
                {"shown", view.node().active_in_hierarchy()},
                {"buttonShown", btn && btn->active_in_hierarchy()},
                {"myCash", view.MyCash()},
                {"priceText", view.PriceText()},
                {"priceRequests", view.PriceRequests()},
                {"notices", view.NoticesShown()},
                {"noticesMade", view.NoticesMade()},
                {"noticeTexts", view.NoticeTexts()},
                {"claimOpen", view.Model().ClaimOpen()},
                {"credited", view.Model().Credited()}};
}

// "shown" follows the banner child, not the slideshow's own node; without a banner it is false.
Json slide_show_json() {
    auto& show = find_view<CashOutSlideShow>("slideshow");
    const platform::Node* banner = show.node().find("banner");
    return Json{{"shown", banner && banner->active_in_hierarchy()},
                {"running", show.Running()},
                {"slides", show.Slides()},
                {"text", show.LastText()},
                {"nextIn", show.NextIn()}};
}

}  // namespace

// The queries look up their views when they run, not here, so this can be called before any of the
// views is built.
void install_bonus_prizes(platform::AppContext& ctx) {
    ctx.behaviours().add<CashOutChestBtn>("CashOutChestBtn");
    ctx.behaviours().add<ReasureChestMrg>("ReasureChestMrg");
    ctx.behaviours().add<CashOutDiamondView>("CashOutDiamondView");
    ctx.behaviours().add<CashOutDiamondBtn>("CashOutDiamondBtn");
    ctx.behaviours().add<CashOutAwardMarquee>("CashOutAwardMarquee");
    ctx.behaviours().add<CashOutAwardMarqueeBtn>("CashOutAwardMarqueeBtn");
    ctx.behaviours().add<CashOutSlideShow>("CashOutSlideShow");
    ctx.behaviours().add<CashOutRibbon>("CashOutRibbon");
    auto& a = ctx.service<platform::Automation>();
    a.add_query("cashout.marquee", [](const Json&) { return marquee_json(); });
    a.add_query("cashout.marqueeAddTarget", [](const Json& args) {
        auto& view = find_view<CashOutAwardMarquee>("award marquee");
        // Checked before the index, so a marquee that is not initialised gives this error even
        // when the argument is bad too.
        if (!view.IsInit()) throw platform::AutomationError("the award marquee is not initialised (feature closed or mission over)");
        return Json(add_name(view.AddTarget(index_arg(args, AwardMarquee::kTasks - 1))));
    });
    a.add_query("cashout.marqueeWithdraw", [](const Json&) {
        require_open();
        return Json(withdraw_name(find_view<CashOutAwardMarquee>("award marquee").OnClickWithdraw()));
    });
    a.add_query("cashout.slideShow", [](const Json&) { return slide_show_json(); });
    a.add_query("cashout.giftChest", [](const Json&) { return gift_chest_json(); });
    a.add_query("cashout.giftChestPress", [](const Json&) {
        require_open();
        auto& btn = find_view<CashOutChestBtn>("gift chest");
        // The reply comes from the counter: going from 2 to 3 gives true, while a press that opens
        // no claim leaves it at 2 and gives false.
        const int before = btn.ClaimsOpened();
        btn.OnClick();
        return Json(btn.ClaimsOpened() > before);
    });
    a.add_query("cashout.chests", [](const Json&) { return chests_json(); });
    a.add_query("cashout.chestsOpen", [](const Json&) {
        require_open();
        // Posts the message first and reads the state afterwards, within the same query. If the
        // chest pick is not built, the error comes only after the message has gone out.
        CashOutManager::Post(CashOutInfo::ReasureChestsAnim);
        return chests_json();
    });
    a.add_query("cashout.chestPick", [](const Json& args) {
        return Json(find_view<ReasureChestMrg>("chest pick").OnClickChest(index_arg(args, TreasureChestPick::kChests - 1)));
    });
    a.add_query("cashout.chestClose", [](const Json&) { return Json(find_view<ReasureChestMrg>("chest pick").OnClickClose()); });
    a.add_query("cashout.diamond", [](const Json&) { return diamond_json(); });
    a.add_query("cashout.diamondRedeem", [](const Json& args) {
        require_open();
        // Index 0 to kOffers - 1, in the order of the "offers" array of "cashout.diamond".
        return Json(redeem_name(find_view<CashOutDiamondView>("diamond view").OnClickRedeem(index_arg(args, DiamondCards::kOffers - 1))));
    });
    // Without arguments it saves the form as it stands.
    a.add_query("cashout.diamondSave", [](const Json& args) {
        auto& view = find_view<CashOutDiamondView>("diamond view");
        // Optional [e-mail, e-mail again]: typed into the open form's fields first.
        if (args.is_array() && !args.empty()) {
            // Both texts are checked before either field is touched, so a bad call cannot leave
            // the form half filled.
            if (args.size() != 2 || !args[0].is_string() || !args[1].is_string())
                throw platform::AutomationError("arguments: [e-mail, e-mail again] as texts, or none");
            // A missing form or field is skipped without an error, and the save below still runs.
            platform::Node* form = view.node().find("all/form");
            for (int k = 0; k < 2; ++k) {
                platform::Node* f = form ? form->find_descendant(k == 0 ? "field1" : "field2") : nullptr;
                // The first text goes into "field1" and the second into "field2"; a node without
                // an InputField is left alone.
                if (auto* in = f ? f->get<platform::InputField>() : nullptr) in->set_text(args[k].get<std::string>());
            }
        }
        return Json(view.OnClickSave());
    });
    install_iphone_prize(ctx);
}

}  // namespace Velmora::CashOut
