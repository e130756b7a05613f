#include "cashout/bonus_prizes.hpp"

#include <fmt/format.h>

#include "cashout/cash_out_info.hpp"
#include "cashout/cash_out_manager.hpp"
#include "cashout/diamond_view.hpp"
#include "cashout/gift_chest_btn.hpp"
#include "cashout/iphone12_view.hpp"
#include "cashout/treasure_chest_mrg.hpp"
#include "platform/automation/automation.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"

namespace Velmora::CashOut {

namespace {

using Json = platform::Automation::Json;

template <class T>
T& find_view(const char* what) {
    T* v = platform::AppContext::current().tree().find_first<T>();
    if (!v) throw platform::AutomationError(fmt::format("the {} is not built", what));
    return *v;
}

int index_arg(const Json& args, int hi) {
    if (!args.is_array() || args.empty() || !args[0].is_number_integer() || args[0].get<int64_t>() < 0 ||
        args[0].get<int64_t>() > hi)
        throw platform::AutomationError(fmt::format("argument 1 (index) must be an integer from 0 to {}", hi));
    return static_cast<int>(args[0].get<int64_t>());
}

void require_open() {
    if (!CashOutManager::CashOutBool()) throw platform::AutomationError("the cash-out feature is not open");
}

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
                {"currency", prize ? Json(prize->currency) : Json()},
                {"event", prize ? Json(prize->event) : Json()},
                {"claimOpen", m.ClaimOpen()},
                {"claimsOpened", btn.ClaimsOpened()},
                {"claimsCredited", btn.ClaimsCredited()}};
}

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

Json diamond_json() {
    auto& view = find_view<CashOutDiamondView>("diamond view");
    const platform::DateTime now = CashOutDiamondView::Now();
    view.Model().Update(now);  // as the view's second does: a period past its deadline restarts
    Json offers = Json::array();
    for (int i = 0; i < DiamondCards::kOffers; ++i) {
        const auto deadline = DiamondCards::Deadline(i);
        const auto left = DiamondCards::SecondsLeft(i, now);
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
                {"offers", offers}};
}

const char* redeem_name(DiamondRedeem r) {
    switch (r) {
        case DiamondRedeem::NotReached: return "NotReached";
        case DiamondRedeem::FormOpened: return "FormOpened";
        case DiamondRedeem::Redeemed: return "Redeemed";
    }
    return "NotReached";
}

}  // namespace

void install_bonus_prizes(platform::AppContext& ctx) {
    ctx.behaviours().add<CashOutChestBtn>("CashOutChestBtn");
    ctx.behaviours().add<ReasureChestMrg>("ReasureChestMrg");
    ctx.behaviours().add<CashOutDiamondView>("CashOutDiamondView");
    ctx.behaviours().add<CashOutDiamondBtn>("CashOutDiamondBtn");
    auto& a = ctx.service<platform::Automation>();
    a.add_query("cashout.giftChest", [](const Json&) { return gift_chest_json(); });
    a.add_query("cashout.giftChestPress", [](const Json&) {
        require_open();
        auto& btn = find_view<CashOutChestBtn>("gift chest");
        const int before = btn.ClaimsOpened();
        btn.OnClick();
        return Json(btn.ClaimsOpened() > before);
    });
    a.add_query("cashout.chests", [](const Json&) { return chests_json(); });
    a.add_query("cashout.chestsOpen", [](const Json&) {
        require_open();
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
        return Json(redeem_name(find_view<CashOutDiamondView>("diamond view").OnClickRedeem(index_arg(args, DiamondCards::kOffers - 1))));
    });
    a.add_query("cashout.diamondSave", [](const Json&) { return Json(find_view<CashOutDiamondView>("diamond view").OnClickSave()); });
    install_iphone_prize(ctx);
}

}  // namespace Velmora::CashOut
