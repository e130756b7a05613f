// The withdrawal offers' state machine against the real redeem client and the reference server on
// loopback: taps, review requests (once), the 12-hour advert window, the order request, the pending
// period with its speed-ups, the 30-day delivery, the all-balance offer and account entry. The
// offers' clock is a settable network time so that days pass without running them frame by frame;
// one case keeps the real network clock unknown.

#include "cashout/offer_flow.hpp"

#include <gtest/gtest.h>

#include "cashout/cash_out_instance.hpp"
#include "cashout/cash_out_manager.hpp"
#include "cashout/new_currency_type_view.hpp"
#include "cashout/timeleft_view.hpp"
#include "cashout/currency_stage_views.hpp"
#include "cashout/currency_view.hpp"
#include "cashout/currency_type_view.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/input_field.hpp"
#include "platform/ui/text.hpp"
#include "foundation/localization/language_tool.hpp"
#include "foundation/player_prefs.hpp"
#include "platform/core/node.hpp"
#include "platform/ui/ui_system.hpp"
#include "redeem/rdm_store.hpp"
#include "cash_out_client_fixture.hpp"
#include "redeem/redeem_client_fixture.hpp"
#include "rewards/online_often.hpp"
#include "rewards/rewards.hpp"

namespace Velmora::CashOut {
namespace {

using Velmora::ToolUtil::PlayerPrefs;

class Offers : public cashout_test::CashOutClientTest {
protected:
    void SetUp() override {
        CashOutClientTest::SetUp();
        if (HasFatalFailure()) return;
        flow().SetClock([this]() -> std::optional<int64_t> {
            if (now <= 0) return std::nullopt;
            return now;
        });
        sent.clear();
    }
    OfferFlow& flow() { return OfferFlow::Current(); }
    void give(const std::string& currency, double value) {
        RdmNS::RdmApi::AddCashWithType(RdmNS::CoinRuleType::Fixed, currency, value);
    }
    void bind(const std::string& currency) {
        ASSERT_EQ(OfferFlow::BindAccount(currency, "player@example.com", "player@example.com"), AccountCheck::Ok);
    }
    // Rewarded adverts as the advert facade reports them.
    void adverts(int n) {
        for (int k = 0; k < n; ++k) CashOutInstance::Instance().AddAdCount(1);
    }
    size_t orders() { return server->orders().count(); }
    // The PayPal $10 offer with its 20-advert window, started.
    void start_paypal10() {
        give("PayPal", 12);
        bind("PayPal");
        ASSERT_EQ(flow().Tap("PayPal", 0), OfferTap::Running);
        settle(2);
    }

