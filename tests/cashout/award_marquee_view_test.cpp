// The award marquee's panel, button and slideshow on the shipped cash-out canvas, against the real
// redeem client and the reference server on loopback: rows and pictures per day, the withdraw gate
// and its claim paid once, the button's showing, the notices' timing with the clock moved, the
// price line from the reference server, from a loopback server that answers garbage or stalls, and
// its retry a second later while the panel is open.

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "cashout/award_marquee_view.hpp"
#include "cashout/cash_out_client_fixture.hpp"
#include "cashout/cash_out_info.hpp"
#include "cashout/cash_out_instance.hpp"
#include "cashout/cash_out_manager.hpp"
#include "cashout/ribbon.hpp"
#include "cashout/slide_show.hpp"
#include "foundation/localization/language_manager.hpp"
#include "foundation/message_center.hpp"
#include "foundation/message_name.hpp"
#include "foundation/player_prefs.hpp"
#include "platform/core/node.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/text.hpp"
#include "redeem/rdm_api.hpp"
#include "redeem/redeem_fake_servers.hpp"

namespace Velmora::CashOut {
namespace {

using Velmora::ToolUtil::MessageCenter;
using Velmora::ToolUtil::MessageEntity;
using Velmora::ToolUtil::MessageName;
using Velmora::ToolUtil::PlayerPrefs;

class AwardMarqueeView : public cashout_test::CashOutClientTest {
protected:
    platform::Node& canvas_node(const std::string& path) {
        platform::Node* n = ctx().tree().find("CashOutCanvas/" + path);
        EXPECT_NE(n, nullptr) << path;
        return *n;
    }
    CashOutAwardMarquee& marquee() { return *canvas_node("CashOutAwardMarquee").get<CashOutAwardMarquee>(); }
    // The button as a player presses it.
    CashOutAwardMarquee& open() {
        canvas_node("CashOutAwardMarqueeBtn").get<platform::Button>()->click();
        frames(1);
        EXPECT_TRUE(marquee().node().active_in_hierarchy());
        return marquee();
    }
    static std::string text(platform::Node& root, const std::string& path) {
        platform::Node* n = root.find(path);
        auto* t = n ? n->get<platform::Text>() : nullptr;
        return t ? t->text() : "<none>";
    }
    void post(int type, int times = 1) {
        for (int k = 0; k < times; ++k) MessageCenter::DispatchMessage(MessageName::CashOutAwardMarqueeAddTarget, MessageEntity::Of(type));
    }
    void complete_day(int day) {
        for (int t = 0; t < AwardMarquee::kTasks; ++t) post(t, AwardMarquee::Target(day, t));
    }
    // As if `hours` had passed since the mission's start: the stored start moves back (the network
    // clock itself follows a moved clock only at its next server answer; the driver's tests do that).
    void pass_hours(double hours) {
        const auto start = AwardMarquee::Start();
        ASSERT_TRUE(start);
        PlayerPrefs::SetString(AwardMarquee::kStartKey, start->add_hours(-hours).format());
    }
    // Settles real HTTP exchanges and frames until the price line changes from `from`.
    bool price_changes(const std::string& from, int max = 400) {
        return settle_until([&] { return marquee().PriceText() != from; }, max);
    }
};

TEST_F(AwardMarqueeView, RowsShowTheDaysTargetsAndProgressAndTheDaysPicture) {
    CashOutAwardMarquee& m = open();
    ASSERT_TRUE(m.IsInit());
    platform::Node& all = *m.node().find("all");
    EXPECT_TRUE(all.find("days/day0")->active_self());
    EXPECT_FALSE(all.find("days/day1")->active_self());
    EXPECT_EQ(text(all, "tasks/task0/titleText"), "Hit ball into hole 20");
    EXPECT_EQ(text(all, "tasks/task1/titleText"), "Open 8 chests");
    EXPECT_EQ(text(all, "tasks/task2/titleText"), "Online 20 mins");
    post(0, 3);
    EXPECT_EQ(text(all, "tasks/task0/progressText"), "3/20");
    EXPECT_FALSE(all.find("tasks/task0/check")->active_self());
    post(0, 30);
    EXPECT_EQ(text(all, "tasks/task0/progressText"), "20/20") << "capped at the target once reached";
    EXPECT_TRUE(all.find("tasks/task0/check")->active_self());
    EXPECT_EQ(AwardMarquee::Progress(0, 0), 33);
    // The PayPal variant's prize is the economy's FixTaskPP amount.
    EXPECT_DOUBLE_EQ(m.MyCash(), 10.0);
    EXPECT_EQ(text(all, "amountText"), "$10.00");
    EXPECT_EQ(text(all, "infoText"), "Withdraw $10.00 directly after completing the 3day mission");
    EXPECT_FALSE(all.find("usdText")->active_self());
    // A language change rebuilds the texts while the panel is open.
    Velmora::ToolUtil::LanguageManager::Instance().SetLanguage(Velmora::ToolUtil::LanguageType::De);
    frames(1);
    EXPECT_EQ(text(all, "titleText"), "Drei-Tage-Mission");
    EXPECT_EQ(text(all, "tasks/task1/titleText"), "Öffne 8 Truhen");
    EXPECT_EQ(text(all, "infoText").rfind("Zahle $", 0), 0u) << text(all, "infoText");
    // The rays behind the prize turn at 100° a second.
    auto* rays = all.find("rays")->get<CashOutRibbon>();
    ASSERT_NE(rays, nullptr);
    const float a0 = rays->Angle();
    advance(0.9);
    EXPECT_NEAR(std::fmod(rays->Angle() - a0 + 360.0f, 360.0f), 90.0f, 2.0f);
}

TEST_F(AwardMarqueeView, WithdrawRefusesUntilAllThreeDaysAreDoneThenPaysOnceAndTheButtonGoes) {
    CashOutAwardMarquee& m = open();
    complete_day(0);
    pass_hours(47);
    EXPECT_EQ(m.Model().ComputeDay(CashOutAwardMarquee::Now()), 1) << "47 h after the start";
    complete_day(1);
    EXPECT_TRUE(AwardMarquee::DayDone(0) && AwardMarquee::DayDone(1));
    EXPECT_EQ(m.OnClickWithdraw(), MarqueeWithdraw::NotReached) << "day 2 not done";
    pass_hours(2);
    complete_day(2);
    ASSERT_TRUE(AwardMarquee::WithdrawAllowed());
    const double before = RdmNS::RdmApi::GetCash("PayPal");
    EXPECT_EQ(m.OnClickWithdraw(), MarqueeWithdraw::Opened);
    EXPECT_EQ(m.OnClickWithdraw(), MarqueeWithdraw::Busy) << "a double tap opens no second claim";
    settle(2);
    platform::Node& claim = canvas_node("ReceiveView");
    ASSERT_TRUE(claim.active_self());
    claim.find("PayPalReceive/Redeem")->get<platform::Button>()->click();
    claim.find("PayPalReceive/Redeem")->get<platform::Button>()->click();
    advance(3);
    EXPECT_DOUBLE_EQ(RdmNS::RdmApi::GetCash("PayPal"), before + 10.0);
    EXPECT_EQ(m.Model().Credited(), 1);
    EXPECT_TRUE(AwardMarquee::Over());
    EXPECT_FALSE(m.node().active_self()) << "the panel hides on success";
    EXPECT_FALSE(canvas_node("CashOutAwardMarqueeBtn").active_self()) << "hidden for good";
    // A later open check or open request shows neither again.
    CashOutManager::Post(CashOutInfo::OpenCashOutView);
    CashOutManager::Post(CashOutInfo::OpenAwardMarqueeView);
    frames(2);
    EXPECT_FALSE(canvas_node("CashOutAwardMarqueeBtn").active_self());
    EXPECT_FALSE(m.node().active_self());
    EXPECT_EQ(m.OnClickWithdraw(), MarqueeWithdraw::NotReached);
    EXPECT_DOUBLE_EQ(RdmNS::RdmApi::GetCash("PayPal"), before + 10.0);
}

TEST_F(AwardMarqueeView, TheMissionExpiresOnDayThreeAndARestartKeepsTheFirstDaysMinutes) {
    open();
    post(2, 7);
    EXPECT_EQ(AwardMarquee::Progress(0, 2), 7);
    restart();
    ASSERT_EQ(open_client(), RdmNS::RdmStatus::RDM_OPEN);
    settle(2);
    EXPECT_EQ(AwardMarquee::Progress(0, 2), 7) << "making the marquee again keeps day 0's minutes";
    EXPECT_TRUE(canvas_node("CashOutAwardMarqueeBtn").active_self());
    open();
    pass_hours(72);
    post(0);
    EXPECT_TRUE(AwardMarquee::Over());
    frames(1);
    EXPECT_FALSE(marquee().node().active_self());
    EXPECT_FALSE(canvas_node("CashOutAwardMarqueeBtn").active_self());
}

TEST_F(AwardMarqueeView, NoticesComeEveryOneToThreeAndAHalfSecondsAndLiveTwoAndAHalf) {
    CashOutAwardMarquee& m = open();
    platform::Node& notices = *m.node().find("notices");
    // Over 60 s the gaps are 1…3.5 s: between 17 and 60 notices.
    std::vector<double> made;
    int seen = 0;
    for (int f = 0; f < 60 * 60; ++f) {
        frames(1);
        if (m.NoticesMade() != seen) {
            seen = m.NoticesMade();
            made.push_back(f / 60.0);
        }
    }
    ASSERT_GE(made.size(), 17u);
    EXPECT_LE(made.size(), 61u);
    for (size_t k = 1; k < made.size(); ++k) {
        EXPECT_GE(made[k] - made[k - 1], 1.0 - 0.02);
        EXPECT_LE(made[k] - made[k - 1], 3.5 + 0.02);
    }
    // Never more on screen than fit in 2.5 s.
    EXPECT_LE(m.NoticesShown(), 3);
    const auto texts = m.NoticeTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_NE(texts.back().find("Withdrew $10.00 in"), std::string::npos) << texts.back();
    EXPECT_NE(texts.back().find("****"), std::string::npos);
    // Each notice's time is network now minus 0 to 5 minutes.
    const platform::DateTime now = CashOutAwardMarquee::Now();
    for (const std::string& t : texts) {
        ASSERT_GE(t.size(), 19u);
        const auto at = platform::DateTime::parse(t.substr(t.size() - 19));
        ASSERT_TRUE(at) << t;
        EXPECT_LE(*at, now.add_seconds(1)) << t;
        EXPECT_GE(*at, now.add_seconds(-301)) << t;
    }

    // Follow one notice: fade-in, drift, fade-out, gone at 2.5 s.
    const int before = m.NoticesMade();
    while (m.NoticesMade() == before) frames(1);
    platform::Node* n = notices.child(notices.child_count() - 1);
    platform::Ref<platform::Node> ref(n);
    auto alpha = [](platform::Node* x) { return x->get<platform::Graphic>()->color().a; };
    EXPECT_NEAR(n->local_position().y, 400, 8);
    advance(1.0);
    EXPECT_NEAR(alpha(n->find("bg")), 0.5f, 0.05f);
    EXPECT_NEAR(alpha(n->find("text")), 1.0f, 0.05f);
    advance(0.75);
    EXPECT_LT(alpha(n->find("text")), 0.6f) << "fading out from 1.5 s";
    EXPECT_GT(n->local_position().y, 455);
    advance(0.3);
    EXPECT_NEAR(n->local_position().y, 467, 0.5);
    EXPECT_NEAR(alpha(n->find("text")), 0.0f, 0.02f);
    advance(0.5);
    EXPECT_EQ(ref.get(), nullptr) << "destroyed 2.5 s after it was made";
    // Hidden: every notice goes at once.
    m.node().set_active(false);
    frames(1);
    EXPECT_EQ(notices.child_count(), 0u);
}

TEST_F(AwardMarqueeView, TheBitcoinVariantShowsTheReferenceServersPriceTimesTheTenthOfABitcoin) {
    marquee().SetBTC(true);
    CashOutAwardMarquee& m = open();
    EXPECT_EQ(text(*m.node().find("all"), "amountText"), "0.1");
    EXPECT_DOUBLE_EQ(m.MyCash(), 0.1);
    ASSERT_TRUE(price_changes(CashOutAwardMarquee::kNoPrice));
    EXPECT_EQ(m.PriceText(), " \u2248 3000.00 USD");
    EXPECT_EQ(text(*m.node().find("all"), "usdText"), m.PriceText());
    EXPECT_EQ(requests_to("/v2/assets/bitcoin/markets"), 1);
    advance(3);
    EXPECT_EQ(m.PriceRequests(), 1) << "a price that arrived is not asked again";
}

// A market service that answers garbage (or nothing in time) shows " ≈ 0 USD" and is asked again a
// second after each failure, only while the panel is open.
TEST_F(AwardMarqueeView, ABadPriceReplyShowsZeroAndIsAskedAgainEverySecondWhileOpen) {
    std::atomic<int> asked{0};
    std::atomic<bool> good{false};
    redeem_test::FakeHttpServer market;
    market.get("/v2/assets/bitcoin/markets", [&](const httplib::Request&, httplib::Response& res) {
        ++asked;
        if (good) res.set_content(R"({"data":[{"priceUsd":"50000"}]})", "application/json");
        else if (asked % 2) res.set_content(R"({"data":[{"priceUsd":"n/a"}]})", "application/json");
        else res.set_content("<html>", "text/html");
    });
    market.start();
    ctx().set_setting("market.url", market.base_url());
    marquee().SetBTC(true);
    CashOutAwardMarquee& m = open();
    settle(3);
    EXPECT_EQ(asked.load(), 1);
    EXPECT_EQ(m.PriceText(), CashOutAwardMarquee::kNoPrice);
    advance(0.9);
    settle(1);
    EXPECT_EQ(asked.load(), 1) << "not before a second";
    advance(0.2);
    settle(2);
    EXPECT_EQ(asked.load(), 2);
    EXPECT_EQ(m.PriceText(), CashOutAwardMarquee::kNoPrice);
    for (int k = 0; k < 3; ++k) {
        advance(1.05);
        settle(2);
    }
    EXPECT_EQ(asked.load(), 5);
    EXPECT_GE(log_count("no bitcoin price"), 5u);
    // Closed: no more requests.
    m.node().set_active(false);
    advance(3);
    settle(2);
    EXPECT_EQ(asked.load(), 5);
    // Open again with the service mended: the price arrives.
    good = true;
    open();
    ASSERT_TRUE(price_changes(CashOutAwardMarquee::kNoPrice));
    EXPECT_EQ(m.PriceText(), " \u2248 5000.00 USD");
}

TEST_F(AwardMarqueeView, AStalledPriceRequestTimesOutAfterFiveSecondsAndIsAskedAgain) {
    std::atomic<int> asked{0};
    std::atomic<bool> release{false};
    redeem_test::FakeHttpServer market;
    market.get("/v2/assets/bitcoin/markets", [&](const httplib::Request&, httplib::Response& res) {
        ++asked;
        for (int k = 0; k < 800 && !release; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        res.set_content(R"({"data":[{"priceUsd":"1"}]})", "application/json");
    });
    market.start();
    ctx().set_setting("market.url", market.base_url());
    marquee().SetBTC(true);
    CashOutAwardMarquee& m = open();
    const auto t0 = std::chrono::steady_clock::now();
    settle(1);  // waits for the transfer: it ends by its time-out
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    release = true;
    EXPECT_GT(waited, 4.5);
    EXPECT_LT(waited, 7.5);
    EXPECT_EQ(m.PriceText(), CashOutAwardMarquee::kNoPrice);
    advance(1.1);
    EXPECT_EQ(m.PriceRequests(), 2);
    m.node().set_active(false);
    frames(1);
}

TEST_F(AwardMarqueeView, TheSlideshowRunsAPayPalNoticeAcrossTheMainScreenWhileTheFeatureIsOpen) {
    platform::Node& slide = canvas_node("SlideShow");
    ASSERT_TRUE(slide.active_self()) << "shown with the hub";
    auto* show = slide.get<CashOutSlideShow>();
    ASSERT_NE(show, nullptr);
    platform::Node& banner = *slide.find("banner");
    EXPECT_FALSE(banner.active_self()) << "hidden until the first slide";
    // The first slide comes 1 to 3.5 s after the first frame.
    int frame = 0;
    while (show->Slides() == 0 && frame < 4 * 60) frames(1), ++frame;
    ASSERT_EQ(show->Slides(), 1);
    EXPECT_GE(frame, 55);
    EXPECT_LE(frame, 3.5 * 60 + 2);
    EXPECT_TRUE(banner.active_self());
    EXPECT_EQ(show->LastText().rfind("Congratulations!", 0), 0u) << show->LastText();
    EXPECT_NE(show->LastText().find("Withdrew $"), std::string::npos);
    platform::Node& text = *banner.find("text");
    EXPECT_NEAR(text.local_position().x, 1333, 120);
    advance(12.5);
    EXPECT_NEAR(text.local_position().x, 0, 120) << "a linear run: half way at half time";
    advance(12.6);
    EXPECT_FALSE(show->Running());
    EXPECT_NEAR(text.local_position().x, -1333, 1);
    advance(0.6);
    EXPECT_EQ(show->Slides(), 1) << "at least a second between slides";
    EXPECT_FALSE(banner.active_self()) << "faded out and hidden between slides";
    advance(3.0);
    EXPECT_EQ(show->Slides(), 2);
}

}  // namespace
}  // namespace Velmora::CashOut
