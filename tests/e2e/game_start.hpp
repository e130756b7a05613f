#pragma once
// Starting the built game for an end-to-end test: the command line of a headless run under the
// automation driver (its embedded economy server keeps its orders in the data folder), the wait for
// the cash-out feature, and Play on the start overlay, which lies over every view and takes every
// tap until then. Each step keeps the game time it takes explicit, since the tests count it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/game_process.hpp"
#include "support/temp_dir.hpp"

namespace e2e {

/// The command line of a headless game under the driver with its data in `dir`, on the device clock
/// `clock` ("YYYY-MM-DD hh:mm:ss", local time) and the random seed `seed`, followed by `extra`.
inline std::vector<std::string> game_args(const testing_support::TempDir& dir, const std::string& clock, int seed,
                                          const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{"--headless", "--automation", "--data-dir", dir.path().string(),
                                  "--clock",    clock,          "--seed",     std::to_string(seed)};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

/// Starts the game with `game_args(dir, clock, seed, extra)`.
inline std::unique_ptr<testing_support::GameProcess> start_game(const testing_support::TempDir& dir,
                                                                const std::string& clock, int seed,
                                                                const std::vector<std::string>& extra = {}) {
    return std::make_unique<testing_support::GameProcess>(game_args(dir, clock, seed, extra));
}

/// Runs `seconds` of game time (frames of the game's own step).
inline void advance(testing_support::GameProcess& game, double seconds) {
    game.send({{"cmd", "advance"}, {"seconds", seconds}});
}

/// Runs `seconds` of game time at once (none with 0), then quarter seconds while the cash-out feature
/// is still closed (and, with `network_clock`, the server has not yet told the network clock), 40 at
/// the most; fails the test if the feature does not open.
inline void wait_for_feature(testing_support::GameProcess& game, double seconds, bool network_clock = false) {
    using testing_support::query;
    auto ready = [&] {
        return query(game, "cashout.open") == true && (!network_clock || query(game, "online.clock")["known"] == true);
    };
    if (seconds > 0) advance(game, seconds);
    for (int i = 0; i < 40 && !ready(); ++i) advance(game, 0.25);
    ASSERT_EQ(query(game, "cashout.open"), true);
    if (network_clock) {
        ASSERT_EQ(query(game, "online.clock")["known"], true);
    }
}

/// Taps Play on the start overlay; fails the test unless the tap reached the button. The overlay
/// lets taps through at once and fades out over the next frames.
inline void tap_play(testing_support::GameProcess& game) {
    const nlohmann::ordered_json r = game.send({{"cmd", "tap"}, {"path", "OV_StartupView/all/StartBtn"}});
    ASSERT_TRUE(r.value("ok", false) && r.value("reached", false)) << r.dump();
}

/// Taps Play and runs frames, `step` at a time, until the start overlay has gone (120 frames at the
/// most); fails the test if it stays.
inline void leave_start_overlay(testing_support::GameProcess& game, int step) {
    using testing_support::query;
    ASSERT_NO_FATAL_FAILURE(tap_play(game));
    for (int i = 0; i < 120 && query(game, "hud.state")["startupVisible"] != false; i += step)
        game.send({{"cmd", "step"}, {"frames", step}});
    ASSERT_EQ(query(game, "hud.state")["startupVisible"], false);
}

/// Marks the cash-out walkthrough as done, so that the first PayPal claim starts no mask over the
/// views.
inline void skip_cash_out_walkthrough(testing_support::GameProcess& game) {
    game.send({{"cmd", "store.set"}, {"key", "CashOutNewGuide"}, {"type", "int"}, {"value", 2}});
}

}  // namespace e2e
