/*
 * Drives the built game as a child process over its line-based JSON command channel and checks the
 * driver itself: error replies, the clock, the key-value store and long sessions. Each test
 * creates its own data directory and game process, sends commands one at a time and reads each
 * reply before going on. What a command changes stays in that process or directory, so later
 * expectations in a test depend on the commands before them.
 */
#include <gtest/gtest.h>

#include "game_start.hpp"

using nlohmann::ordered_json;
using testing_support::GameProcess;
using testing_support::TempDir;

namespace {

// The fixed clock start is what the exact date strings expected below are counted from.
std::vector<std::string> driver_args(const TempDir& dir) { return e2e::game_args(dir, "2026-05-01 08:00:00", 7); }

TEST(DriverSessionTest, FailureRepliesForBadInputAndTheDriverKeepsRunning) {
    TempDir dir;
    GameProcess game(driver_args(dir));
    // Each line is paired with a fragment its error text must contain. The clock shifts probe
    // different limits: -9.3e18 lies beyond a signed 64-bit integer, while -1e11 fits one but is
    // over 3,100 years, which from 2026 lands before year 1.
    struct Case {
        std::string line;
        const char* error_contains;
    } cases[] = {
        {"not json", "malformed"},
        {"[1,2,3]", "object"},
        {R"({"nocmd":1})", "cmd"},
        {R"({"cmd":"fly"})", "unknown command"},
        {R"({"cmd":"step","frames":-1})", "frames"},
        {R"({"cmd":"step","frames":"x"})", "frames"},
        {R"({"cmd":"step","dt":0})", "dt"},
        {R"({"cmd":"clock.set","local":"soon"})", "local"},
        {R"({"cmd":"clock.set","local":"0000-12-31 23:59:59"})", "local"},
        {R"({"cmd":"clock.shift","seconds":-9.3e18})", "outside its range"},
        {R"({"cmd":"clock.shift","seconds":1e300})", "outside its range"},
        {R"({"cmd":"clock.shift","seconds":-1e11})", "outside its range"},
        {R"({"cmd":"store.set","key":"k","type":"int","value":1.5})", "integer"},
        {R"({"cmd":"store.set","key":"k","type":"int","value":9999999999})", "32 bits"},
        {R"({"cmd":"store.set","key":"k","type":"blob","value":1})", "type"},
        {R"({"cmd":"query","name":"no.such.query"})", "no query"},
        {R"({"cmd":"node"})", "path"},
        {"{\"cmd\":\"store.get\",\"key\":\"\xff\xfe\"}", ""},
    };
    for (const auto& c : cases) {
        auto reply = ordered_json::parse(game.send_raw(c.line));
        // Only the presence of "ok" is required here, not its value, so this case leaves the error
        // text unchecked.
        if (c.line.find("store.get") != std::string::npos) {
            // Invalid UTF-8 in a key is a parse failure of the line, still a reply.
            EXPECT_TRUE(reply.contains("ok")) << c.line;
            continue;
        }
        EXPECT_EQ(reply["ok"], false) << c.line;
        EXPECT_NE(reply["error"].get<std::string>().find(c.error_contains), std::string::npos)
            << c.line << " -> " << reply.dump();
    }
    // Frame 2 after a two-frame step shows that none of the refused commands, the bad steps
    // included, moved the game on. The id sent must come back in the reply.
    auto step = game.send({{"cmd", "step"}, {"frames", 2}, {"id", 42}});
    EXPECT_EQ(step["ok"], true);
    EXPECT_EQ(step["frame"], 2);
    EXPECT_EQ(step["id"], 42);
    EXPECT_EQ(game.send({{"cmd", "quit"}})["ok"], true);
    EXPECT_EQ(game.wait(), 0);
}

TEST(DriverSessionTest, TimeMovesOnlyWithCommands) {
    TempDir dir;
    GameProcess game(driver_args(dir));
    EXPECT_EQ(game.send({{"cmd", "clock.get"}})["local"], "2026-05-01 08:00:00");
    auto adv = game.send({{"cmd", "advance"}, {"seconds", 90}});
    // 90 s at 60 frames a second is 5400 frames.
    EXPECT_EQ(adv["frame"], 5400);
    EXPECT_NEAR(adv["time"].get<double>(), 90.0, 1e-6);
    EXPECT_EQ(game.send({{"cmd", "clock.get"}})["local"], "2026-05-01 08:01:30");
    game.send({{"cmd", "clock.shift"}, {"seconds", -3600}});
    EXPECT_EQ(game.send({{"cmd", "clock.get"}})["local"], "2026-05-01 07:01:30");
    game.send({{"cmd", "clock.set"}, {"local", "2027-01-01 00:00:00"}});
    EXPECT_EQ(game.send({{"cmd", "clock.get"}})["local"], "2027-01-01 00:00:00");
    auto step = game.send({{"cmd", "step"}, {"frames", 1}, {"dt", 0.5}});
    // 90 s plus one step of 0.5 s: the shift and the set moved the wall clock but left the game
    // time alone.
    EXPECT_NEAR(step["time"].get<double>(), 90.5, 1e-6);
    // The text shows whole seconds, so half a second is not visible yet; the second half step
    // brings it to 00:00:01.
    EXPECT_EQ(game.send({{"cmd", "clock.get"}})["local"], "2027-01-01 00:00:00");
    game.send({{"cmd", "step"}, {"frames", 1}, {"dt", 0.5}});
    EXPECT_EQ(game.send({{"cmd", "clock.get"}})["local"], "2027-01-01 00:00:01");
}

TEST(DriverSessionTest, StoredValuesSurviveGracefulAndKilledRestartsAndARealKill) {
    TempDir dir;
    {
        GameProcess game(driver_args(dir));
        EXPECT_EQ(game.send({{"cmd", "store.set"}, {"key", "OrvaneLevel"}, {"type", "int"}, {"value", 7}})["ok"], true);
        EXPECT_EQ(game.send({{"cmd", "store.set"}, {"key", "Vol"}, {"type", "float"}, {"value", 0.5}})["ok"], true);
        EXPECT_EQ(game.send({{"cmd", "restart"}})["ok"], true);
        EXPECT_EQ(game.send({{"cmd", "store.get"}, {"key", "OrvaneLevel"}})["value"], 7);
        // The line break checks that a string value passes through the line-based protocol and the
        // store unchanged.
        game.send({{"cmd", "store.set"}, {"key", "Name"}, {"type", "string"}, {"value", "x\ny"}});
        EXPECT_EQ(game.send({{"cmd", "restart"}, {"graceful", false}})["ok"], true);
        auto name = game.send({{"cmd", "store.get"}, {"key", "Name"}});
        EXPECT_EQ(name["type"], "string");
        EXPECT_EQ(name["value"], "x\ny");
        // A write acknowledged just before SIGKILL must be there afterwards.
        for (int i = 0; i < 50; ++i)
            game.send({{"cmd", "store.set"}, {"key", "K" + std::to_string(i)}, {"type", "int"}, {"value", i}});
        game.kill_now();
    }
    // Runs on the same directory once the first process is gone, so what it reads can only come
    // from what was stored there.
    GameProcess again(driver_args(dir));
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(again.send({{"cmd", "store.get"}, {"key", "K" + std::to_string(i)}})["value"], i);
    EXPECT_EQ(again.send({{"cmd", "store.get"}, {"key", "Vol"}})["value"], 0.5);
    auto keys = again.send({{"cmd", "store.keys"}, {"prefix", "K4"}})["keys"];
    // The prefix matches K4 itself and K40 to K49, which makes 11.
    EXPECT_EQ(keys.size(), 11u);
    again.send({{"cmd", "store.delete"}, {"key", "Vol"}});
    EXPECT_EQ(again.send({{"cmd", "store.get"}, {"key", "Vol"}})["exists"], false);
}

// A long scripted session: every reply must be a success.
TEST(DriverSessionTest, ThousandsOfMixedCommandsWithoutAFailure) {
    TempDir dir;
    GameProcess game(driver_args(dir));
    int failures = 0;
    for (int i = 0; i < 3000; ++i) {
        ordered_json req;
        switch (i % 6) {
            case 0: req = {{"cmd", "step"}, {"frames", 1 + i % 5}}; break;
            case 1: req = {{"cmd", "store.set"}, {"key", "S" + std::to_string(i % 97)}, {"type", "int"}, {"value", i}}; break;
            // The moduli 97 and 89 differ, so some reads ask for a key not written yet, as S2 at i
            // = 2; that must be a success too.
            case 2: req = {{"cmd", "store.get"}, {"key", "S" + std::to_string(i % 89)}}; break;
            case 3:
                req = i % 2 ? ordered_json{{"cmd", "node"}, {"path", "Game"}}
                            : ordered_json{{"cmd", "post"}, {"message", "CashOutFormCount"}, {"payload", {i % 4 == 0}}};
                break;
            case 4: req = {{"cmd", "clock.get"}}; break;
            // 300 is a multiple of 6, so i = 5, 305, 605 and so on all land in this case: ten
            // restarts in the run, graceful and not in turn, starting with a graceful one.
            case 5: req = i % 300 == 5 ? ordered_json{{"cmd", "restart"}, {"graceful", (i / 300) % 2 == 0}}
                                       : ordered_json{{"cmd", "log"}, {"since", 1000000}};
                break;
        }
        auto reply = game.send(req);
        if (reply["ok"] != true) {
            ++failures;
            ADD_FAILURE() << req.dump() << " -> " << reply.dump();
            // Leaves the loop at the sixth failure, so a broken session doesn't flood the log; the
            // quit below is still sent.
            if (failures > 5) break;
        }
    }
    EXPECT_EQ(game.send({{"cmd", "quit"}})["ok"], true);
    EXPECT_EQ(game.wait(), 0);
}

}  // namespace
