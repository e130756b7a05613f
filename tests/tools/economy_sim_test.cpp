// The economy simulator: seeded runs repeat byte for byte whatever the thread count, a tiny
// economy pays what a hand count says, churn and unreachable offers show as they must, the player
// model is refused with the path of the fault, and the command's exit statuses.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "economy_command.hpp"
#include "sim.hpp"
#include "sim_model.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

const char* const kFiles[] = {"daily.csv", "paid.csv", "offers.csv", "first_withdrawal.csv", "summary.csv"};

std::filesystem::path assets() { return std::filesystem::path(VELMORA_TEST_ASSETS) / "Configs"; }

// One currency "USD" whose every reward pays exactly 1 (a range of 1..1), with a pocket event
// "Hit" that always shows and is collected directly, and the items given.
std::string tiny_economy(const std::string& items) {
    return R"({"isSuccess": true, "data": {"mulit_currency": [{"currency": "USD", "is_float": "1",
      "item_configs": [)" + items + R"(],
      "pop_rules": [{"name": "event_with_rate", "pick_condition": "direct", "param": "100", "event": "Hit",
                     "coin_rule_name": "rand_coin", "coin_num": "0"},
                    {"name": "event_with_rate", "pick_condition": "ad", "param": "100", "event": "AdHit",
                     "coin_rule_name": "rand_coin", "coin_num": "0"}],
      "cash_rule": {"name": "rand_cost_total", "params": [{"param": "0,1,1"}]}}]}})";
}

// One cohort: one session of one level a day with exactly `pockets` pockets, each a "Hit".
std::string tiny_model(int pockets, const std::string& cohortExtra = "", const std::string& event = "Hit",
                       bool conditionsBeforeOrder = true) {
    std::string histogram;
    for (int k = 0; k <= pockets; ++k) histogram += (k ? "," : "") + std::string(k == pockets ? "1" : "0");
    return R"({"cohorts": [{"name": "only", "share": 1, "sessions_per_day": 1, "levels_per_session": 1,
                "advert_watch_share": 0.5)" + cohortExtra + R"(}],
               "pockets_per_level": [)" + histogram + R"(],
               "pocket_rewards": [{"currency": "USD", "event": ")" + event + R"(", "chance": 1}],
               "usd_per_unit": {"USD": 1})" +
           std::string(conditionsBeforeOrder ? R"(, "conditions_before_order": ["USD"]})" : "}");
}

economy::PlayerModel model_of(const std::string& text) {
    std::string error;
    auto m = economy::parse_player_model(text, &error);
    EXPECT_TRUE(m) << error;
    return m ? *m : economy::PlayerModel{};
}

economy::SimResult run(const std::string& economyText, const economy::PlayerModel& model, int players, int days,
                       int threads = 1, uint64_t seed = 7) {
    economy::SimOptions o;
    o.players = players;
    o.days = days;
    o.threads = threads;
    o.seed = seed;
    std::string error;
    auto r = economy::simulate(economyText, model, o, {}, &error);
    EXPECT_TRUE(r) << error;
    return r ? *r : economy::SimResult{};
}

