// Bitcoin mining and exchange: the view-free rules (the split of the stored bubbles, one take per
// bubble, the mining advert's one answer, the exchange check) and the shipped mining view and
// exchange tiers against the real redeem client on the reference server: bubbles that fall, taps
// that pay once, the pickaxe and its claim, and the PayPal tier that buys bitcoin only when the
// server accepts it.

#include <algorithm>
#include <functional>
#include <numeric>

#include <gtest/gtest.h>

#include "cash_out_client_fixture.hpp"
#include "cashout/btc_mining_model.hpp"
#include "cashout/btc_mining_view.hpp"
#include "cashout/cash_out_info.hpp"
#include "cashout/cash_out_instance.hpp"
#include "cashout/cash_out_manager.hpp"
#include "cashout/cash_out_small_view.hpp"
#include "cashout/claim_adverts.hpp"
#include "foundation/message_center.hpp"
#include "foundation/player_prefs.hpp"
#include "platform/core/node.hpp"
#include "platform/core/random.hpp"
#include "platform/ui/button.hpp"
#include "redeem/rdm_api.hpp"
#include "support/test_context.hpp"

namespace Velmora::CashOut {
namespace {

using Velmora::ToolUtil::PlayerPrefs;

// --- the rules ---------------------------------------------------------------------------------

TEST(BtcBubbleSplit, AtMostEightBubblesWhoseMultiplesAddUpToTheCount) {
    struct Case {
        int count;
        size_t bubbles;  // 0: any number from 1 to 8
    };
    for (const Case c : {Case{0, 0}, Case{-3, 0}, Case{1, 1}, Case{5, 5}, Case{7, 7}, Case{8, 8}, Case{9, 0},
                         Case{20, 0}, Case{100, 0}, Case{100000, 0}}) {
        for (uint64_t seed = 1; seed <= 200; ++seed) {
            platform::Random random(seed);
            const std::vector<int> split = SplitBubbles(c.count, random);
            SCOPED_TRACE(testing::Message() << "count " << c.count << " seed " << seed);
            if (c.count <= 0) {
                ASSERT_TRUE(split.empty());
                continue;
            }
            ASSERT_GE(split.size(), 1u);
            ASSERT_LE(split.size(), 8u);
            if (c.bubbles) {
                ASSERT_EQ(split.size(), c.bubbles);
            }
            ASSERT_EQ(std::accumulate(split.begin(), split.end(), 0), c.count);
            ASSERT_TRUE(std::all_of(split.begin(), split.end(), [](int m) { return m >= 1; }));
            if (c.count <= 8) {
                ASSERT_TRUE(std::all_of(split.begin(), split.end(), [](int m) { return m == 1; }));
            }
        }
    }
}

TEST(BtcBubbleSplit, AShareIsAtMostHalfOfWhatIsLeftAndTheEighthTakesTheRest) {
    for (uint64_t seed = 1; seed <= 300; ++seed) {
        platform::Random random(seed);
        const std::vector<int> split = SplitBubbles(100, random);
        int left = 100;
        for (size_t i = 0; i < split.size(); ++i) {
            if (i < 7) {
                ASSERT_LE(split[i], std::max(1, left / 2)) << "seed " << seed << " bubble " << i;
            }
            left -= split[i];
        }
        EXPECT_EQ(left, 0);
    }
}

class BtcRules : public testing_support::EngineTest {};

TEST_F(BtcRules, ABubbleIsTakenOnceAndNeverForMoreThanIsStored) {
    ASSERT_TRUE(BubbleStore::Add(3));
    BubbleTap tap;
    EXPECT_EQ(tap.Tap(), 0) << "nothing shown, nothing taken";
    tap.Show(2);
    EXPECT_EQ(tap.Tap(), 2);
    EXPECT_EQ(BubbleStore::Count(), 1);
    EXPECT_EQ(tap.Tap(), 0) << "a second tap";
    EXPECT_EQ(BubbleStore::Count(), 1);
    tap.Show(4);  // laid out again from an old count: only what is stored leaves
    EXPECT_EQ(tap.Tap(), 1);
    EXPECT_EQ(BubbleStore::Count(), 0);
    PlayerPrefs::SetInt(BubbleStore::kKey, -5);
    EXPECT_EQ(BubbleStore::Count(), 0) << "a negative count reads as none";
    tap.Show(1);
    EXPECT_EQ(tap.Tap(), 0);
}

TEST(BtcExchange, TheCheckNamesWhatIsMissing) {
    struct Case {
        std::optional<double> price;
        double reward, balance;
        const char* email;
        bool busy;
        ExchangeCheck want;
    };
    for (const Case& c : {
             Case{200.0, 0.005, 200, "a@b.co", false, ExchangeCheck::Ok},
             Case{200.0, 0.005, 199.99, "a@b.co", false, ExchangeCheck::NotEnough},
             Case{std::nullopt, 0.005, 1000, "a@b.co", false, ExchangeCheck::NoTier},
             Case{0.0, 0.005, 1000, "a@b.co", false, ExchangeCheck::NoTier},
             Case{200.0, 0, 1000, "a@b.co", false, ExchangeCheck::NoReward},
             Case{200.0, 0.005, 1000, "", false, ExchangeCheck::NoAccount},
             Case{200.0, 0.005, 1000, "a@b.co", true, ExchangeCheck::Busy},
         })
        EXPECT_EQ(CheckExchange(c.price, c.reward, c.balance, c.email, c.email, c.busy), c.want) << ToString(c.want);
    EXPECT_EQ(ExchangeItemIndex(0), 3);
}

// --- the shipped views on the real client ----------------------------------------------------------

class BtcMining : public cashout_test::CashOutClientTest {
protected:
    void SetUp() override {
        CashOutClientTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(view(), nullptr);
        ASSERT_TRUE(view()->IsInit()) << "the open check initialises the view";
    }
    BTC_MiningView* view() { return ctx().tree().find_first<BTC_MiningView>(); }
    void open_view() {
        Velmora::ToolUtil::MessageCenter::DispatchMessage(CashOutInfo::OpenMiningView);
        frames(1);
        ASSERT_TRUE(view()->node().active_in_hierarchy());
    }
    std::vector<BTC_Bubble*> shown() {
        std::vector<BTC_Bubble*> out;
        for (BTC_Bubble* b : view()->Bubbles())
            if (b->Shown()) out.push_back(b);
        return out;
    }
    static double btc() { return RdmNS::RdmApi::GetCash("BTC"); }
};

TEST_F(BtcMining, FiveStoredBubblesFallAndATapTakesOneAndFliesOneCoinOnce) {
    ASSERT_TRUE(BubbleStore::Add(5));
    open_view();
    ASSERT_EQ(view()->Bubbles().size(), 8u);
    auto bubbles = shown();
    ASSERT_EQ(bubbles.size(), 5u);
    const float start = bubbles[0]->node().local_position().y;
    advance(3);
    for (BTC_Bubble* b : bubbles) {
        EXPECT_EQ(b->Tap().Multiple(), 1);
        EXPECT_GT(b->Value(), 0);
        EXPECT_LT(b->node().local_position().y, start - 100) << "it fell";
        EXPECT_GT(b->node().local_position().y, -330) << "it rests on the floor";
        EXPECT_NEAR(b->node().local_scale().x, 1.0f, 0.15f);
    }
    const double before = btc();
    bubbles[0]->OnClick();
    bubbles[0]->OnClick();
    EXPECT_EQ(BubbleStore::Count(), 4) << "lowered once, at the tap";
    advance(4);
    EXPECT_EQ(bubbles[0]->CoinsDropped(), 1);
    EXPECT_FALSE(bubbles[0]->Shown());
    EXPECT_EQ(CashOutSmallView::instance()->Credited(), 1);
    EXPECT_GT(btc(), before);
    bubbles[0]->OnClick();
    advance(3);
    EXPECT_EQ(CashOutSmallView::instance()->Credited(), 1) << "a tap on the spent bubble pays nothing";
    EXPECT_EQ(BubbleStore::Count(), 4);
}

TEST_F(BtcMining, TwentyStoredBubblesShareTheCountAndABigBubbleDropsOneCoinPerPart) {
    ASSERT_TRUE(BubbleStore::Add(20));
    open_view();
    auto bubbles = shown();
    ASSERT_GE(bubbles.size(), 1u);
    ASSERT_LE(bubbles.size(), 8u);
    int sum = 0;
    BTC_Bubble* big = nullptr;
    for (BTC_Bubble* b : bubbles) {
        sum += b->Tap().Multiple();
        if (!big || b->Tap().Multiple() > big->Tap().Multiple()) big = b;
    }
    EXPECT_EQ(sum, 20);
    const int m = big->Tap().Multiple();
    advance(1);
    big->OnClick();
    EXPECT_EQ(BubbleStore::Count(), 20 - m);
    advance(0.2 * m + 4);
    EXPECT_EQ(big->CoinsDropped(), m);
    EXPECT_EQ(CashOutSmallView::instance()->Credited(), m);
}

TEST_F(BtcMining, ClosingTheViewDuringABigBubblesPayoutStillDropsEveryCoinItsCountPaidFor) {
    ASSERT_TRUE(BubbleStore::Add(8));
    PlayerPrefs::SetInt(BubbleStore::kKey, 40);  // forty stored: the shares are big
    open_view();
    BTC_Bubble* big = nullptr;
    for (BTC_Bubble* b : shown())
        if (!big || b->Tap().Multiple() > big->Tap().Multiple()) big = b;
    const int m = big->Tap().Multiple();
    ASSERT_GE(m, 3);
    advance(1);
    big->OnClick();
    advance(0.25);
    EXPECT_LT(big->CoinsDropped(), m) << "still paying out";
    view()->OnClickClose();
    EXPECT_EQ(big->CoinsDropped(), m);
    advance(4);
    EXPECT_EQ(CashOutSmallView::instance()->Credited(), m);
    EXPECT_EQ(BubbleStore::Count(), 40 - m);
}

TEST_F(BtcMining, ARewardedAdvertElsewhereAddsABubbleShownAtTheNextOpen) {
    open_view();
    EXPECT_TRUE(shown().empty());
    view()->node().set_active(false);
    CashOutInstance::Instance().AddAdCount(1);
    EXPECT_EQ(BubbleStore::Count(), 1);
    open_view();
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0]->Tap().Multiple(), 1);
}

