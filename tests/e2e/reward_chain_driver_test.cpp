// A rewarded advert through the whole chain of the built game on its embedded economy server: the
// SDK's reward reaches the advert facade, which counts it in the cash-out layer (every open offer
// window's advert counter, the pending speed-ups) and in the redeem client ("show_ad_number"). A
// skipped advert moves none of them.

#include <map>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "game_start.hpp"

using nlohmann::ordered_json;
using testing_support::GameProcess;
using testing_support::query;
using testing_support::TempDir;

namespace {

// A counter of the redeem client's store (its keys carry the prefix "RDM_"); 0 while unwritten.
int64_t redeem_int(GameProcess& game, const std::string& name) {
    auto v = game.send({{"cmd", "store.get"}, {"key", "RDM_" + name}});
    return v["exists"] == true ? v["value"].get<int64_t>() : 0;
}

// Everything a rewarded advert moves, read through the driver.
struct Counts {
    std::map<std::string, int64_t> windows;  // each counter listed under "CashShowADKeys"
    int64_t showAdNumber = 0;
    std::map<std::string, int64_t> pending;  // seconds left of each registered pending countdown

    static Counts read(GameProcess& game) {
        Counts c;
        auto list = game.send({{"cmd", "store.get"}, {"key", "CashShowADKeys"}});
        std::string keys = list["exists"] == true ? list["value"].get<std::string>() : std::string();
        for (size_t from = 0; from <= keys.size();) {
            size_t to = keys.find('\n', from);
            if (to == std::string::npos) to = keys.size();
            if (to > from) {
                const std::string key = keys.substr(from, to - from);
                c.windows[key] = redeem_int(game, key);
            }
            from = to + 1;
        }
        c.showAdNumber = redeem_int(game, "show_ad_number");
        const ordered_json pending = query(game, "online.pending");
        for (const auto& [key, left] : pending.items()) c.pending[key] = left.get<int64_t>();
        return c;
    }
};

// Asks for a rewarded advert and runs frames until the facade has an answer; the answer's name.
std::string watch(GameProcess& game, const char* outcome) {
    EXPECT_EQ(game.send({{"cmd", "ads.set"}, {"outcome", outcome}, {"seconds", 4}})["ok"], true);
    const uint64_t since = [&] {
        ordered_json r = query(game, "ad.results");
        return r.empty() ? uint64_t(0) : r.back()["seq"].get<uint64_t>();
    }();
    query(game, "ad.showReward", {"Chain", outcome});
    for (int i = 0; i < 40; ++i) {
        game.send({{"cmd", "advance"}, {"seconds", 0.25}});
        ordered_json r = query(game, "ad.results", {since});
        if (!r.empty() && query(game, "ad.state")["showing"] == "none") return r.back()["callback"];
    }
    return "none";
}

TEST(RewardChainDriverTest, ARewardMovesEveryCounterByOneAndASkipMovesNothing) {
    TempDir dir;
    GameProcess game(e2e::game_args(dir, "2026-05-01 08:00:00", 9));
    game.send({{"cmd", "advance"}, {"seconds", 2}});
    ASSERT_EQ(query(game, "cashout.open"), true);

    // One PayPal offer walked into its pending week (a countdown that adverts speed up), and a second
    // one whose advert window is open (a counter that adverts fill).
    game.send({{"cmd", "store.set"}, {"key", "RDM_cash_amount_PayPal"}, {"type", "string"}, {"value", "100"}});
    ASSERT_EQ(query(game, "cashout.bindAccount", {"PayPal", "me@example.com", "me@example.com"}), "Ok");
    ASSERT_EQ(query(game, "cashout.offerTap", {"PayPal", 0}), "Running");
    game.send({{"cmd", "step"}, {"frames", 3}});
    for (int i = 0; i < 100; ++i) query(game, "cashout.addAdCount", {1});
    ASSERT_EQ(query(game, "cashout.offer", {"PayPal", 0})["marker"], "1");
    ASSERT_EQ(query(game, "cashout.offerTap", {"PayPal", 1}), "Running");
    game.send({{"cmd", "step"}, {"frames", 3}});

    const Counts before = Counts::read(game);
    ASSERT_FALSE(before.windows.empty()) << "an open offer window lists its advert counter";
    ASSERT_FALSE(before.pending.empty()) << "the pending offer registers its countdown";

    ASSERT_EQ(watch(game, "reward"), "success");
    const Counts after = Counts::read(game);
    for (const auto& [key, n] : before.windows) EXPECT_EQ(after.windows.at(key), n + 1) << key;
    EXPECT_EQ(after.showAdNumber, before.showAdNumber + 1);
    // One speed-up (5 minutes) per advert; the few seconds the advert ran are counted down too.
    for (const auto& [key, left] : before.pending) {
        EXPECT_LE(after.pending.at(key), left - 300) << key;
        EXPECT_GE(after.pending.at(key), left - 300 - 10) << key;
    }

    ASSERT_EQ(watch(game, "skip"), "skip");
    const Counts skipped = Counts::read(game);
    EXPECT_EQ(skipped.windows, after.windows);
    EXPECT_EQ(skipped.showAdNumber, after.showAdNumber);
    for (const auto& [key, left] : after.pending) {
        EXPECT_LE(skipped.pending.at(key), left) << key;
        EXPECT_GE(skipped.pending.at(key), left - 10) << key << ": only the time that passed";
    }
    EXPECT_EQ(game.send({{"cmd", "quit"}})["ok"], true);
    EXPECT_EQ(game.wait(), 0);
}

}  // namespace
