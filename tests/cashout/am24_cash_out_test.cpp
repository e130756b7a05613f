// The 24-hour cash-out against the real redeem client and the reference server on loopback, on its
// real template: the day of waiting, the cash-out (one request whatever is pressed again), the
// 30-advert task failing and succeeding, the day the view is still shown, adverts outside a task,
// stored times that cannot be read, and the view's pages. Time moves on the device's local clock.

#include "cashout/am24_cash_out.hpp"

#include <gtest/gtest.h>

#include "cashout/am24_cash_out_view.hpp"
#include "cashout/cash_out_info.hpp"
#include "cashout/cash_out_instance.hpp"
#include "cashout/cash_out_manager.hpp"
#include "cashout/offer_flow.hpp"
#include "foundation/localization/language_tool.hpp"
#include "foundation/message_center.hpp"
#include "foundation/player_prefs.hpp"
#include "platform/core/node.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui_system.hpp"
#include "redeem/redeem_client_fixture.hpp"
#include "rewards/online_often.hpp"
#include "rewards/rewards.hpp"

namespace Velmora::CashOut {
namespace {

using Velmora::ToolUtil::MessageCenter;
using Velmora::ToolUtil::PlayerPrefs;
using M = AM24HoursCashOut;

platform::DateTime local(int y, int mo, int d, int h, int mi, int s) {
    return platform::DateTime::from_civil(y, mo, d, h, mi, s, 0, platform::DateTimeKind::Local);
}

class AM24 : public redeem_test::RedeemClientTest {
protected:
    void on_context_created() override {
        RedeemClientTest::on_context_created();
        platform::install_ui(ctx());
        Velmora::ToolUtil::RegisterLocalizationBehaviours(ctx().behaviours());
        Velmora::CashOutGame::install(ctx());
        install(ctx());
        canvas = &create_cash_out_manager(ctx());
    }
    void SetUp() override {
        RedeemClientTest::SetUp();
        ASSERT_EQ(open_client(), RdmNS::RdmStatus::RDM_OPEN);
        settle(2);
        ASSERT_TRUE(CashOutManager::CashOutBool());
        at(local(2026, 3, 14, 12, 0, 0));
    }
    void at(const platform::DateTime& t) { ASSERT_TRUE(ctx().clock().set_local(t)); }
    void pass(double seconds) { ASSERT_TRUE(ctx().clock().shift(seconds)); }
    M& model() { return M::Current(); }
    void give(double value) { RdmNS::RdmApi::AddCashWithType(RdmNS::CoinRuleType::Fixed, "Amazon", value); }
    void bind() { ASSERT_EQ(OfferFlow::BindAccount("Amazon", "player@example.com", "player@example.com"), AccountCheck::Ok); }
    void adverts(int n) {
        for (int k = 0; k < n; ++k) CashOutInstance::Instance().AddAdCount(1);
    }
    size_t orders() { return server->orders().count(); }
    // Shown as the hub's Amazon button or the open check shows it.
    void show() {
        if (!PlayerPrefs::HasKey(M::kActivityBeginKey)) PlayerPrefs::SetInt(M::kActivityBeginKey, 1);
        MessageCenter::DispatchMessage(CashOutInfo::OpenAM24HoursView);
        frames(1);
    }
    platform::Node& view() { return *canvas->find("AM24HoursView"); }
    CurrencyAM24HoursCashOut& behaviour() { return *view().get<CurrencyAM24HoursCashOut>(); }
    bool shown(const char* path) {
        platform::Node* n = view().find(path);
        return n && n->active_in_hierarchy();
    }
    std::string text(const char* path) { return view().find(path)->get<platform::Text>()->text(); }
    // Created a day ago, cash-out page open, $8.5 and a bound account.
    void ready() {
        show();
        pass(86400);
        give(8.5);
        bind();
        ASSERT_EQ(model().Page(), AM24Page::Ready);
    }
    void cash_out() {
        ASSERT_EQ(model().CashOut(), AM24CashOut::Sent);
        settle(3);
    }