TEST_F(BtcMining, TheBitcoinButtonIsTheTargetWhileOpenAndGoesHomeAfter) {
    platform::Node* btc = ctx().tree().find("CashOutCanvas/CashOutView/btcBtn");
    ASSERT_NE(btc, nullptr);
    const platform::Vec3 home = btc->local_position();
    open_view();
    EXPECT_TRUE(btc->is_self_or_ancestor(view()->node()) || view()->node().is_self_or_ancestor(*btc) ||
                btc->path().find("BTC_MiningView") != std::string::npos)
        << btc->path();
    view()->OnClickClose();
    frames(1);
    EXPECT_EQ(btc->path(), "CashOutCanvas/CashOutView/btcBtn");
    EXPECT_EQ(btc->local_position().x, home.x);
    EXPECT_EQ(btc->local_position().y, home.y);
}

TEST_F(BtcMining, AKillAfterTheTapNeverPaysTheBubbleAgain) {
    ASSERT_TRUE(BubbleStore::Add(2));
    open_view();
    advance(1);
    const double before = btc();
    shown()[0]->OnClick();
    frames(2);  // the coin is on its way
    restart(/*graceful=*/false);
    ASSERT_EQ(open_client(), RdmNS::RdmStatus::RDM_OPEN);
    settle(2);
    EXPECT_EQ(BubbleStore::Count(), 1);
    EXPECT_DOUBLE_EQ(btc(), before) << "the coin that was flying is lost, not paid twice";
    open_view();
    EXPECT_EQ(shown().size(), 1u);
}

