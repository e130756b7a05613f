/*
 * Turns the JSON text of a player model into a PlayerModel and answers the lookups made on it by
 * currency and item name. parse_player_model hands the parsed document to read, which walks it key
 * by key through small checking helpers. Each helper gets the path of its value, and a failed
 * check throws a ModelError that carries this path. parse_player_model catches it at the top, so a
 * caller gets either a complete model or nothing, never a half-filled one.
 */
#include "sim_model.hpp"

#include <cmath>
#include <set>
#include <stdexcept>

#include <fmt/format.h>

#include "platform/json/json.hpp"

namespace economy {

using ordered_json = nlohmann::ordered_json;

// Takes the first exact, case-sensitive match. A currency priced at 0 and one that is absent give
// the same answer.
double PlayerModel::usd(std::string_view currency) const {
    for (const auto& [c, v] : usdPerUnit)
        if (c == currency) return v;
    return 0;
}

bool PlayerModel::checksConditions(std::string_view currency) const {
    for (const auto& c : conditionsBeforeOrder)
        if (c == currency) return true;
    return false;
}

// Compares by prefix: with "Gold" listed, "Gold10" is an exchange, while "Go" is still a
// withdrawal because the shortened substr differs from the prefix. An empty prefix would match
// every name, which is why read takes these entries through text().
bool PlayerModel::isWithdrawal(std::string_view name) const {
    for (const auto& p : notWithdrawals)
        if (name.substr(0, p.size()) == p) return false;
    return true;
}

namespace {

// A refusal with the path of the value at fault; caught once, at the top.
struct ModelError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& path, const std::string& why) { throw ModelError(path + ": " + why); }

// An empty path stands for the document root, so an unknown key there is reported as "x" and not
// ".x".
void only_keys(const ordered_json& o, const std::string& path, const std::set<std::string>& allowed) {
    for (const auto& [k, v] : o.items())
        if (!allowed.count(k)) fail(path.empty() ? k : path + "." + k, "unknown key");
}

// The returned reference points into `o`, which must outlive it. A missing key has no value to
// point at, so the error names the path of the parent.
const ordered_json& member(const ordered_json& o, const std::string& path, const char* key) {
    auto it = o.find(key);
    if (it == o.end()) fail(path, fmt::format("required key \"{}\" is missing", key));
    return *it;
}

// Both bounds are inclusive, and JSON integers are accepted as well as fractions. The finite check
// is needed because NaN compares false against both bounds.
double number(const ordered_json& v, const std::string& path, double lo, double hi) {
    if (!v.is_number()) fail(path, "expected a number");
    const double d = v.get<double>();
    if (!std::isfinite(d) || d < lo || d > hi) fail(path, fmt::format("expected a number in {}..{}", lo, hi));
    return d;
}

std::string text(const ordered_json& v, const std::string& path) {
    if (!v.is_string() || v.get_ref<const std::string&>().empty()) fail(path, "expected a non-empty string");
    return v.get<std::string>();
}

const ordered_json& object(const ordered_json& v, const std::string& path) {
    if (!v.is_object()) fail(path, "expected an object");
    return v;
}

const ordered_json& array(const ordered_json& v, const std::string& path) {
    if (!v.is_array()) fail(path, "expected an array");
    return v;
}

// A missing key means no rewards and is not an error. With `exclusive`, the chances share one
// draw: 0.6 and 0.5 sum to 1.1 and are refused for pockets, while the same pair passes for
// sessions or days, where each is drawn by itself.
std::vector<RewardDraw> rewards(const ordered_json& doc, const char* key, bool exclusive) {
    std::vector<RewardDraw> out;
    auto it = doc.find(key);
    if (it == doc.end()) return out;
    const std::string path = key;
    double sum = 0;
    // The array check sits in the loop condition, so a value of the wrong type is refused before
    // its first element is read.
    for (std::size_t i = 0; i < array(*it, path).size(); ++i) {
        const std::string p = fmt::format("{}[{}]", path, i);
        const ordered_json& r = object((*it)[i], p);
        only_keys(r, p, {"currency", "event", "chance"});
        RewardDraw d;
        d.currency = text(member(r, p, "currency"), p + ".currency");
        d.event = text(member(r, p, "event"), p + ".event");
        d.chance = number(member(r, p, "chance"), p + ".chance", 0, 1);
        sum += d.chance;
        out.push_back(std::move(d));
    }
    // The small slack keeps rounding in the binary sum from refusing chances that add up to
    // exactly 1 on paper.
    if (exclusive && sum > 1 + 1e-9) fail(path, fmt::format("the chances of one pocket add up to {:g}, above 1", sum));
    return out;
}

PlayerModel read(const ordered_json& doc) {
    object(doc, "$");
    only_keys(doc, "", {"comment", "cohorts", "pockets_per_level", "pockets_measured", "seconds_per_level",
                        "pocket_rewards", "session_rewards", "day_rewards", "usd_per_unit", "not_withdrawals",
                        "conditions_before_order"});
    PlayerModel m;
    // Keeps the whole document, including "comment" and "pockets_measured", which are checked
    // below but have no field of their own.
    m.source = doc;
    const ordered_json& cohorts = array(member(doc, "$", "cohorts"), "cohorts");
    if (cohorts.empty()) fail("cohorts", "at least one cohort is needed");
    std::set<std::string> names;
    double shares = 0;
    for (std::size_t i = 0; i < cohorts.size(); ++i) {
        const std::string p = fmt::format("cohorts[{}]", i);
        const ordered_json& c = object(cohorts[i], p);
        only_keys(c, p, {"name", "share", "sessions_per_day", "levels_per_session", "advert_watch_share",
                         "days_played", "churn_per_day"});
        Cohort k;
        k.name = text(member(c, p, "name"), p + ".name");
        if (k.name == "all") fail(p + ".name", "\"all\" is the name of the whole population's rows");
        // The name becomes a label in the CSV output, where these characters would need quoting.
        if (k.name.find_first_of(",\"\n\r") != std::string::npos) fail(p + ".name", "a comma, quote or line break");
        if (!names.insert(k.name).second) fail(p + ".name", "another cohort has this name");
        k.share = number(member(c, p, "share"), p + ".share", 0, 1);
        k.sessionsPerDay = number(member(c, p, "sessions_per_day"), p + ".sessions_per_day", 1, 100);
        k.levelsPerSession = number(member(c, p, "levels_per_session"), p + ".levels_per_session", 0, 200);
        k.advertWatchShare = number(member(c, p, "advert_watch_share"), p + ".advert_watch_share", 0, 1);
        // The range is checked on the 64-bit value before it is narrowed to int. A number written
        // as 2.0 is a float to the JSON library and is refused.
        if (auto it = c.find("days_played"); it != c.end()) {
            if (!it->is_number_integer() || it->get<int64_t>() < 0 || it->get<int64_t>() > 100000)
                fail(p + ".days_played", "expected a whole number in 0..100000");
            k.daysPlayed = static_cast<int>(it->get<int64_t>());
        }
        if (auto it = c.find("churn_per_day"); it != c.end())
            k.churnPerDay = number(*it, p + ".churn_per_day", 0, 1);
        shares += k.share;
        m.cohorts.push_back(std::move(k));
    }
    // Shares such as 0.3333333 three times sum to 0.9999999 and pass; 0.333 three times gives
    // 0.999 and is refused.
    if (std::abs(shares - 1) > 1e-6) fail("cohorts", fmt::format("the shares add up to {:g}, not 1", shares));

    const ordered_json& pockets = array(member(doc, "$", "pockets_per_level"), "pockets_per_level");
    double weight = 0;
    for (std::size_t i = 0; i < pockets.size(); ++i) {
        // The index is the pocket count and the value its weight: [1, 2, 1] gives one pocket twice
        // the weight of none or of two. Weights need not sum to 1.
        m.pocketsPerLevel.push_back(number(pockets[i], fmt::format("pockets_per_level[{}]", i), 0, 1e12));
        weight += m.pocketsPerLevel.back();
    }
    // An empty array ends here too, since its total weight stays 0.
    if (weight <= 0) fail("pockets_per_level", "needs at least one positive weight");
    if (auto it = doc.find("pockets_measured"); it != doc.end()) text(*it, "pockets_measured");
    if (auto it = doc.find("comment"); it != doc.end()) text(*it, "comment");
    if (auto it = doc.find("seconds_per_level"); it != doc.end())
        m.secondsPerLevel = number(*it, "seconds_per_level", 1, 86400);

    m.pocketRewards = rewards(doc, "pocket_rewards", true);
    m.sessionRewards = rewards(doc, "session_rewards", false);
    m.dayRewards = rewards(doc, "day_rewards", false);
    if (auto it = doc.find("usd_per_unit"); it != doc.end())
        for (const auto& [k, v] : object(*it, "usd_per_unit").items())
            m.usdPerUnit.emplace_back(k, number(v, "usd_per_unit." + k, 0, 1e12));
    if (auto it = doc.find("not_withdrawals"); it != doc.end())
        for (std::size_t i = 0; i < array(*it, "not_withdrawals").size(); ++i)
            m.notWithdrawals.push_back(text((*it)[i], fmt::format("not_withdrawals[{}]", i)));
    if (auto it = doc.find("conditions_before_order"); it != doc.end())
        for (std::size_t i = 0; i < array(*it, "conditions_before_order").size(); ++i)
            m.conditionsBeforeOrder.push_back(text((*it)[i], fmt::format("conditions_before_order[{}]", i)));
    return m;
}

}  // namespace

std::optional<PlayerModel> parse_player_model(std::string_view text, std::string* error) {
    std::string why;
    auto doc = platform::json::parse_strict(text, {}, &why);
    if (!doc) {
        if (error) *error = "$: not JSON: " + why;
        return std::nullopt;
    }
    // Only ModelError becomes an error text; other exceptions pass through to the caller.
    try {
        return read(*doc);
    } catch (const ModelError& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

}  // namespace economy
