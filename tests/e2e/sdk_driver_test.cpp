// The SDK bridge, the desktop advert network and the service client through the driver, as an
// outside script sees them: bridge calls, delivered messages (malformed ones too), advert settings,
// analytics events and remote settings; a kill and a restart keep the device id and the events.

#include <gtest/gtest.h>

#include "game_start.hpp"

using nlohmann::ordered_json;
using testing_support::GameProcess;
using testing_support::query;
using testing_support::TempDir;

namespace {

std::vector<std::string> args(const TempDir& dir) { return e2e::game_args(dir, "2026-05-01 08:00:00", 11); }

TEST(SdkDriverTest, BridgeAdvertsEventsAndSettingsThroughTheDriver) {
    TempDir dir;
    std::string device;
    {
        GameProcess game(args(dir));
        ASSERT_TRUE(game.send({{"cmd", "step"}, {"frames", 60}})["ok"]);
        ordered_json calls = query(game, "sdk.bridgeCalls");
        std::vector<std::string> methods;
        for (const auto& c : calls) methods.push_back(c["method"]);
        ASSERT_GE(methods.size(), 2u);
        EXPECT_NE(std::find(methods.begin(), methods.end(), "init"), methods.end());
        EXPECT_NE(std::find(methods.begin(), methods.end(), "setActivity"), methods.end());
        const uint64_t last = calls.back()["seq"];
        EXPECT_TRUE(query(game, "sdk.bridgeCalls", ordered_json::array({last})).empty());

        // Anything may be delivered; malformed payloads are logged and dropped.
        for (const char* payload : {"{", "", "[]", "{\"unitId\":1}"})
            query(game, "sdk.deliver", ordered_json::array({"onReward", payload}));
        auto bad = game.send({{"cmd", "query"}, {"name", "sdk.deliver"}, {"args", ordered_json::array({"onReward"})}});
        EXPECT_FALSE(bad["ok"]);
        auto logged = game.send({{"cmd", "log"}, {"contains", "QuiskaSDKCallback onReward "}});
        EXPECT_EQ(logged["lines"].size(), 4u) << "each message is logged before it is judged";

        EXPECT_TRUE(game.send({{"cmd", "ads.set"}, {"rewardedFill", false}, {"outcome", "skip"}, {"seconds", 5}})["ok"]);
        EXPECT_FALSE(game.send({{"cmd", "ads.set"}, {"outcome", "maybe"}})["ok"]);

        ordered_json remote = query(game, "settings.remote");
        EXPECT_EQ(remote["lastFetch"], "success");
        EXPECT_EQ(remote["values"]["Velmora_level_number"], 2);
        EXPECT_EQ(remote["values"]["Velmora_ads_Random"], 0.9);

        auto events = game.send({{"cmd", "events"}});
        EXPECT_TRUE(events["ok"]);
        EXPECT_TRUE(events["events"].is_array());
        EXPECT_FALSE(game.send({{"cmd", "events"}, {"since", -1}})["ok"]);
        // The game screen names the banner's tags (its "C_Play" comes before analytics can log).
        EXPECT_EQ(query(game, "ad.state")["bannerTags"], ordered_json({"Game", "Bottom"}));

        auto attribution = game.send({{"cmd", "log"}, {"contains", "QuiskaSDKCallback setAttributionInfo"}});
        ASSERT_EQ(attribution["lines"].size(), 1u);
        const std::string line = attribution["lines"][0]["text"];
        const auto at = line.find("\"attrid\":\"");
        ASSERT_NE(at, std::string::npos);
        device = line.substr(at + 10, 36);
        game.kill_now();
    }
    GameProcess game(args(dir));
    ASSERT_TRUE(game.send({{"cmd", "step"}, {"frames", 60}})["ok"]);
    auto attribution = game.send({{"cmd", "log"}, {"contains", "QuiskaSDKCallback setAttributionInfo"}});
    ASSERT_EQ(attribution["lines"].size(), 1u);
    EXPECT_NE(attribution["lines"][0]["text"].get<std::string>().find(device), std::string::npos)
        << "the device id made at the first start is kept";
    EXPECT_TRUE(game.send({{"cmd", "quit"}})["ok"]);
    EXPECT_EQ(game.wait(), 0);
}

}  // namespace