// The advert facade's hook, answered by the test.
struct FakeAdverts {
    std::function<void()> success, skip, noAd;
    int shows = 0;
    void install() {
        ClaimAdvertHooks::Get().show_reward = [this](const std::string&, const std::string&, std::function<void()> s,
                                                     std::function<void()> k, std::function<void()> n) {
            ++shows;
            success = std::move(s);
            skip = std::move(k);
            noAd = std::move(n);
        };
    }
};

TEST_F(BtcMining, TheMiningAdvertRunsThePickaxeAndAsksForOneClaimWhateverAnswersLate) {
    FakeAdverts ads;
    ads.install();
    open_view();
    view()->OnClickMining();
    view()->OnClickMining();
    EXPECT_EQ(ads.shows, 1) << "one advert at a time";
    auto first = ads.success;
    first();
    first();  // a doubled callback
    BTC_Pickaxe* pickaxe = view()->Pickaxe();
    ASSERT_NE(pickaxe, nullptr);
    EXPECT_TRUE(pickaxe->Mining());
    auto* btn = view()->MiningBtn()->get<platform::Button>();
    EXPECT_FALSE(btn->interactable());
    advance(1.0);
    EXPECT_GT(pickaxe->Hits(), 0);
    EXPECT_GE(pickaxe->Fragments(), 13);
    advance(1.2);
    EXPECT_EQ(view()->ClaimsAsked(), 1);
    EXPECT_TRUE(btn->interactable());
    EXPECT_EQ(CashOutManager::State().CurrencyState, "DigBT");
    CashOutInstance::Instance().RecvieViewFinish(false);
    EXPECT_FALSE(pickaxe->Mining());
    first();  // the old request answers once more, late
    advance(3);
    EXPECT_EQ(view()->ClaimsAsked(), 1);
    view()->OnClickMining();
    ads.skip();
    EXPECT_FALSE(view()->Gate().Pending());
    EXPECT_EQ(view()->ClaimsAsked(), 1);
}

// --- the exchange tiers -----------------------------------------------------------------------------

