// The iPhone prize panel through the automation driver of the built game on its embedded economy
// server: the icon on the Amazon page opens the panel; the wheel spins free once per calendar day of
// the network clock (across a month end, after days pass and a restart) and then only after an
// advert; the reward pop-up, the bubbles and the level tasks credit the redeem counters once.

#include <gtest/gtest.h>

#include "support/game_process.hpp"
#include "support/temp_dir.hpp"

using nlohmann::ordered_json;
using testing_support::GameProcess;
using testing_support::query;
using testing_support::TempDir;

namespace {

// Plays the panel as a player would, with taps on scene paths below this root, and also calls the
// same actions through driver queries, which shows that a press is refused by the game's logic and
// not just by a disabled button. Each test starts its own game, goes through `open_feature`, and
// reaches the panel or its icon from the Amazon page. `panel` returns a snapshot, so it has to be
// asked again after each action that may change it. `finish_prize` clears whatever a prize opened
// before the test goes on.
const std::string kPanel = "CashOutCanvas/Iphone12Panel";

ordered_json tap(GameProcess& game, const std::string& path) { return game.send({{"cmd", "tap"}, {"path", path}}); }

std::vector<std::string> game_args(const TempDir& dir, const char* clock) {
    return {"--headless", "--automation", "--data-dir", dir.path().string(), "--clock", clock, "--seed", "5"};
}

// Needs a freshly started or restarted game, since it taps Play on the start overlay. The single
// frame at the end lets the tap take effect before the next one.
void open_feature(GameProcess& game) {
    game.send({{"cmd", "advance"}, {"seconds", 2}});
    ASSERT_EQ(query(game, "cashout.open"), true);
    ASSERT_EQ(tap(game, "OV_StartupView/all/StartBtn")["reached"], true);
    game.send({{"cmd", "step"}});
}

ordered_json panel(GameProcess& game) { return query(game, "iphone.panel"); }
double pieces(GameProcess& game) { return query(game, "rdm.cash", {"Puzzle"}).get<double>(); }

void open_panel(GameProcess& game) {
    ASSERT_EQ(tap(game, "CashOutCanvas/CashOutView/amazonBtn")["reached"], true);
    // Game time has to pass between the two taps, so that the Amazon page is up when its icon is
    // tapped.
    game.send({{"cmd", "advance"}, {"seconds", 0.6}});
    auto r = tap(game, "CashOutCanvas/AmazonView/Iphone12View");
    ASSERT_EQ(r["reached"], true) << r.dump();
    game.send({{"cmd", "step"}});
    auto p = panel(game);
    ASSERT_EQ(p["shown"], true) << p.dump();
    EXPECT_EQ(query(game, "ui.rect", {"CashOutCanvas/AmazonView/Iphone12View"})["visible"], false)
        << "the page stepped aside";
}

// Ends whatever the wheel's prize opened: the claim view by its button, the pop-up by its take (or
// advert) button. Returns the prize's event.
std::string finish_prize(GameProcess& game) {
    auto p = panel(game);
    if (p["popup"]["open"] == true) {
        // Read before the taps below, because they close the pop-up this value describes.
        const std::string state = p["popup"]["state"];
        // The buttons are tried in turn, and the pop-up is queried afresh before each further tap:
        // one that has closed must not be tapped again, and one that is still open gets the next
        // button.
        if (p["popup"]["takeButton"] == true) tap(game, kPanel + "/AdView/panel/noADBtn");
        if (panel(game)["popup"]["open"] == true) tap(game, kPanel + "/AdView/panel/double_RedeemBtn");
        if (panel(game)["popup"]["open"] == true) {
            tap(game, kPanel + "/AdView/panel/watchAdBtn");
            // The tests set adverts to last 1 s, so 3 s covers the advert and the payment after
            // it.
            game.send({{"cmd", "advance"}, {"seconds", 3}});
        }
        return state;
    }
    auto c = query(game, "claim.cash");
    // With neither a pop-up nor a claim view open there is nothing to close, and the empty string
    // says so.
    if (c["showing"] != true) return "";
    const std::string panelName =
        c["currency"] == "Amazon" ? "AmazonReceive" : c["currency"] == "BTC" ? "BtcReceive" : "PayPalReceive";
    tap(game, c["path"].get<std::string>() + "/" + panelName + "/" + (c["needsAdvert"] == true ? "AdRedeem" : "Redeem"));
    // Waits for the claim view to close, 600 frames at the most. The event returned below comes
    // from the snapshot taken before the tap, so it is still there once the view has gone.
    for (int i = 0; i < 600 && query(game, "claim.cash")["showing"] == true; ++i) game.send({{"cmd", "step"}});
    return c["event"];
}

TEST(IphonePanelDriverTest, WheelSpinsFreeOncePerCalendarDayThenOnlyAfterAnAdvert) {
    TempDir dir;
    // Nine in the evening on the last day of a month: the four hours passed later cross midnight
    // and the month end together.
    auto game = std::make_unique<GameProcess>(game_args(dir, "2026-01-31 21:00:00"));
    open_feature(*game);
    game->send({{"cmd", "ads.set"}, {"outcome", "reward"}, {"seconds", 1}});
    open_panel(*game);
    ASSERT_EQ(tap(*game, kPanel + "/tabs/spin")["reached"], true);
    auto p = panel(*game);
    EXPECT_EQ(p["tab"], "spin");
    ASSERT_EQ(p["wheel"]["free"], true) << p.dump();

    ASSERT_EQ(tap(*game, kPanel + "/spin/spinBtn")["reached"], true);
    game->send({{"cmd", "advance"}, {"seconds", 0.2}});
    p = panel(*game);
    EXPECT_EQ(p["wheel"]["spinning"], true);
    EXPECT_EQ(p["wheel"]["free"], false) << "the free spin is used at the press";
    EXPECT_EQ(p["wheel"]["buttonEnabled"], false);
    // The default in `value` makes a reply without a "reached" field count as not reached.
    EXPECT_FALSE(tap(*game, kPanel + "/tabs/earn").value("reached", false)) << "no tab change while the light walks";
    // The query goes past the disabled button, so the running spin itself must refuse a second
    // one.
    EXPECT_EQ(query(*game, "iphone.spin"), "ignored");
    game->send({{"cmd", "advance"}, {"seconds", 7.5}});
    p = panel(*game);
    ASSERT_EQ(p["wheel"]["spins"], 1) << p.dump();
    const int lights = p["wheel"]["lights"];
    EXPECT_GE(lights, 26);
    EXPECT_LE(lights, 37);
    // The light starts on position 0 and goes round 8 positions, so the last of n lights is at (n
    // - 1) % 8. With 26 lights that is 25 % 8 = 1, with 37 it is 36 % 8 = 4. Positions 1 and 6
    // carry each other's picture number, so 26 lights must give picture 6, while 37 give picture
    // 4.
    const int position = (lights - 1) % 8;
    EXPECT_EQ(p["wheel"]["lastImage"], position == 1 ? 6 : position == 6 ? 1 : position);
    EXPECT_EQ(p["wheel"]["lastFree"].get<std::string>().substr(0, 10), "2026-01-31");
    // Checks that the view opened belongs to the prize the wheel reports, and closes it so that
    // the next spin can start.
    EXPECT_EQ(finish_prize(*game), p["wheel"]["lastPrize"]);

    // The same evening: an advert decides. Skipped: a tip and no spin.
    game->send({{"cmd", "ads.set"}, {"outcome", "skip"}, {"seconds", 1}});
    // The answer names only the way the spin is to be paid for. The count of spins must stay at 1
    // when the advert is skipped.
    EXPECT_EQ(query(*game, "iphone.spin"), "advert");
    game->send({{"cmd", "advance"}, {"seconds", 2}});
    p = panel(*game);
    EXPECT_EQ(p["wheel"]["spins"], 1);
    EXPECT_EQ(p["wheel"]["phase"], "idle");
    EXPECT_EQ(p["tip"], "Skip ads, lose rewards.");
    game->send({{"cmd", "ads.set"}, {"outcome", "reward"}, {"seconds", 1}});
    EXPECT_EQ(query(*game, "iphone.spin"), "advert");
    // Long enough for the 1 s advert and the whole walk of the light after it.
    game->send({{"cmd", "advance"}, {"seconds", 9}});
    p = panel(*game);
    EXPECT_EQ(p["wheel"]["spins"], 2) << p.dump();
    finish_prize(*game);
    game->send({{"cmd", "advance"}, {"seconds", 2.5}});
    EXPECT_EQ(panel(*game)["wheel"]["backEnabled"], true);

    // Past midnight into February (day number 1 < 31): free again, also after a restart.
    game->send({{"cmd", "clock.pass"}, {"seconds", 4 * 3600}});
    game->send({{"cmd", "restart"}});
    open_feature(*game);
    open_panel(*game);
    p = panel(*game);
    EXPECT_EQ(p["wheel"]["free"], true) << p.dump();
    // The record of the last free spin outlives the restart and still names January, while the
    // wheel is already free for the new day.
    EXPECT_EQ(p["wheel"]["lastFree"].get<std::string>().substr(0, 10), "2026-01-31");
    EXPECT_EQ(query(*game, "iphone.tab", {"spin"}), true);
    EXPECT_EQ(query(*game, "iphone.spin"), "free");
}

TEST(IphonePanelDriverTest, PopupBubblesAndTasksCreditTheRedeemCountersOnce) {
    TempDir dir;
    auto game = std::make_unique<GameProcess>(game_args(dir, "2026-05-01 10:00:00"));
    open_feature(*game);
    game->send({{"cmd", "ads.set"}, {"outcome", "reward"}, {"seconds", 1}});
    open_panel(*game);
    auto p = panel(*game);
    ASSERT_EQ(p["bubbles"].size(), 6u);
    std::set<int> used;
    // A set drops duplicates, so six bubbles giving six indices proves that the pictures all
    // differ.
    for (auto& b : p["bubbles"]) used.insert(b["index"].get<int>());
    EXPECT_EQ(used.size(), 6u) << "no picture twice: " << p.dump();
    ASSERT_EQ(p["prizes"].size(), query(*game, "iphone.entries").size()) << "one row per \"Puzzle\" item";
    EXPECT_EQ(p["prizes"][0]["text"], "0.00/100");

    // Level tasks: locked below their level, claimed once when reached (5 fixed pieces for task 3).
    EXPECT_EQ(p["tasks"][2]["pressable"], false);
    EXPECT_FALSE(tap(*game, kPanel + "/earn/tasks/Task2/btn").value("reached", false));
    // Task indices count from 0, so index 2 is task 3. Level 12 is enough for it but not for index
    // 3, which must stay locked.
    game->send({{"cmd", "store.set"}, {"key", "CardhavenLevel"}, {"type", "int"}, {"value", 12}});
    // The level was written straight to the store, so the tab is left and entered again and the
    // update message posted before the panel is checked.
    query(*game, "iphone.tab", {"prizes"});
    query(*game, "iphone.tab", {"earn"});
    game->send({{"cmd", "post"}, {"message", "Iphone12UpdatePuzzleAmount"}});
    p = panel(*game);
    EXPECT_EQ(p["level"], 12);
    ASSERT_EQ(p["tasks"][2]["pressable"], true) << p.dump();
    EXPECT_EQ(p["tasks"][3]["pressable"], false);
    // The later sums build on this amount, so each payment shows up as a difference from it.
    const double before = pieces(*game);
    ASSERT_EQ(tap(*game, kPanel + "/earn/tasks/Task2/btn")["reached"], true);
    EXPECT_EQ(query(*game, "iphone.task", {2}), false) << "a second press while its pop-up is open";
    p = panel(*game);
    ASSERT_EQ(p["popup"]["state"], "TaskiP3") << p.dump();
    ASSERT_EQ(p["popup"]["takeButton"], true);
    ASSERT_EQ(tap(*game, kPanel + "/AdView/panel/noADBtn")["reached"], true);
    EXPECT_EQ(query(*game, "iphone.take"), false) << "a second take pays nothing";
    EXPECT_DOUBLE_EQ(pieces(*game), before + 5);
    p = panel(*game);
    EXPECT_EQ(p["tasks"][2]["claimed"], true);
    EXPECT_EQ(p["balanceText"], "5.00");
    game->send({{"cmd", "advance"}, {"seconds", 1.2}});
    EXPECT_EQ(query(*game, "ui.rect", {kPanel + "/header/balance/amountText"})["visible"], true);

    // A doubling offer paid through its advert: doubled once, whatever the advert does twice.
    ASSERT_EQ(query(*game, "iphone.popup", {"Puzzle", "SpinPZ"}), "shown");
    p = panel(*game);
    ASSERT_EQ(p["popup"]["pick"], "doubleRule");
    // Kept before the advert, as the doubled payment is worked out from it: an offer of 1.5 must
    // add 3.
    const double offered = p["popup"]["value"];
    EXPECT_EQ(query(*game, "iphone.popup", {"Puzzle", "SpinPZ"}), "ignored") << "one pop-up at a time";
    EXPECT_FALSE(tap(*game, kPanel + "/AdView/panel/closeBtn").value("reached", false)) << "no close before 3 s";
    ASSERT_EQ(tap(*game, kPanel + "/AdView/panel/watchAdBtn")["reached"], true);
    EXPECT_EQ(query(*game, "iphone.watchAd"), false);
    game->send({{"cmd", "advance"}, {"seconds", 3}});
    EXPECT_NEAR(pieces(*game), before + 5 + 2 * offered, 1e-6);
    // One credit from the task's pop-up and one from this offer; a doubled amount still counts as
    // a single credit.
    EXPECT_EQ(panel(*game)["popup"]["credits"], 2);

    // A bubble: the first tap asks once, the second nothing; it comes back with another picture.
    const int image = panel(*game)["bubbles"][0]["index"];
    ASSERT_EQ(tap(*game, kPanel + "/earn/AwardContent/Bubble0")["reached"], true);
    EXPECT_EQ(query(*game, "iphone.tapBubble", {0}), false);
    p = panel(*game);
    // Pictures from 8 up open a cash claim, 9 for "HitAM" and the others for "HitPP". Lower ones
    // may open the "CardPZ" pop-up; if none is open, the test accepts that too, since the picture
    // is drawn at random.
    if (image >= 8) {
        EXPECT_EQ(query(*game, "claim.cash")["event"], image == 9 ? "HitAM" : "HitPP");
        finish_prize(*game);
    } else if (p["popup"]["open"] == true) {
        EXPECT_EQ(p["popup"]["state"], "CardPZ");
        finish_prize(*game);
    }
    game->send({{"cmd", "advance"}, {"seconds", 1.2}});
    p = panel(*game);
    EXPECT_EQ(p["bubbles"][0]["tapped"], false);
    // Emptied first, or the indices from the start of the test would be counted along with the new
    // ones.
    used.clear();
    for (auto& b : p["bubbles"]) used.insert(b["index"].get<int>());
    EXPECT_EQ(used.size(), 6u);

    // The claim survives a restart; the counters hold what was paid.
    const double paid = pieces(*game);
    game->send({{"cmd", "restart"}});
    open_feature(*game);
    open_panel(*game);
    p = panel(*game);
    EXPECT_EQ(p["tasks"][2]["claimed"], true);
    EXPECT_EQ(p["tasks"][2]["pressable"], false);
    EXPECT_DOUBLE_EQ(pieces(*game), paid);
}

// The icon follows "SetIphone12View" and stays hidden once the panel's prize order was fulfilled.
TEST(IphonePanelDriverTest, IconHidesOnSetIphone12ViewAndAfterAFulfilledOrder) {
    TempDir dir;
    auto game = std::make_unique<GameProcess>(game_args(dir, "2026-05-01 10:00:00"));
    open_feature(*game);
    const std::string icon = "CashOutCanvas/AmazonView/Iphone12View";
    ASSERT_EQ(tap(*game, "CashOutCanvas/CashOutView/amazonBtn")["reached"], true);
    game->send({{"cmd", "advance"}, {"seconds", 0.6}});
    EXPECT_EQ(query(*game, "ui.rect", {icon})["visible"], true);
    // The payload is an array holding the message's one argument: false hides the icon, true shows
    // it. The frame that follows lets the message take effect before the icon is queried.
    game->send({{"cmd", "post"}, {"message", "SetIphone12View"}, {"payload", ordered_json::array({false})}});
    game->send({{"cmd", "step"}});
    EXPECT_EQ(query(*game, "ui.rect", {icon})["visible"], false);
    game->send({{"cmd", "post"}, {"message", "SetIphone12View"}, {"payload", ordered_json::array({true})}});
    game->send({{"cmd", "step"}});
    EXPECT_EQ(query(*game, "ui.rect", {icon})["visible"], true);

    // Sets the fulfilled order directly in the store instead of playing through one; the restart
    // makes the game start up with it.
    game->send({{"cmd", "store.set"}, {"key", "IPhone12RdmItem"}, {"type", "int"}, {"value", 1}});
    game->send({{"cmd", "restart"}});
    open_feature(*game);
    ASSERT_EQ(tap(*game, "CashOutCanvas/CashOutView/amazonBtn")["reached"], true);
    game->send({{"cmd", "advance"}, {"seconds", 0.6}});
    EXPECT_EQ(query(*game, "ui.rect", {icon})["visible"], false) << "a fulfilled order keeps the icon hidden";
    auto p = query(*game, "iphone.panel");  // the panel was never shown in this run: it still answers
    EXPECT_EQ(p["iconShown"], false);
    EXPECT_EQ(p["shown"], false);
    EXPECT_EQ(p["popup"]["open"], false);
}

}  // namespace
