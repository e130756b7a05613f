#include "rewards/currency.hpp"

#include <optional>
#include <vector>

#include "cashout/claim_adverts.hpp"
#include "cashout/claim_query.hpp"
#include "foundation/d_event_dispatcher.hpp"
#include "platform/automation/automation.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/ui/text.hpp"
#include "rewards/dsdk_manager.hpp"
#include "rewards/effect_mgr.hpp"
#include "rewards/init_cash_out_game.hpp"
#include "rewards/packet_view.hpp"
#include "rewards/receive_view.hpp"
#include "rewards/reward_advert.hpp"
#include "rewards/sign_view.hpp"

namespace Velmora::CashOutGame {

using Json = platform::Automation::Json;

namespace {

Json vec(platform::Vec3 v) { return Json::array({v.x, v.y}); }

Json visible(const platform::Node* n) { return n ? Json(n->active_in_hierarchy()) : Json(nullptr); }

// What the openers of the driver's in-game claims heard, in order (a context service).
struct ClaimAnswerLog {
    explicit ClaimAnswerLog(platform::AppContext&) {}
    std::vector<bool> answers;
};
std::vector<bool>& ClaimAnswers() { return platform::AppContext::current().service<ClaimAnswerLog>().answers; }

void install_queries(platform::AppContext& ctx) {
    auto& automation = ctx.service<platform::Automation>();
    automation.add_query("rewards.currency", [](const Json&) -> Json {
        DSDKManager* m = DSDKManager::instance();
        const auto& s = CurrencyState();
        Json out{{"manager", m != nullptr}, {"initCashOut", s.IsInitCashOutBool}, {"newGuide", s.isNewGuide},
                 {"adTarget", s.ADTarget}, {"exchangeEvent", s.ExchangeEventName}};
        if (!m) return out;
        ChangeBtnValue* texts = ChangeBtnValue::Find();
        out["diamond"] = m->GetCash(Diamond_Currency);
        out["gold"] = m->GetCash(Gold_Currency);
        out["diamondText"] = texts && texts->DiamondText() ? Json(texts->DiamondText()->text()) : Json(nullptr);
        out["goldText"] = texts && texts->GoldText() ? Json(texts->GoldText()->text()) : Json(nullptr);
        out["packetBtn"] = visible(m->GetPacketBtn());
        out["rainBtn"] = visible(m->GetRedpackRainBtn());
        out["packetBtnParent"] = m->GetPacketBtn() && m->GetPacketBtn()->parent() ? Json(m->GetPacketBtn()->parent()->path()) : Json(nullptr);
        out["freePacketCount"] = m->FreePacketCount();
        out["packetView"] = visible(m->PacketViewNode());
        out["receiveView"] = visible(m->ReceiveViewNode());
        return out;
    });
    automation.add_query("rewards.effects", [](const Json&) -> Json {
        Json notes = Json::array();
        std::vector<CurrencyFly*> flies;
        if (platform::Node* canvas = InitCashOutGame::Instance().EffectCanvasObj()) flies = canvas->get_all_in_children<CurrencyFly>(true);
        for (CurrencyFly* f : flies)
            notes.push_back({{"path", f->node().path()}, {"cash", dynamic_cast<CurrencyFlyCash*>(f) != nullptr},
                             {"flying", f->Flying()}, {"waitingAdvert", f->WaitingAdvert()},
                             {"position", vec(f->node().local_position())}, {"start", vec(f->StartPos())},
                             {"speed", f->Speed()}, {"tilt", f->RotateZ()}, {"visible", f->node().active_in_hierarchy()}});
        EffectMgr* fx = EffectMgr::instance();
        size_t coins = 0;
        if (fx)
            for (size_t i = 0; i < fx->node().child_count(); ++i)
                if (platform::Node* c = fx->node().child(i); c && c->name() != "mask" && c->active_self()) coins += c->child_count();
        return Json{{"notes", notes}, {"burstPieces", fx ? fx->PieceCount() : 0}, {"mask", fx && fx->MaskShown()},
                    {"flyingCoins", coins}, {"advertPlaying", RewardedAdvertPlaying()}};
    });
    // The red packet view as the currency manager opens, hides and counts it (its state: packet.state).
    automation.add_query("packet.show", [](const Json&) -> Json {
        DSDKManager* m = DSDKManager::instance();
        if (!m) return false;
        m->ShowPacketView();
        return visible(m->PacketViewNode()) == Json(true);
    });
    automation.add_query("packet.hide", [](const Json&) -> Json {
        if (DSDKManager* m = DSDKManager::instance()) m->HidePacketView();
        return Json();
    });
    automation.add_query("packet.addAdTimes", [](const Json&) -> Json {
        DSDKManager* m = DSDKManager::instance();
        if (!m) return false;
        m->AddAdTimes();
        return m->PacketViewNode() != nullptr;
    });
    // The in-game claim view: its state, and opening it as a reward feature does (the answers each
    // opener heard are kept in order).
    automation.add_query("claim.game", [](const Json&) -> Json {
        DSDKManager* m = DSDKManager::instance();
        platform::Node* n = m ? m->ReceiveViewNode() : nullptr;
        ReceiveView* view = n ? n->get<ReceiveView>() : nullptr;
        Json answers = Json::array();
        for (bool a : ClaimAnswers()) answers.push_back(a);
        if (!view) return Json{{"built", false}, {"showing", false}, {"answers", answers}};
        Json out{{"built", true},
                 {"path", view->node().path()},
                 {"showing", view->node().active_in_hierarchy()},
                 {"pending", view->Pending()},
                 {"currency", view->Currency()},
                 {"event", view->EventName()},
                 {"moneyText", view->MoneyText()},
                 {"answers", answers}};
        Velmora::CashOut::AddClaimSessionFields(view->Session(), out);
        return out;
    });
    automation.add_query("claim.gameOpen", [](const Json& args) -> Json {
        if (args.size() < 2 || !args[0].is_string() || !args[1].is_string())
            throw platform::AutomationError("claim.gameOpen expects a currency name and an event name");
        const std::string currency = args[0].get<std::string>();
        std::optional<CurrencyName> c;
        for (int i = 0; i < kCurrencyNameCount; ++i)
            if (CurrencyNameText(static_cast<CurrencyName>(i)) == currency) c = static_cast<CurrencyName>(i);
        if (!c) throw platform::AutomationError("claim.gameOpen: no currency named '" + currency + "'");
        const auto e = EventNameFromText(args[1].get<std::string>());
        if (!e) throw platform::AutomationError("claim.gameOpen: no event named '" + args[1].get<std::string>() + "'");
        const bool ignoreForms = args.size() > 2 && args[2].is_boolean() && args[2].get<bool>();
        DSDKManager* m = DSDKManager::instance();
        if (!m) return false;
        return m->ShowReceiveView(*c, *e, [](bool collected) { ClaimAnswers().push_back(collected); }, ignoreForms);
    });
    automation.add_query("rewards.dispatch", [](const Json& args) -> Json {
        if (args.empty() || !args[0].is_string()) throw platform::AutomationError("rewards.dispatch expects an event name");
        const std::string name = args[0].get<std::string>();
        for (int i = 0; i < Velmora::ToolUtil::kEventEnumCount; ++i) {
            auto e = static_cast<Velmora::ToolUtil::EventEnum>(i);
            if (Velmora::ToolUtil::EventEnumName(e) == name) {
                Velmora::ToolUtil::DEventDispatcher::Global().DispatchEvent(e);
                return Json();
            }
        }
        throw platform::AutomationError("rewards.dispatch: no event named '" + name + "'");
    });
}

}  // namespace

void install_currency(platform::AppContext& ctx) {
    auto& b = ctx.behaviours();
    b.add<DSDKManager>("DSDKManager");
    b.add<ChangeBtnValue>("ChangeBtnValue");
    b.add<VelmoraTipsCanvas>("VelmoraTipsCanvas");
    b.add<EffectMgr>("EffectMgr");
    b.add<CurrencyFly>("CurrencyFly");
    b.add<CurrencyFlyCash>("CurrencyFlyCash");
    b.add<CurrencyLight>("CurrencyLight");
    b.add<ReceiveView>("ReceiveView");
    PacketView::SetOps(DSDKManager::MakePacketOps());
    // Every completed rewarded advert, the advert facade's and the effects' alike, counts for the gift orders.
    ctx.service<Velmora::CashOut::RewardedAdvertCredits>().gift_orders = [] {
        if (DSDKManager* m = DSDKManager::instance()) m->AddAdTimes();
    };
    install_queries(ctx);
    install_sign(ctx);
}

void create_currency_overlay(platform::AppContext& ctx) {
    InitCashOutGame::Instance().IsCashOutView();
    create_cash_sign_view(ctx);
}

}  // namespace Velmora::CashOutGame
