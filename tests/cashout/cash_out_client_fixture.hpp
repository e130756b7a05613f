#pragma once
// The cash-out layer (its canvas, manager and views) on the real redeem client against the
// reference server on loopback, with the feature open once the client is.

#include <gtest/gtest.h>

#include "cashout/cash_out_manager.hpp"
#include "foundation/localization/language_tool.hpp"
#include "platform/ui/ui_system.hpp"
#include "redeem/redeem_client_fixture.hpp"
#include "rewards/rewards.hpp"

namespace cashout_test {

class CashOutClientTest : public redeem_test::RedeemClientTest {
protected:
    void on_context_created() override {
        RedeemClientTest::on_context_created();
        platform::install_ui(ctx());
        Velmora::ToolUtil::RegisterLocalizationBehaviours(ctx().behaviours());
        Velmora::CashOutGame::install(ctx());
        Velmora::CashOut::install(ctx());
        Velmora::CashOut::create_cash_out_manager(ctx());
    }
    void SetUp() override {
        RedeemClientTest::SetUp();
        ASSERT_EQ(open_client(), RdmNS::RdmStatus::RDM_OPEN);
        settle(2);
        ASSERT_TRUE(Velmora::CashOut::CashOutManager::CashOutBool());
    }
};

}  // namespace cashout_test