    platform::Node* canvas = nullptr;
};

TEST(AM24Time, StoredFormIsUnpaddedSixFieldsAndAnythingElseIsUnreadable) {
    EXPECT_EQ(M::FormatTime(local(2024, 3, 5, 9, 7, 0)), "2024-3-5-9-7-0");
    EXPECT_EQ(M::ParseTime("2024-3-5-9-7-0"), local(2024, 3, 5, 9, 7, 0));
    EXPECT_EQ(M::ParseTime("2024-03-05-09-07-00"), local(2024, 3, 5, 9, 7, 0));
    for (const char* bad : {"", "2024-3-5-9-7", "2024-3-5-9-7-0-1", "2024-13-5-9-7-0", "2023-2-29-0-0-0",
                            "2024-3-5-24-0-0", "2024--5-9-7-0", "2024-3-5-9-7-0 ", "-2024-3-5-9-7", "2024-3-5 9:07:00",
                            "2024-+3-5-9-7-0", "99999-1-1-0-0-0", "0-1-1-0-0-0"})
        EXPECT_FALSE(M::ParseTime(bad).has_value()) << bad;
}

TEST(AM24Time, CountdownTextIsTwoDigitHoursMinutesSeconds) {
    EXPECT_EQ(M::Clock(86399), "23:59:59");
    EXPECT_EQ(M::Clock(3725), "01:02:05");
    EXPECT_EQ(M::Clock(0), "00:00:00");
    EXPECT_EQ(M::Clock(-5), "00:00:00");
    EXPECT_EQ(M::Clock(86400), "24:00:00");  // a moved-back device clock shows the whole wait
}

TEST_F(AM24, FirstShowAtNoonCountsDownADayThenOpensTheCashOutPage) {
    EXPECT_EQ(model().Page(), AM24Page::None);
    show();
    ASSERT_TRUE(view().active_self());
    EXPECT_EQ(PlayerPrefs::GetString(M::kActivityOpeningTime), "2026-3-15-12-0-0");
    at(local(2026, 3, 14, 12, 0, 1));
    EXPECT_EQ(model().ActivityLeft(), 86399);
    behaviour().Refresh();
    EXPECT_EQ(text("all/CountDownView/BalanceTimeText"), "23:59:59");
    EXPECT_TRUE(shown("all/CountDownView"));
    EXPECT_FALSE(shown("all/CashOutView"));
    // A second show (a restart shows it again) keeps the first opening time.
    view().set_active(false);
    show();
    EXPECT_EQ(PlayerPrefs::GetString(M::kActivityOpeningTime), "2026-3-15-12-0-0");
    at(local(2026, 3, 15, 11, 59, 59));
    EXPECT_EQ(model().Page(), AM24Page::Waiting);
    at(local(2026, 3, 15, 12, 0, 0));
    frames(61);
    EXPECT_EQ(model().Page(), AM24Page::Ready);
    EXPECT_FALSE(shown("all/CountDownView"));
    EXPECT_TRUE(shown("all/CashOutView/cashoutInfo"));
    EXPECT_FALSE(shown("all/CashOutView/ADTask"));
}

TEST_F(AM24, TwentyNineAdvertsFailAtTheDeadlineAndTheCashOutIsOfferedAgain) {
    ready();
    const std::string opening = PlayerPrefs::GetString(M::kActivityOpeningTime);
    cash_out();
    EXPECT_EQ(orders(), 1u);
    EXPECT_EQ(model().Page(), AM24Page::Task);
    EXPECT_FLOAT_EQ(*M::SpentAmount(), 8.5f);
    const platform::DateTime deadline = *M::ParseTime(PlayerPrefs::GetString(M::kOpenTaskTimeKey));
    EXPECT_EQ(deadline, local(2026, 3, 16, 12, 0, 0));  // the cash-out moment a day on, to the second
    EXPECT_EQ(model().TaskLeft(), 86399);              // the frames since took their part of a second
    adverts(29);
    EXPECT_EQ(M::Adverts(), 29);
    frames(61);
    EXPECT_TRUE(shown("all/CashOutView/ADTask"));
    EXPECT_NE(text("all/CashOutView/ADTask/TargetText").find("(29/30)"), std::string::npos);
    EXPECT_EQ(text("all/CashOutView/AMBalanceText_CO"), "$8.50");  // the amount cashed out stays
    at(deadline.add_seconds(-1));
    EXPECT_EQ(model().Page(), AM24Page::Task);
    at(deadline);
    frames(61);
    EXPECT_EQ(model().Page(), AM24Page::Ready);
    for (const char* key : {M::kSpendAMSumKey, M::kLookADConstKey, M::kOpenTaskTimeKey})
        EXPECT_FALSE(PlayerPrefs::HasKey(key)) << key;
    EXPECT_EQ(PlayerPrefs::GetString(M::kActivityOpeningTime), opening);
    EXPECT_FALSE(M::Succeeded());
    EXPECT_TRUE(shown("all/CashOutView/cashoutInfo"));
    EXPECT_FALSE(shown("all/CashOutView/ADTask"));
}

TEST_F(AM24, ThirtyAdvertsSucceedTheNextDaySwitchesTheActivityOffAndAfterTwoMinutesMoreItHides) {
    ready();
    cash_out();
    adverts(30);
    EXPECT_TRUE(M::Succeeded());
    EXPECT_EQ(model().Page(), AM24Page::Succeeded);
    frames(61);
    EXPECT_TRUE(shown("all/CashOutView/processing"));
    EXPECT_FALSE(shown("all/CashOutView/ADTask"));
    const std::string whetherShow = PlayerPrefs::GetString(M::kWhetherShowKey);
    adverts(3);  // nothing more is counted, nothing restamped
    EXPECT_EQ(M::Adverts(), 30);
    EXPECT_EQ(PlayerPrefs::GetString(M::kWhetherShowKey), whetherShow);
    pass(2 * 86400);  // the task deadline no longer matters
    EXPECT_EQ(model().Page(), AM24Page::Succeeded);
    pass(-2 * 86400);

    // A show during the following day stays and switches the activity off.
    view().set_active(false);
    pass(86400 - 60);
    show();
    EXPECT_TRUE(view().active_self());
    EXPECT_EQ(PlayerPrefs::GetInt(M::kActivityBeginKey, -1), 0);
    // Off: the manager no longer shows it.
    view().set_active(false);
    show();
    EXPECT_FALSE(view().active_self());
    // Shown by anything else within the grace: it stays; after a day and 2 minutes it hides at once.
    const platform::DateTime end = *M::ParseTime(PlayerPrefs::GetString(M::kWhetherShowKey));
    at(end.add_seconds(119));
    view().set_active(true);
    frames(1);
    EXPECT_TRUE(view().active_self());
    view().set_active(false);
    at(end.add_seconds(121));
    view().set_active(true);
    frames(1);
    EXPECT_FALSE(view().active_self());
}

// A player who never opened the view during the success day: the first show after it hides at
// once and switches the activity off, so the hub's Amazon button opens the Amazon page.
TEST_F(AM24, AFirstShowOnlyAfterTheSuccessDayHidesAndSwitchesTheActivityOff) {
    ready();
    cash_out();
    adverts(30);
    view().set_active(false);
    pass(86400 + 121);
    PlayerPrefs::SetInt(M::kActivityBeginKey, 2);
    canvas->find("CashOutView")->find("amazonBtn")->get<platform::Button>()->click();
    frames(1);
    EXPECT_FALSE(view().active_self());
    EXPECT_EQ(PlayerPrefs::GetInt(M::kActivityBeginKey, -1), 0);
    canvas->find("CashOutView")->find("amazonBtn")->get<platform::Button>()->click();
    EXPECT_TRUE(canvas->find("AmazonView")->active_self());
}

TEST_F(AM24, AdvertsOutsideATaskChangeNothing) {
    const auto keys = [] {
        std::vector<bool> v;
        for (const char* k : {M::kLookADConstKey, M::kCashOutSucceedKey, M::kWhetherShowKey, M::kSpendAMSumKey})
            v.push_back(PlayerPrefs::HasKey(k));
        return v;
    };
    const std::vector<bool> none(4, false);
    adverts(40);  // never shown
    EXPECT_EQ(keys(), none);
    ready();
    adverts(40);  // ready, no cash-out yet
    EXPECT_EQ(keys(), none);
    // A deadline that passed while the view was closed ends the task before a late advert counts.
    cash_out();
    view().set_active(false);
    adverts(10);
    pass(86401);
    adverts(25);
    EXPECT_EQ(keys(), none);
    EXPECT_EQ(model().Page(), AM24Page::Ready);
}

TEST_F(AM24, ADoubleTapAndARestartSendOneRequestAndDeductOnce) {
    ready();
    EXPECT_EQ(model().CashOut(), AM24CashOut::Sent);
    EXPECT_TRUE(M::RequestOpen());
    EXPECT_EQ(behaviour().OnClickCashOut(), AM24CashOut::AlreadySent);  // before the answer
    settle(3);
    EXPECT_FALSE(M::RequestOpen());
    EXPECT_EQ(model().CashOut(), AM24CashOut::AlreadySent);
    EXPECT_EQ(orders(), 1u);
    EXPECT_DOUBLE_EQ(RdmNS::RdmApi::GetCash("Amazon"), 0.0);
    adverts(12);
    const platform::DateTime now = M::Now();
    restart();
    ASSERT_EQ(open_client(), RdmNS::RdmStatus::RDM_OPEN);
    settle(2);
    at(now);
    EXPECT_EQ(model().Page(), AM24Page::Task);
    EXPECT_EQ(M::Adverts(), 12);
    EXPECT_EQ(model().CashOut(), AM24CashOut::AlreadySent);
    settle(2);
    EXPECT_EQ(orders(), 1u);
}

// Killed after the request was stored and before it left: the next run sends nothing, says so in
// its log, and the balance, never deducted, is all still there.
TEST_F(AM24, AKillBetweenStoringAndSendingNeverSendsASecondRequest) {
    ready();
    PlayerPrefs::SetFloat(M::kSpendAMSumKey, 8.5f);
    PlayerPrefs::SetInt(M::kLookADConstKey, 0);
    PlayerPrefs::SetString(M::kOpenTaskTimeKey, M::FormatTime(M::Now().add_days(1)));
    PlayerPrefs::SetInt(M::kRequestOpenKey, 1);
    PlayerPrefs::Save();
    const platform::DateTime now = M::Now();
    restart(false);
    ASSERT_EQ(open_client(), RdmNS::RdmStatus::RDM_OPEN);
    settle(2);
    at(now);
    EXPECT_EQ(log_count("got no answer (the run ended first); it is not sent again"), 1u);
    EXPECT_EQ(model().Page(), AM24Page::Task);
    EXPECT_EQ(model().CashOut(), AM24CashOut::AlreadySent);
    settle(2);
    EXPECT_EQ(orders(), 0u);
    EXPECT_DOUBLE_EQ(RdmNS::RdmApi::GetCash("Amazon"), 8.5);
}

TEST_F(AM24, ACashOutIsRefusedWithATipBeforeTheDayWithoutAccountOrBalance) {
    show();
    give(5);
    bind();
    EXPECT_EQ(model().CashOut(), AM24CashOut::NotYet);
    pass(86400);
    PlayerPrefs::DeleteKey("AmazonCashOutEMail1");
    PlayerPrefs::DeleteKey("AmazonCashOutEMail2");
    frames(1);
    EXPECT_EQ(behaviour().OnClickCashOut(), AM24CashOut::NoAccount);
    EXPECT_TRUE(has_line("<Velmora> AM24HoursCashOut tip: Please bind your account first"));
    EXPECT_TRUE(shown("loginPanel"));  // the account entry opens
    bind();
    RdmNS::RdmApi::AddCashWithType(RdmNS::CoinRuleType::Fixed, "Amazon", -5);
    if (RdmNS::RdmApi::GetCash("Amazon") > 0) GTEST_SKIP() << "the client does not take a negative amount";
    EXPECT_EQ(model().CashOut(), AM24CashOut::NoBalance);
    settle(2);
    EXPECT_EQ(orders(), 0u);
    EXPECT_FALSE(PlayerPrefs::HasKey(M::kSpendAMSumKey));
    EXPECT_EQ(model().Page(), AM24Page::Ready);
}

TEST_F(AM24, AnUnreadableStoredTimeIsLoggedAndReplacedKeepingWhatWasEarned) {
    ready();
    cash_out();
    adverts(12);
    PlayerPrefs::SetString(M::kOpenTaskTimeKey, "2026-3-15 12:00");
    EXPECT_EQ(model().Page(), AM24Page::Task);
    EXPECT_EQ(log_count("is unreadable; it is replaced by"), 1u);
    EXPECT_EQ(model().TaskLeft(), 86399);  // the day starts again from now (less the ms dropped)
    EXPECT_EQ(M::Adverts(), 12);
    EXPECT_FLOAT_EQ(*M::SpentAmount(), 8.5f);
    PlayerPrefs::SetString(M::kActivityOpeningTime, "garbage");
    EXPECT_EQ(model().Page(), AM24Page::Task);  // no second day of waiting
    EXPECT_EQ(model().ActivityLeft(), 0);
    EXPECT_EQ(M::Adverts(), 12);
    adverts(18);
    PlayerPrefs::SetString(M::kWhetherShowKey, "x");
    EXPECT_EQ(model().OnShown(), AM24Show::StayLastDay);
    EXPECT_TRUE(M::Succeeded());
    EXPECT_EQ(log_count("is unreadable; it is replaced by"), 3u);
}

TEST_F(AM24, TheFillButtonShowsRebindOnceAnAmazonAccountIsBoundAndCloseFliesToTheHub) {
    show();
    pass(86400);
    frames(61);
    EXPECT_EQ(behaviour().FillImage(), "24hActivity/Fill");
    behaviour().OnClickFill();
    ASSERT_TRUE(shown("loginPanel"));
    bind();
    frames(61);
    EXPECT_EQ(behaviour().FillImage(), "24hActivity/REBIND");
    platform::Node& body = *view().find("all");
    const platform::Vec3 home = body.local_position();
    behaviour().OnClickClose();
    behaviour().OnClickClose();  // a second tap while it flies changes nothing
    frames(25);  // the in-back ease swells first, then shrinks
    EXPECT_TRUE(view().active_self());
    EXPECT_LT(body.local_scale().x, 1.0f);
    frames(10);
    EXPECT_FALSE(view().active_self());
    EXPECT_EQ(body.local_position().x, home.x);
    EXPECT_EQ(body.local_position().y, home.y);
    // The hub's Amazon button bounces and comes back to its own size.
    platform::Node& target = *canvas->find("CashOutView/amazonBtn");
    const float size = 1.0f;
    frames(5);
    EXPECT_GT(target.local_scale().x, size);
    frames(36);
    EXPECT_FLOAT_EQ(target.local_scale().x, size);
}

}  // namespace
}  // namespace Velmora::CashOut