class BtcExchangeTiers : public BtcMining {
protected:
    RedeemBTCBtn* tier(int index) {
        platform::SceneTree& tree = ctx().tree();
        for (RedeemBTCBtn* b : tree.persistent_root().get_all_in_children<RedeemBTCBtn>(true))
            if (b->Index() == index) return b;
        return nullptr;
    }
    void open_page() {
        Velmora::ToolUtil::MessageCenter::DispatchMessage(CashOutInfo::OpenBTCView);
        frames(2);
    }
};

TEST_F(BtcExchangeTiers, TheTiersShowTheirPricesAndRefuseWithoutBalanceOrAccount) {
    open_page();
    for (int i = 0; i < 4; ++i) {
        RedeemBTCBtn* b = tier(i);
        ASSERT_NE(b, nullptr) << i;
        ASSERT_TRUE(b->Price().has_value()) << i;
        EXPECT_GT(b->Reward(), 0) << i;
    }
    EXPECT_DOUBLE_EQ(tier(0)->Reward(), 0.005);
    const double btcBefore = btc();
    EXPECT_EQ(tier(0)->OnClick(), ExchangeCheck::NotEnough);
    RdmNS::RdmApi::AddCashWithType(RdmNS::CoinRuleType::Fixed, "PayPal", *tier(0)->Price());
    EXPECT_EQ(tier(0)->OnClick(), ExchangeCheck::NoAccount);
    settle(5);
    EXPECT_DOUBLE_EQ(btc(), btcBefore);
    EXPECT_EQ(tier(0)->Credited(), 0);
}

TEST_F(BtcExchangeTiers, AnAcceptedTierSpendsThePayPalPriceAndCreditsTheBitcoinOnce) {
    open_page();
    RedeemBTCBtn* b = tier(1);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->Price().has_value());
    const double price = *b->Price();
    RdmNS::RdmApi::AddCashWithType(RdmNS::CoinRuleType::Fixed, "PayPal", price + 1);
    PlayerPrefs::SetString("PayPalCashOutEMail1", "player@example.com");
    PlayerPrefs::SetString("PayPalCashOutEMail2", "player@example.com");
    const double pp = RdmNS::RdmApi::GetCash("PayPal");
    const double before = btc();
    EXPECT_EQ(b->OnClick(), ExchangeCheck::Ok);
    EXPECT_EQ(b->OnClick(), ExchangeCheck::Busy) << "a second tap while the review is out";
    EXPECT_DOUBLE_EQ(btc(), before) << "nothing before the server answers";
    ASSERT_TRUE(settle_until([&] { return !b->InFlight(); }));
    EXPECT_EQ(b->Credited(), 1);
    EXPECT_NEAR(btc(), before + b->Reward(), 1e-9);
    EXPECT_NEAR(RdmNS::RdmApi::GetCash("PayPal"), pp - price, 1e-9);
    settle(10);
    EXPECT_EQ(b->Credited(), 1);
}

// A run that ends (as a kill) after the tier's review left but before its answer: the next run sends
// the same order again, and its acceptance spends the PayPal price and pays the bitcoin together,
// once, though the button that asked is gone.
TEST_F(BtcExchangeTiers, AnExchangeKilledBeforeItsAnswerPaysTheBitcoinWithThePriceOnTheNextRun) {
    open_page();
    RedeemBTCBtn* b = tier(0);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->Price().has_value());
    const double price = *b->Price(), reward = b->Reward();
    ASSERT_GT(reward, 0);
    RdmNS::RdmApi::AddCashWithType(RdmNS::CoinRuleType::Fixed, "PayPal", price + 1);
    PlayerPrefs::SetString("PayPalCashOutEMail1", "player@example.com");
    PlayerPrefs::SetString("PayPalCashOutEMail2", "player@example.com");
    const double pp = RdmNS::RdmApi::GetCash("PayPal"), before = btc();
    ASSERT_EQ(b->OnClick(), ExchangeCheck::Ok);
    restart(/*graceful=*/false);  // the answer is never read in this run
    ASSERT_EQ(open_client(), RdmNS::RdmStatus::RDM_OPEN);
    ASSERT_TRUE(settle_until([] { return !RdmNS::RdmSdk::GetInstance()->rdmCallbackManager->IsPending(); }));
    EXPECT_NEAR(RdmNS::RdmApi::GetCash("PayPal"), pp - price, 1e-9);
    EXPECT_NEAR(btc(), before + reward, 1e-9);
    EXPECT_EQ(server->orders().count(), 1u);
    restart(/*graceful=*/false);
    ASSERT_EQ(open_client(), RdmNS::RdmStatus::RDM_OPEN);
    settle(5);
    EXPECT_NEAR(btc(), before + reward, 1e-9) << "paid once";
    EXPECT_NEAR(RdmNS::RdmApi::GetCash("PayPal"), pp - price, 1e-9);
}

}  // namespace
}  // namespace Velmora::CashOut
