#pragma once
// The in-game currency layer on its real templates against the reference server on loopback: the
// toolkit, localization, the reward and cash-out layers, the toasts and the currency overlay (the
// manager drives the timer list), optionally with the cash-out manager's canvas and the advert SDK
// object. Shared by the tests of the currency layer and of the reward views over it.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ads/ads.hpp"
#include "cashout/cash_out_manager.hpp"
#include "foundation/localization/language_tool.hpp"
#include "foundation/message_center.hpp"
#include "foundation/message_name.hpp"
#include "foundation/ui_helpers/tips_view.hpp"
#include "foundation/ui_helpers/ui_helpers.hpp"
#include "platform/core/node.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui_query.hpp"
#include "platform/ui/ui_system.hpp"
#include "redeem/rdm_api.hpp"
#include "redeem/redeem_client_fixture.hpp"
#include "rewards/currency.hpp"
#include "rewards/init_cash_out_game.hpp"
#include "rewards/rewards.hpp"
#include "rewards/timestamp_network.hpp"

namespace currency_test {

class CurrencyLayerTest : public redeem_test::RedeemClientTest {
protected:
    // The layers in the game's own order: the toolkit and the toasts first, the advert layer before
    // the cash-out canvas (which holds the rating prompt), the cash-out manager before the currency
    // layer, the overlay last.
    void on_context_created() override {
        for (const auto& [key, value] : settings) ctx().set_setting(key, value);
        RedeemClientTest::on_context_created();
        platform::install_ui(ctx());
        platform::install_ui_automation(ctx());
        Velmora::ToolUtil::InstallUiHelpers(ctx());
        Velmora::ToolUtil::RegisterLocalizationBehaviours(ctx().behaviours());
        ctx().templates().instantiate(std::string_view("TipsCanvas"));
        if (with_ads) Velmora::Ad::install(ctx());  // the SDK object that hands the advert network's answers on
        Velmora::CashOutGame::install(ctx());
        Velmora::CashOut::install(ctx());
        if (with_cash_out_manager) cash_out_canvas = &Velmora::CashOut::create_cash_out_manager(ctx());
        Velmora::CashOutGame::install_currency(ctx());
        Velmora::CashOutGame::create_currency_overlay(ctx());  // the currency manager drives the timer list
    }
    /// Opens the client and turns the features on as the open check does (and, with the cash-out
    /// manager, waits until it has opened the feature too).
    void open_features() {
        ASSERT_EQ(open_client(), RdmNS::RdmStatus::RDM_OPEN);
        Velmora::CashOutGame::InitCashOutGame::Instance().IsInitCashOut();
        if (with_cash_out_manager)
            ASSERT_TRUE(settle_until([] { return Velmora::CashOut::CashOutManager::CashOutBool(); }));
        else
            settle(2);
    }
    /// Opens the client and the cash-out hub as the advert adapter's message does, and waits until
    /// the network clock has the server's time (needs the cash-out manager).
    void open_hub() {
        ASSERT_TRUE(with_cash_out_manager);
        ASSERT_EQ(open_client(), RdmNS::RdmStatus::RDM_OPEN);
        Velmora::ToolUtil::MessageCenter::DispatchMessage(Velmora::ToolUtil::MessageName::OpenCashOutView);
        settle_until([] { return Velmora::CashOutGame::TimestampNetwork::Instance().timestampNetwork() > 0; });
        ASSERT_TRUE(Velmora::CashOut::CashOutManager::CashOutBool());
    }
    /// Frames of `step` seconds until `s` seconds have passed (game and real time).
    void seconds(double s, double step = 1.0) {
        for (int i = 0; i < static_cast<int>(s / step + 1e-6); ++i) frames(1, step);
    }
    static bool shown(const platform::Node* n) { return n && n->active_in_hierarchy(); }
    /// Whether a toast with exactly `text` is on screen.
    static bool toast(const std::string& text) {
        for (platform::Text* t : Velmora::ToolUtil::TipsView::Instance().node().get_all_in_children<platform::Text>(false))
            if (t->text() == text) return true;
        return false;
    }

    std::vector<std::pair<std::string, std::string>> settings;  ///< context settings set before anything is installed
    bool with_ads = false;
    bool with_cash_out_manager = false;
    platform::Node* cash_out_canvas = nullptr;  ///< the cash-out manager's canvas, with `with_cash_out_manager`
};

}  // namespace currency_test