// Lines of `file` in `dir` that start with `prefix`.
std::vector<std::string> lines(const std::filesystem::path& file, const std::string& prefix) {
    std::vector<std::string> out;
    const std::string text = read_file(file);
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

TEST(EconomySim, SameSeedSameBytesWhateverTheThreadCount) {
    const std::string economyText = read_file(assets() / "redeem_economy.json");
    const auto model = model_of(read_file(assets() / "players.json"));
    TempDir dir("sim-determinism");
    struct Run {
        const char* name;
        int threads;
        uint64_t seed;
    };
    for (const Run& r : {Run{"a", 1, 11}, Run{"b", 4, 11}, Run{"c", 4, 11}, Run{"d", 1, 12}}) {
        std::string error;
        ASSERT_TRUE(economy::write_csv(dir / r.name, run(economyText, model, 80, 5, r.threads, r.seed), model, &error))
            << error;
    }
    bool seedMatters = false;
    for (const char* f : kFiles) {
        const std::string a = read_file(dir / "a" / f);
        ASSERT_FALSE(a.empty()) << f;
        EXPECT_EQ(a, read_file(dir / "b" / f)) << f << ": 1 thread and 4 threads differ";
        EXPECT_EQ(a, read_file(dir / "c" / f)) << f << ": two runs with 4 threads differ";
        seedMatters = seedMatters || a != read_file(dir / "d" / f);
    }
    EXPECT_TRUE(seedMatters) << "another seed gave the very same figures: the draws do not reach the rules";
}

TEST(EconomySim, TinyEconomyPaysWhatAHandCountSays) {
    // Five pockets a day pay 5. Day 0: "$5" is bought (the "$3" needs a second active day), the
    // balance is 0. Day 1: 5 again, "$3" is now reachable: bought, 2 left. Day 2: 7, nothing left
    // to order (an offer is delivered once). Paid: 5 on day 0 and 3 on day 1, per player.
    const std::string economyText = tiny_economy(
        R"({"item_name": "$3", "value": "3", "item_conditions": [{"name": "active_day", "param": "2", "op": ">="}]},
           {"item_name": "$5", "value": "5.00", "item_conditions": []})");
    const auto model = model_of(tiny_model(5));
    const auto r = run(economyText, model, 10, 3, 2);
    ASSERT_EQ(r.cohorts.size(), 1u);
    const auto& c = r.cohorts[0];
    EXPECT_EQ(c.players, 10);
    EXPECT_EQ(c.playerDays, 30);
    ASSERT_EQ(r.currencies.size(), 1u);
    EXPECT_EQ(r.currencies[0].decimals, 2);  // from "5.00"
    EXPECT_EQ(c.days[0].paid[0], 10 * 500);
    EXPECT_EQ(c.days[1].paid[0], 10 * 300);
    EXPECT_EQ(c.days[2].paid[0], 0);
    EXPECT_EQ(c.days[0].ordersToReview + c.days[1].ordersToReview + c.days[2].ordersToReview, 20);
    EXPECT_EQ(c.days[0].firstWithdrawals, 10);
    EXPECT_EQ(c.days[1].firstWithdrawals, 0);

    TempDir dir("sim-tiny");
    std::string error;
    ASSERT_TRUE(economy::write_csv(dir.path(), r, model, &error)) << error;
    EXPECT_EQ(lines(dir / "paid.csv", "only,"),
              (std::vector<std::string>{"only,0,USD,50.00,10", "only,1,USD,30.00,10", "only,2,USD,0.00,0"}));
    EXPECT_EQ(lines(dir / "summary.csv", "all,"), std::vector<std::string>{"all,10,30,0,20,80.00,,0"});
    EXPECT_EQ(lines(dir / "offers.csv", "all,"),
              (std::vector<std::string>{"all,USD,$3,3.00,10,1.0000", "all,USD,$5,5.00,10,1.0000"}));
    EXPECT_EQ(lines(dir / "first_withdrawal.csv", "all,0,"), std::vector<std::string>{"all,0,10"});

    // A review that refuses every order: the orders still reach it, nothing is paid or deducted
    // (so on day 1 the "$3" finds the balance of 10 and goes to review as well).
    economy::SimOptions o;
    o.players = 10;
    o.days = 3;
    o.refuseShare = 1;
    const auto refused = economy::simulate(economyText, model, o, {}, &error);
    ASSERT_TRUE(refused) << error;
    const auto& rc = refused->cohorts[0];
    EXPECT_EQ(rc.days[0].ordersToReview + rc.days[1].ordersToReview, 20);
    for (const auto& d : rc.days) EXPECT_EQ(d.paid[0] + d.firstWithdrawals, 0);
}

TEST(EconomySim, AdvertRewardsPayOnlyWhenTheAdvertIsWatched) {
    // Every pocket offers a reward that pays only after an advert; half the adverts are watched,
    // so about half of the 2000 offers count as watched adverts, and the "$1" that needs three of
    // them is reached by the players who watched at least three of their ten.
    const std::string economyText =
        tiny_economy(R"({"item_name": "$1", "value": "1", "item_conditions": [{"name": "show_ad_number", "param": "3", "op": ">="}]})");
    const auto r = run(economyText, model_of(tiny_model(10, "", "AdHit")), 200, 1);
    const auto& day = r.cohorts[0].days[0];
    EXPECT_GT(day.advertsWatched, 850);
    EXPECT_LT(day.advertsWatched, 1150);
    // Reached: a player with 3 adverts or more (of 10 offers at one half): 1 - P(X <= 2) ~ 94.5 %.
    EXPECT_GT(r.cohorts[0].offersReached[0], 170);
    EXPECT_LT(r.cohorts[0].offersReached[0], 200);
}

TEST(EconomySim, ChurnOfOneLeavesOneDayEachAndAnUnreachableOfferNoOne) {
    const std::string economyText = tiny_economy(
        R"({"item_name": "far", "value": "1", "item_conditions": [{"name": "cp_level", "param": "1000", "op": ">="}]},
           {"item_name": "near", "value": "1", "item_conditions": []})");
    const auto model = model_of(tiny_model(2, R"(, "churn_per_day": 1)"));
    const auto r = run(economyText, model, 40, 5, 3);
    const auto& c = r.cohorts[0];
    EXPECT_EQ(c.playerDays, 40);
    EXPECT_EQ(c.days[0].activePlayers, 40);
    for (int d = 1; d < 5; ++d) EXPECT_EQ(c.days[static_cast<std::size_t>(d)].activePlayers, 0) << d;
    TempDir dir("sim-reach");
    std::string error;
    ASSERT_TRUE(economy::write_csv(dir.path(), r, model, &error)) << error;
    EXPECT_EQ(lines(dir / "offers.csv", "all,"),
              (std::vector<std::string>{"all,USD,far,1,0,0.0000", "all,USD,near,1,40,1.0000"}));

    // Ordered on the balance alone (as the withdrawal pages do), the far offer goes to review too.
    const auto onBalance = run(economyText, model_of(tiny_model(2, R"(, "churn_per_day": 1)", "Hit", false)), 40, 5);
    EXPECT_EQ(onBalance.cohorts[0].offersReached, (std::vector<int64_t>{40, 40}));

    // days_played caps the days the same way.
    const auto capped = run(economyText, model_of(tiny_model(2, R"(, "days_played": 2)")), 10, 5);
    EXPECT_EQ(capped.cohorts[0].playerDays, 20);
}

TEST(EconomySim, PlayerModelErrorsNameThePath) {
    struct Case {
        std::string text;
        std::string says;
    };
    const std::string ok = tiny_model(2);
    auto with = [&](const std::string& from, const std::string& to) {
        std::string t = ok;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    const std::vector<Case> cases = {
        {"{", "$: not JSON"},
        {"[]", "$: expected an object"},
        {R"({"pockets_per_level": [1]})", "$: required key \"cohorts\" is missing"},
        {with("\"share\": 1", "\"share\": 0.5"), "cohorts: the shares add up to 0.5, not 1"},
        {with("\"share\": 1", "\"share\": \"1\""), "cohorts[0].share: expected a number"},
        {with("\"advert_watch_share\": 0.5", "\"advert_watch_share\": 1.5"), "cohorts[0].advert_watch_share: expected a number in 0..1"},
        {with("\"name\": \"only\"", "\"name\": \"all\""), "cohorts[0].name: \"all\""},
        {with("\"levels_per_session\"", "\"levels_per_sesion\""), "cohorts[0].levels_per_sesion: unknown key"},
        {with("\"pockets_per_level\": [0,0,1]", "\"pockets_per_level\": [0,0,0]"), "pockets_per_level: needs at least one positive weight"},
        {with("\"chance\": 1", "\"chance\": 0.7}, {\"currency\": \"USD\", \"event\": \"AdHit\", \"chance\": 0.6"),
         "pocket_rewards: the chances of one pocket add up to 1.3"},
        {with("\"event\": \"Hit\"", "\"event\": \"\""), "pocket_rewards[0].event: expected a non-empty string"},
        {with("\"usd_per_unit\": {\"USD\": 1}", "\"usd_per_unit\": {\"USD\": -1}"), "usd_per_unit.USD: expected a number in 0.."},
        {with("\"sessions_per_day\": 1", "\"sessions_per_day\": 0"), "cohorts[0].sessions_per_day: expected a number in 1..100"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(economy::parse_player_model(c.text, &error)) << c.text;
        EXPECT_EQ(error.rfind(c.says, 0), 0u) << "got: " << error << "\nwanted it to start with: " << c.says;
    }
    // The bundled model reads.
    model_of(read_file(assets() / "players.json"));
}

TEST(EconomySim, UnitsFormatWithoutFloatNoise) {
    EXPECT_EQ(economy::format_units(1234, 2), "12.34");
    EXPECT_EQ(economy::format_units(5, 3), "0.005");
    EXPECT_EQ(economy::format_units(0, 2), "0.00");
    EXPECT_EQ(economy::format_units(-15, 1), "-1.5");
    EXPECT_EQ(economy::format_units(42, 0), "42");
}

std::pair<int, std::string> tool(const std::string& args) {
    return economy_test::run_economy_command("simulate " + args);
}

TEST(EconomySim, CommandWritesEveryFileAndRefusesBadInputWithTwo) {
    TempDir dir("sim-cli");
    const std::string economyFile = (assets() / "redeem_economy.json").string();
    write_file(dir / "bad_model.json", R"({"cohorts": []})");
    write_file(dir / "a_file", "x");
    struct Case {
        std::string args;
        int status;
        std::string says;
    };
    const std::string common = " --players 20 --days 2 --seed 3 --threads 2";
    const std::vector<Case> cases = {
        {"--economy '" + economyFile + "' --out '" + (dir / "out").string() + "'" + common, 0, "players x 2 days"},
        {"--economy '" + (dir / "absent.json").string() + "' --out '" + (dir / "o2").string() + "'" + common, 2,
         "cannot read the economy"},
        {"--economy '" + economyFile + "' --model '" + (dir / "bad_model.json").string() + "' --out '" +
             (dir / "o3").string() + "'" + common,
         2, "cohorts: at least one cohort is needed"},
        {"--economy '" + economyFile + "' --out '" + (dir / "a_file" / "sub").string() + "'" + common, 2,
         "cannot write into the output folder"},
        {"--economy '" + (dir / "bad_model.json").string() + "' --out '" + (dir / "o4").string() + "'" + common, 2,
         "neither \"isSuccess\" nor a \"default\""},
        {"--economy '" + economyFile + "' --out '" + (dir / "o5").string() + "' --players 0", 105, ""},
    };
    for (const Case& c : cases) {
        const auto [status, out] = tool(c.args);
        EXPECT_EQ(status, c.status) << c.args << "\n" << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
    }
    for (const char* f : kFiles) EXPECT_FALSE(read_file(dir / "out" / f).empty()) << f;
    EXPECT_NE(read_file(dir / "out" / "report.html").find("<svg"), std::string::npos) << "the run ends with its report";
    const std::string runJson = read_file(dir / "out" / "run.json");
    for (const char* key : {"\"economy_sha256\"", "\"players\": 20", "\"threads\": 2", "\"model\"", "\"player_days_per_s\""})
        EXPECT_NE(runJson.find(key), std::string::npos) << key << "\n" << runJson;
    // Nothing half written is left behind.
    for (const auto& e : std::filesystem::directory_iterator(dir / "out"))
        EXPECT_TRUE(e.path().extension() == ".csv" || e.path().filename() == "run.json" ||
                    e.path().filename() == "report.html")
            << e.path();
}

}  // namespace