    int64_t now = redeem_test::test_start_ms() / 1000;
    std::vector<std::string> sent;
};

TEST_F(Offers, ATapBelowTheValueShowsTheTipAndStoresNothing) {
    give("PayPal", 9.99);
    bind("PayPal");
    EXPECT_EQ(flow().Tap("PayPal", 0), OfferTap::NotEnough);
    EXPECT_EQ(OfferFlow::CashOut("PayPal", 0), 0);
    EXPECT_EQ(OfferFlow::Marker("PayPal", 0), "");
    EXPECT_EQ(flow().ReviewsSent(), 0);
    EXPECT_TRUE(has_line("<Velmora> OfferFlow tip: Have not reach the goal yet."));
}

TEST_F(Offers, AnUnboundAccountOpensTheAccountEntryInsteadOfSending) {
    give("PayPal", 12);
    EXPECT_EQ(flow().Tap("PayPal", 0), OfferTap::NeedAccount);
    EXPECT_EQ(flow().ReviewsSent(), 0);
    EXPECT_EQ(OfferFlow::CashOut("PayPal", 0), 0);
}

// A second tap, a double tap before the answer, and a "restart" (a fresh flow reading the same
// store) between the tap and the answer: one order, one deduction.
TEST_F(Offers, OneReviewRequestAndOneDeductionWhateverIsTappedAgain) {
    give("PayPal", 12);
    bind("PayPal");
    EXPECT_EQ(flow().Tap("PayPal", 0), OfferTap::Running);
    // The in-flight marker is stored before the request leaves.
    EXPECT_EQ(PlayerPrefs::GetInt("CashOutPayPal0"), 2);
    EXPECT_EQ(flow().Tap("PayPal", 0), OfferTap::Running);  // double tap, no answer yet
    OfferFlow after_restart(ctx());
    after_restart.SetClock([this]() -> std::optional<int64_t> { return now; });
    EXPECT_EQ(after_restart.Tap("PayPal", 0), OfferTap::Running);
    EXPECT_EQ(after_restart.ReviewsSent(), 0);
    settle(3);
    EXPECT_EQ(flow().Tap("PayPal", 0), OfferTap::Running);
    settle(3);
    EXPECT_EQ(flow().ReviewsSent(), 1);
    EXPECT_EQ(orders(), 1u);
    EXPECT_DOUBLE_EQ(RdmNS::RdmApi::GetCash("PayPal"), 2.0);
    EXPECT_TRUE(OfferFlow::IsDateMarker(OfferFlow::Marker("PayPal", 0)));
    EXPECT_EQ(flow().WindowLeft("PayPal", 0), 12 * 3600);
}

TEST_F(Offers, TheWindowTargetMovesTheOfferToTheOrderRequestWhichCompletesAtEighty) {
    start_paypal10();
    ASSERT_EQ(OfferFlow::WindowTarget("PayPal", 0), 20);
    adverts(19);
    EXPECT_EQ(OfferFlow::WindowCount("PayPal", 0), 19);
    EXPECT_TRUE(OfferFlow::IsDateMarker(OfferFlow::Marker("PayPal", 0)));
    adverts(1);
    EXPECT_EQ(OfferFlow::Marker("PayPal", 0), "10");
    EXPECT_EQ(OfferFlow::OrderCount("PayPal", 0), 0);
    EXPECT_EQ(flow().OrderLeft("PayPal", 0), 3 * 86400);
    EXPECT_EQ(flow().Tap("PayPal", 0), OfferTap::OrderRequest);
    adverts(79);
    EXPECT_EQ(OfferFlow::OrderCount("PayPal", 0), 79);
    EXPECT_EQ(OfferFlow::Marker("PayPal", 0), "10");
    adverts(1);  // the 80th: "9", then the same advert's path completes it
    EXPECT_EQ(OfferFlow::Marker("PayPal", 0), "1");
    EXPECT_EQ(OfferFlow::CashOut("PayPal", 0), 1);
    EXPECT_EQ(PlayerPrefs::GetInt("CashOuTActivityBeginKey"), 1);
    // With IsCountDown the pending period starts: seven days that adverts shorten by 5 minutes.
    // (the completing advert already took its 5 minutes off the fresh period)
    ASSERT_EQ(OfferFlow::PendingLeft("PayPal", 0), OfferFlow::kPendingSeconds - 300);
    adverts(2);
    EXPECT_EQ(OfferFlow::PendingLeft("PayPal", 0), OfferFlow::kPendingSeconds - 900);
    EXPECT_EQ(orders(), 1u);
}

// Edge cases of the window and the order request, each from a started offer.
TEST_F(Offers, WindowAndOrderRequestDeadlines) {
    start_paypal10();
    const int64_t opened = now;
    now = opened + 1;
    EXPECT_EQ(flow().WindowLeft("PayPal", 0), 12 * 3600 - 1);
    now = opened + 12 * 3600;  // the last second still counts
    adverts(1);
    EXPECT_TRUE(OfferFlow::IsDateMarker(OfferFlow::Marker("PayPal", 0)));
    now = opened + 12 * 3600 + 1;
    adverts(1);  // the window is over: idle again
    EXPECT_EQ(OfferFlow::Marker("PayPal", 0), "");
    EXPECT_EQ(OfferFlow::CashOut("PayPal", 0), 0);
    // The next tap sends a new review request and opens a new window (balance 2 is short now; the
    // server would take the same balance again within its retry window for a retry of the first).
    give("PayPal", 11);
    EXPECT_EQ(flow().Tap("PayPal", 0), OfferTap::Running);
    settle(3);
    EXPECT_EQ(orders(), 2u);
    adverts(20);
    ASSERT_EQ(OfferFlow::Marker("PayPal", 0), "10");
    const int64_t order = now;
    adverts(79);
    now = order + 3 * 86400 - 1;  // one second before the deadline: the 80th counts
    adverts(1);
    EXPECT_EQ(OfferFlow::Marker("PayPal", 0), "1");
}

TEST_F(Offers, AnOrderRequestPastItsThreeDaysResetsTheOffer) {
    start_paypal10();
    adverts(20);
    ASSERT_EQ(OfferFlow::Marker("PayPal", 0), "10");
    adverts(79);
    now += 3 * 86400;
    adverts(1);  // counted too late: silently idle
    EXPECT_EQ(OfferFlow::Marker("PayPal", 0), "");
    EXPECT_EQ(OfferFlow::CashOut("PayPal", 0), 0);
    EXPECT_FALSE(PlayerPrefs::HasKey("CurrencyOrderRequestTimePayPal0"));
    EXPECT_FALSE(PlayerPrefs::HasKey("CurrencyOrderRequestAdCountPayPal0"));
}

// Without network time nothing opens or expires, however far the device clock moves.
TEST_F(Offers, WithoutNetworkTimeNoWindowOpensAndNothingExpires) {
    start_paypal10();
    const std::string marker = OfferFlow::Marker("PayPal", 0);
    now = 0;  // the network clock lost (unknown)
    ctx().clock().shift(13 * 3600.0);  // the device clock jumps; no frame-by-frame 13 hours
    frames(2);
    adverts(1);
    EXPECT_EQ(OfferFlow::Marker("PayPal", 0), marker);
    EXPECT_EQ(OfferFlow::CashOut("PayPal", 0), 2);
    EXPECT_FALSE(flow().WindowLeft("PayPal", 0));
    give("Amazon", 6);
    bind("Amazon");
    EXPECT_EQ(flow().Tap("Amazon", 0), OfferTap::Running);
    EXPECT_EQ(OfferFlow::Marker("Amazon", 0), "");  // sent, but no window without the clock
}

TEST_F(Offers, ListSizesAndThirtyDayDeliveryWithoutCountDown) {
    EXPECT_EQ(flow().BuildList("BTC"), (std::vector<int>{0, 1}));
    EXPECT_EQ(flow().BuildList("Amazon"), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(flow().BuildList("PayPal"), (std::vector<int>{0, 1, 2, 3}));  // 8 configured
    CashOutInstance::Instance().IsCountDown = false;
    start_paypal10();
    adverts(20);
    adverts(80);
    ASSERT_EQ(OfferFlow::Marker("PayPal", 0), "1");
    EXPECT_FALSE(OfferFlow::PendingLeft("PayPal", 0));
    const int64_t done = now;
    now = done + 30 * 86400;
    EXPECT_EQ(flow().BuildList("PayPal"), (std::vector<int>{0, 1, 2, 3}));
    now = done + 30 * 86400 + 1;
    EXPECT_EQ(flow().BuildList("PayPal"), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(OfferFlow::Marker("PayPal", 0), "2");
}

TEST_F(Offers, TheAllBalanceOfferIsMadeOnceAfterTheWaitingDay) {
    auto* gate = ctx().tree().find_first<TimeleftView>();
    ASSERT_TRUE(gate);
    give("PayPal", 3);
    bind("PayPal");
    gate->SaveStamp();
    now += 86399;
    EXPECT_FALSE(gate->GetIsTime());
    EXPECT_EQ(flow().BuildList("PayPal"), (std::vector<int>{0, 1, 2, 3}));
    now += 1;
    EXPECT_TRUE(gate->GetIsTime());
    EXPECT_EQ(PlayerPrefs::GetInt("IsPayPalTimeleft"), 1);
    EXPECT_EQ(flow().BuildList("PayPal"), (std::vector<int>{1000, 0, 1, 2, 3}));
    EXPECT_EQ(PlayerPrefs::GetInt("IsPayPalTimeleft"), 2);
    EXPECT_EQ(OfferFlow::CashOut("PayPal", 1000), 2);
    EXPECT_EQ(PlayerPrefs::GetString("TemporaryCurrencyMoney"), "3.00");
    settle(3);
    EXPECT_EQ(orders(), 1u);
    EXPECT_TRUE(gate->GetIsTime());  // stays 2: not offered again
    EXPECT_EQ(PlayerPrefs::GetInt("IsPayPalTimeleft"), 2);
    flow().BuildList("PayPal");
    settle(3);
    EXPECT_EQ(orders(), 1u);
    adverts(30);
    EXPECT_EQ(OfferFlow::Marker("PayPal", 1000), "10");
}

TEST_F(Offers, SpeedUpButtonsAndTheirCooldowns) {
    start_paypal10();
    adverts(100);
    ASSERT_EQ(OfferFlow::Marker("PayPal", 0), "1");
    const int start = *OfferFlow::PendingLeft("PayPal", 0);
    using B = SpeedUpButton;
    EXPECT_EQ(flow().PressSpeedUp("PayPal", 0, B::Minutes120, false), SpeedUpPress::NeedAdvert);
    EXPECT_EQ(flow().PressSpeedUp("PayPal", 0, B::Minutes120, true), SpeedUpPress::Counted);
    EXPECT_EQ(flow().PressSpeedUp("PayPal", 0, B::Minutes120, true), SpeedUpPress::Counted);
    EXPECT_EQ(flow().PressSpeedUp("PayPal", 0, B::Minutes120, true), SpeedUpPress::SpedUp);
    EXPECT_EQ(*OfferFlow::PendingLeft("PayPal", 0), start - 120 * 60);
    EXPECT_EQ(flow().SpeedUpCooldownLeft("PayPal", 0, B::Minutes120), 3600);
    EXPECT_EQ(flow().PressSpeedUp("PayPal", 0, B::Minutes120, true), SpeedUpPress::CoolingDown);
    ctx().clock().shift(3601.0);  // an hour of device time
    frames(1);
    EXPECT_EQ(flow().SpeedUpCooldownLeft("PayPal", 0, B::Minutes120), 0);
    EXPECT_EQ(flow().PressSpeedUp("PayPal", 0, B::Minutes30, true), SpeedUpPress::SpedUp);
    EXPECT_EQ(flow().SpeedUpCooldownLeft("PayPal", 0, B::Minutes30), 1800);
    // A cooldown stored on an earlier day counts as expired.
    PlayerPrefs::SetString(OfferFlow::PendingKey("PayPal", 0) + "30SpeedUpCd", "1-1-23-50-0");
    EXPECT_EQ(flow().SpeedUpCooldownLeft("PayPal", 0, B::Minutes30), 0);
    // Run out: the order is in review.
    PlayerPrefs::SetInt(OfferFlow::PendingKey("PayPal", 0), 0);
    EXPECT_TRUE(flow().CheckPendingOver("PayPal", 0));
    EXPECT_EQ(OfferFlow::Marker("PayPal", 0), "5");
}

TEST_F(Offers, AccountEntryTrimsAndIgnoresTheLetterCaseOfAnEmail) {
    struct Case {
        const char* a;
        const char* b;
        bool iphone;
        AccountCheck want;
    } cases[] = {
        {"", "x@y.com", false, AccountCheck::FirstEmpty},
        {"   ", "x@y.com", false, AccountCheck::FirstEmpty},
        {"x@y.com", "", false, AccountCheck::SecondEmpty},
        {"x@y.com", "x@z.com", false, AccountCheck::Mismatch},
        {" Player@Example.com ", "player@example.COM", false, AccountCheck::Ok},
        {"1BoatSLRHtKNngkdXEeobR76b53LETtpyT", "1boatslrhtknngkdxeeobr76b53lettpyt", false, AccountCheck::Mismatch},
        {"1BoatSLRHtKNngkdXEeobR76b53LETtpyT ", "1BoatSLRHtKNngkdXEeobR76b53LETtpyT", false, AccountCheck::Ok},
        {"not-an-address", "not-an-address", true, AccountCheck::NotAnAddress},
        {"a.b-c@mail.example.org", "a.b-c@mail.example.org", true, AccountCheck::Ok},
        {"a@[10.0.0.1]", "a@[10.0.0.1]", true, AccountCheck::Ok},
        {"a@b", "a@b", true, AccountCheck::NotAnAddress},
    };
    for (const Case& c : cases) {
        PlayerPrefs::DeleteKey("AmazonCashOutEMail1");
        PlayerPrefs::DeleteKey("AmazonCashOutEMail2");
        EXPECT_EQ(OfferFlow::BindAccount("Amazon", c.a, c.b, c.iphone), c.want) << c.a << " / " << c.b;
        EXPECT_EQ(OfferFlow::AccountBound("Amazon"), c.want == AccountCheck::Ok) << c.a;
    }
    OfferFlow::BindAccount("Amazon", " Player@Example.com ", "player@example.com");
    EXPECT_EQ(PlayerPrefs::GetString("AmazonCashOutEMail1"), "Player@Example.com");
}

// --- the pages: thin views whose widgets follow the flow ---------------------------------------

class OfferPages : public Offers {
protected:
    platform::Node& page(const char* name) {
        platform::Node* n = ctx().tree().find(std::string("CashOutCanvas/") + name);
        EXPECT_NE(n, nullptr) << name;
        n->set_active(true);
        frames(1);
        return *n;
    }
    static std::string text_of(platform::Node& root, const char* name) {
        platform::Node* n = root.find_descendant(name);
        auto* t = n ? n->get<platform::Text>() : nullptr;
        return t ? t->text() : "<none>";
    }
    static void tap(platform::Node& root, const char* name) {
        platform::Node* n = root.find_descendant(name);
        ASSERT_NE(n, nullptr) << name;
        ASSERT_NE(n->get<platform::Button>(), nullptr) << name;
        n->get<platform::Button>()->click();
    }
    void frames(int n) { settle(n); }
};

TEST_F(OfferPages, EveryPageListsItsOffersAsButtons) {
    for (auto [view, currency] : {std::pair{"PaypalView", "PayPal"}, {"AmazonView", "Amazon"}, {"BTCView", "BTC"}}) {
        platform::Node& p = page(view);
        auto* cv = p.get<CurrencyView>();
        ASSERT_NE(cv, nullptr) << view;
        EXPECT_EQ(cv->Currency(), currency);
        platform::Node* list = p.find_descendant("list");
        ASSERT_NE(list, nullptr);
        size_t buttons = 0;
        for (size_t k = 0; k < list->child_count(); ++k)
            if (!list->child(k)->destroying() && list->child(k)->get<CurrencyBtn>()) ++buttons;
        EXPECT_EQ(buttons, cv->Listed().size()) << view;
        EXPECT_LE(cv->Listed().size(), static_cast<size_t>(OfferFlow::ListSize(currency)));
        EXPECT_GT(cv->Listed().size(), 0u) << view;
    }
}

// One PayPal offer started by taps on the real buttons: not enough balance, the account entry
// (a mismatch tinted, then bound), the window with its advert count, the order request, complete.
TEST_F(OfferPages, APayPalOfferWalksThroughItsStagesByTapsAndTheWidgetsFollow) {
    platform::Node& p = page("PaypalView");
    auto button = [&p]() -> platform::Node* {
        CurrencyBtn* b = p.get<CurrencyView>()->ButtonOf(0);
        return b ? &b->node() : nullptr;
    };
    platform::Node* btn = button();
    ASSERT_NE(btn, nullptr);
    platform::Node& conditions = *p.find_descendant("CurrencyConditionView");
    platform::Node& entry = *p.find_descendant("CurrencyCashView");

    give("PayPal", 9.99);
    btn->get<platform::Button>()->click();
    frames(1);
    EXPECT_EQ(OfferFlow::CashOut("PayPal", 0), 0);
    EXPECT_FALSE(conditions.active_self());
    EXPECT_FALSE(entry.active_self());

    give("PayPal", 2.01);
    btn->get<platform::Button>()->click();
    frames(1);
    ASSERT_TRUE(entry.active_self()) << "an unbound account opens the entry";
    auto* f1 = entry.find_descendant("field1")->get<platform::InputField>();
    auto* f2 = entry.find_descendant("field2")->get<platform::InputField>();
    f1->set_text("player@example.com");
    f2->set_text("player@example.co");
    tap(entry, "redeemBtn");
    EXPECT_TRUE(entry.active_self());
    EXPECT_EQ(entry.find_descendant("field2")->get<platform::Image>()->color(), CurrencyCashView::kTint);
    EXPECT_EQ(entry.find_descendant("field1")->get<platform::Image>()->color(), platform::Color{});
    EXPECT_FALSE(OfferFlow::AccountBound("PayPal"));
    f2->set_text(" Player@Example.com ");
    tap(entry, "redeemBtn");
    settle(3);
    EXPECT_FALSE(entry.active_self());
    EXPECT_TRUE(OfferFlow::AccountBound("PayPal"));
    // The entry reopened the conditions for the offer last tapped: the review went out once.
    EXPECT_EQ(OfferFlow::CashOut("PayPal", 0), 2);
    EXPECT_EQ(flow().ReviewsSent(), 1);
    EXPECT_TRUE(conditions.active_self());
    EXPECT_EQ(text_of(conditions, "progressbarText"), "0/20");
    EXPECT_NE(text_of(conditions, "CurrencyCountDown").find("12h0m0s"), std::string::npos)
        << text_of(conditions, "CurrencyCountDown");

    // The button was rebuilt; it follows the window's count.
    btn = button();
    ASSERT_NE(btn, nullptr);
    adverts(7);
    frames(1);
    btn = button();  // adverts may rebuild the list
    ASSERT_NE(btn, nullptr);
    EXPECT_EQ(text_of(*btn, "barNum"), "7/20");
    EXPECT_EQ(text_of(conditions, "progressbarText"), "7/20");
    EXPECT_FLOAT_EQ(btn->find_descendant("stepBar")->child("fill")->get<platform::Image>()->fill_amount(), 0.3f);
    btn->get<platform::Button>()->click();  // a second tap sends nothing
    settle(2);
    EXPECT_EQ(flow().ReviewsSent(), 1);

    adverts(13);
    frames(1);
    btn = button();  // adverts may rebuild the list
    ASSERT_NE(btn, nullptr);
    ASSERT_EQ(OfferFlow::Marker("PayPal", 0), "10");
    btn = button();
    ASSERT_NE(btn, nullptr);
    EXPECT_TRUE(btn->find_descendant("CurrencyOrderRequest")->active_self());
    EXPECT_FALSE(btn->find_descendant("CurrencyCountDown")->active_self());
    EXPECT_FLOAT_EQ(btn->find_descendant("stepBar")->child("fill")->get<platform::Image>()->fill_amount(), 0.6f);
    adverts(5);
    frames(1);
    btn = button();  // adverts may rebuild the list
    ASSERT_NE(btn, nullptr);
    EXPECT_EQ(text_of(*btn->find_descendant("CurrencyOrderRequest"), "adText"), "5/80");

    adverts(75);
    frames(2);
    btn = button();  // adverts may rebuild the list
    ASSERT_NE(btn, nullptr);
    EXPECT_EQ(OfferFlow::CashOut("PayPal", 0), 1);
    btn = button();
    ASSERT_NE(btn, nullptr);
    ASSERT_NE(btn, nullptr);
    EXPECT_TRUE(btn->find_descendant("Lock")->active_self());
    EXPECT_FALSE(btn->get<CurrencyBtn>()->Tappable());
    EXPECT_FLOAT_EQ(btn->find_descendant("stepBar")->child("fill")->get<platform::Image>()->fill_amount(), 1.0f);
    EXPECT_EQ(orders(), 1u);
}

// The iPhone prize's copy of the account entry: field 1 must be an e-mail address (else the tip
// and the tint), and a bound account runs the prize's redeem instead of reopening the conditions.
TEST_F(OfferPages, TheIPhoneModeEntryNeedsAnEmailAddressAndRunsThePrizesRedeem) {
    platform::Node& p = page("PaypalView");
    platform::Node& entry = *p.find_descendant("CurrencyCashView");
    auto* view = entry.get<CurrencyCashView>();
    std::vector<std::pair<std::string, std::string>> redeemed;
    view->SetIPhoneMode(true, [&](const std::string& email, const std::string& account) {
        redeemed.emplace_back(email, account);
    });
    view->Open("PayPal");
    auto* f1 = entry.find_descendant("field1")->get<platform::InputField>();
    auto* f2 = entry.find_descendant("field2")->get<platform::InputField>();
    f1->set_text("player at example.com");
    f2->set_text("player at example.com");
    tap(entry, "redeemBtn");
    EXPECT_TRUE(entry.active_self());
    EXPECT_EQ(entry.find_descendant("field1")->get<platform::Image>()->color(), CurrencyCashView::kTint);
    EXPECT_FALSE(OfferFlow::AccountBound("PayPal"));
    EXPECT_TRUE(redeemed.empty());
    bool tipped = false;
    for (const auto& l : ctx().log().since(0)) tipped = tipped || l.text.find("tip: Please input the real account") != std::string::npos;
    EXPECT_TRUE(tipped);

    f1->set_text(" Player@Example.com");
    f2->set_text("player@example.com ");
    tap(entry, "redeemBtn");
    frames(2);
    EXPECT_FALSE(entry.active_self());
    ASSERT_EQ(redeemed.size(), 1u);
    EXPECT_EQ(redeemed[0].first, "Player@Example.com");
    EXPECT_EQ(redeemed[0].second, "Player@Example.com");
    EXPECT_EQ(flow().ReviewsSent(), 0) << "the prize's redeem sends its own order";
    EXPECT_FALSE(p.find_descendant("CurrencyConditionView")->active_self());
}

// The bitcoin page's dollar estimate from the reference server's market data, and the retry text
// when the market-data service does not answer.
TEST_F(OfferPages, TheBitcoinPageShowsTheDollarEstimateAndRetriesWhenTheMarketIsAway) {
    give("BTC", 0.5);
    platform::Node& p = page("BTCView");
    auto* cv = p.get<CurrencyView>();
    ASSERT_TRUE(settle_until([&] { return cv->PriceUsd().has_value(); }, 600));
    EXPECT_DOUBLE_EQ(*cv->PriceUsd(), server::kDefaultBtcPriceUsd);
    const std::string usd = text_of(p, "usdText");
    EXPECT_EQ(usd, "\u2248" + CashOutInstance::Instance().ShowCashText(0.5 * server::kDefaultBtcPriceUsd, 2, 1) + "USD");

    p.set_active(false);
    ctx().set_setting("market.url", "http://127.0.0.1:1");
    p.set_active(true);
    ASSERT_TRUE(settle_until([&] { return text_of(p, "usdText") == " \u2248 0 USD"; }, 600));
    bool logged = false;
    for (const auto& l : ctx().log().since(0)) logged = logged || l.text.find("no bitcoin price") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST(PendingText, HoursMinutesAndSecondsAsThePendingViewShowsThem) {
    const std::pair<int, const char*> cases[] = {{604800, "168:00:00"}, {3661, "1:01:01"}, {59, "0:00:59"}, {0, "0:00:00"}, {-5, "0:00:00"}};
    for (auto [s, want] : cases) EXPECT_EQ(CurrencyPendingView::PendingText(s), want) << s;
    EXPECT_EQ(HoursMinutesSeconds(12 * 3600 - 1), "11h59m59s");
    EXPECT_EQ(HoursMinutesSeconds(3 * 86400), "72h0m0s");
}

// The plain list on a page of its own: the same offers and keys, fewer extras.
class PlainList : public Offers {
protected:
    void SetUp() override {
        Offers::SetUp();
        const auto def = nlohmann::ordered_json::parse(R"({"name": "PlainPage", "children": [{"name": "offers",
            "behaviours": [{"type": "CurrencyTypeView", "values": {"currency": "PayPal"}}],
            "children": [{"name": "list", "size": [640, 0]}]}]})");
        platform::Node* page = ctx().templates().instantiate(def);
        ASSERT_TRUE(page);
        plain = page->find("offers")->get<CurrencyTypeView>();
        ASSERT_TRUE(plain);
    }
    platform::Node& list() { return *plain->node().find("list"); }
    CurrencyTypeView* plain = nullptr;
};

TEST_F(PlainList, FreshButtonsOfTheFirstFourItemsWithoutTheAllBalanceOffer) {
    PlayerPrefs::SetInt("IsPayPalTimeleft", 1);  // the all-balance offer is due
    give("PayPal", 3);
    start_paypal10();  // offer 0's advert window runs
    EXPECT_EQ(plain->SetRdmitemList(), (std::vector<int>{0, 1, 2, 3}));  // 16 configured
    EXPECT_EQ(PlayerPrefs::GetInt("IsPayPalTimeleft"), 1);                 // not made here
    settle(1);
    for (size_t k = 0; k < 4; ++k) {
        CurrencyBtn* b = plain->ButtonOf(static_cast<int>(k));
        ASSERT_TRUE(b) << k;
        EXPECT_TRUE(b->Fresh());
        EXPECT_EQ(b->node().name(), std::to_string(k));
        EXPECT_FLOAT_EQ(b->node().local_position().y, -210.0f * static_cast<float>(k));
    }
    // A running window is not displayed on a fresh button.
    platform::Node& first = plain->ButtonOf(0)->node();
    EXPECT_FALSE(first.find("stepBar")->active_self());
    EXPECT_FALSE(first.find("CurrencyCountDown")->active_self());
    EXPECT_FLOAT_EQ(list().size().y, 4 * 210.0f);
    PlayerPrefs::SetString("CurrencyCountDownTimeleftPayPal1", "2");  // delivered
    EXPECT_EQ(plain->SetRdmitemList(), (std::vector<int>{0, 2, 3}));
    settle(1);
    EXPECT_FLOAT_EQ(plain->ButtonOf(2)->node().local_position().y, -210.0f);
    EXPECT_FLOAT_EQ(list().size().y, 3 * 210.0f);
    // Close: shrinks away, then the page is hidden.
    plain->OnClickClose();
    advance(0.2);
    EXPECT_TRUE(plain->node().parent()->active_self());
    advance(0.2);
    EXPECT_FALSE(plain->node().parent()->active_self());
}

// The pages' list waits out the pending period when IsCountDown is on; the plain one delivers 30
// days after the completion notice all the same.
TEST_F(PlainList, DeliversThirtyDaysAfterCompletionWhateverIsCountDownSays) {
    ASSERT_TRUE(OfferFlow::IsCountDown());
    start_paypal10();
    adverts(100);
    ASSERT_EQ(OfferFlow::Marker("PayPal", 0), "1");
    ASSERT_TRUE(PlayerPrefs::HasKey("SendReviewByItemTimePayPal0"));  // the plain list's notice
    now += 30 * 86400 + 1;
    EXPECT_EQ(flow().BuildList("PayPal"), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(plain->SetRdmitemList(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(OfferFlow::Marker("PayPal", 0), "2");
}

// One advert counts once for an offer that both lists show; alone, the plain list counts it.
TEST_F(PlainList, AnAdvertCountsOnceIntoAnOrderRequestThatBothListsReach) {
    start_paypal10();
    adverts(20);
    ASSERT_EQ(OfferFlow::Marker("PayPal", 0), "10");
    adverts(1);
    EXPECT_EQ(OfferFlow::OrderCount("PayPal", 0), 1);
    ctx().tree().find("CashOutCanvas/OfferLists/PayPalOffers")->destroy();
    settle(1);
    adverts(1);
    EXPECT_EQ(OfferFlow::OrderCount("PayPal", 0), 2);
}

TEST(EmailPattern, TheAcceptedShapeOfAnAddress) {
    const std::pair<std::string, bool> cases[] = {
        {"me@example.com", true},
        {"first.last-2_x@mail.example.co.uk", true},
        {"a@b.cd", true},
        {"a@b.info", true},
        {"a@b.museum", false},         // the last part has 2 to 4 letters
        {"a@b.c", false},
        {"a@1.2.3.4", true},           // digits are labels too, and 1-3 digits may end it
        {"a@host.1234", false},
        {"a@[10.0.0.1]", true},
        {"a@[10.0.0.1", false},
        {"a@10.0.0.1]", false},        // a closing bracket without an opening one
        {"me@example.com]", false},
        {"a@[1000.0.0.1]", false},
        {"a@[10.0.1]", false},
        {"a@b", false},
        {"@example.com", false},
        {"me@", false},
        {"me@@example.com", false},
        {"me@exa@mple.com", false},
        {"me@.example.com", false},   // an empty label
        {"me@example..com", false},
        {"me@example.com.", false},
        {"m e@example.com", false},
        {"me@exam ple.com", false},
        {"j\xc3\xbcrgen@example.de", false},  // letters outside ASCII
        {"me@ex_am-ple.com", true},
        {".me.@example.com", true},    // the shape allows dots anywhere in the local part
        {"", false},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(OfferFlow::IsEmailAddress(text), want) << '"' << text << '"';
}

// A pasted megabyte of text is answered at once and without recursion: a backtracking matcher
// runs out of stack on such input.
TEST(EmailPattern, HugeAndHostileTextsAreRefusedWithoutBacktracking) {
    const std::string labels = [] {
        std::string s;
        for (int i = 0; i < 200000; ++i) s += "a.";
        return s;
    }();
    EXPECT_TRUE(OfferFlow::IsEmailAddress("me@" + labels + "com"));
    EXPECT_FALSE(OfferFlow::IsEmailAddress("me@" + labels + "c0m"));
    EXPECT_FALSE(OfferFlow::IsEmailAddress(std::string(1 << 20, 'a') + "@" + std::string(1 << 20, 'b') + "!"));
    EXPECT_FALSE(OfferFlow::IsEmailAddress(std::string(1 << 20, '.')));
}

}  // namespace
}  // namespace Velmora::CashOut
