/*
 * Plays a population of simulated players through the game's own redeem client and turns the
 * tallies into CSV text. simulate checks the economy document, derives the currencies, offers and
 * cohort sizes, then starts threads that take players from a shared atomic counter. Each Worker
 * owns its client and its tallies, so the shared setup is read without locks while it plays. The
 * tallies are merged per cohort after the threads are joined. Player streams are seeded from the
 * run's seed and the player's index, so the draws do not depend on which worker gets the player.
 * write_csv formats the merged result and replaces the files one by one through write_atomic.
 */
#include "sim.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <numeric>
#include <random>
#include <thread>

#include <fmt/format.h>
#include <unistd.h>

#include "platform/core/context.hpp"
#include "platform/core/date_time.hpp"
#include "platform/json/json.hpp"
#include "platform/store/store.hpp"
#include "redeem/rdm_api.hpp"
#include "redeem/rdm_base.hpp"
#include "redeem/rdm_sdk.hpp"
#include "run_files.hpp"

namespace economy {

using ordered_json = nlohmann::ordered_json;

namespace {

// Players are handed out to the workers in runs of this many.
constexpr int64_t kChunk = 32;

// Adding a constant, multiplying by an odd number and xoring with a right shift can all be undone
// modulo 2^64, so distinct inputs give distinct outputs.
uint64_t splitmix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// The seed of stream `which` of player `index`: a function of the run's seed and the player only.
uint64_t stream_seed(uint64_t seed, int64_t index, uint64_t which) {
    // The factor 4 leaves room for streams 0 to 3 per player without overlap: player 1 uses inputs
    // 4 to 7, player 2 inputs 8 to 11. A larger `which` would run into the next player's streams.
    return splitmix(splitmix(seed) ^ splitmix(static_cast<uint64_t>(index) * 4 + which));
}

// Uniform in [0, 1) from 53 bits, the same on every standard library.
double unit(std::mt19937_64& g) { return static_cast<double>(g() >> 11) * 0x1.0p-53; }

// A mean of 2.4 gives 2 or 3, 3 four times in ten.
int draw_count(double mean, std::mt19937_64& g) {
    // One draw is used even when the mean is whole, so changing a mean from 2 to 2.4 does not by
    // itself shift the draws that follow. A mean of 2 gives 2, since no draw is below 0.
    const double whole = std::floor(mean);
    return static_cast<int>(whole) + (unit(g) < mean - whole ? 1 : 0);
}

// The rules' random source: a fresh stream per player.
class PlayerRandom final : public RdmNS::RdmRandom {
public:
    void reseed(uint64_t s) { engine_.seed(s); }
    double NextDouble() override { return unit(engine_); }
    int NextInt(int minInclusive, int maxExclusive) override {
        // The range must not be empty, as its width is the divisor. NextInt(3, 8) has a width of 5
        // and gives 3 to 7.
        const uint64_t span = static_cast<uint64_t>(maxExclusive - minInclusive);
        return minInclusive + static_cast<int>(engine_() % span);
    }

private:
    std::mt19937_64 engine_;
};

// Counts the digits as written, trailing zeros included: "0.50" gives 2, "5" gives 0. Counting
// stops at the first character that is not a digit.
int fraction_digits(std::string_view text) {
    const auto dot = text.find('.');
    if (dot == std::string_view::npos) return 0;
    int n = 0;
    for (std::size_t i = dot + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) ++n;
    return n;
}

// Rounds rather than truncates because decimal prices are rarely exact in binary: 0.29 * 100 comes
// out just under 29, and truncation would make it 28 units.
Units to_units(double value, int decimals) { return std::llround(value * std::pow(10.0, decimals)); }

// Everything the workers share, read-only.
struct Shared {
    const RdmNS::RdmConfig* config = nullptr;
    const PlayerModel* model = nullptr;
    const SimOptions* options = nullptr;
    // Points at a local of simulate, as do the config, model and options pointers at its locals or
    // arguments, so they must outlive the worker threads.
    const SimResult* shape = nullptr;       // currencies and offers
    std::vector<int64_t> cohortEnd;         // slots [end[c-1], end[c]) are cohort c
    // With 10 players the stride starts at 6, shares the factor 2 with 10 and moves on to 7, so
    // players 0, 1, 2, 3 take slots 0, 7, 4, 1. Without coprimality some slots would be taken
    // twice and others not at all.
    uint64_t stride = 1;                    // player i takes slot i * stride mod players (a bijection)
    // Entry k is the chance of k pockets or fewer. The last bound, 1, is left out.
    std::vector<double> pocketsCumulative;  // normalised cumulative weights
    platform::DateTime start;               // local 09:00 of day 0
};

// Sizes all the vectors up front, because play, withdraw and add_into index them without checking.
SimCohort empty_cohort(const SimResult& shape, int days) {
    SimCohort c;
    c.days.resize(static_cast<std::size_t>(days));
    for (auto& d : c.days) {
        d.paid.assign(shape.currencies.size(), 0);
        d.ordersPaid.assign(shape.currencies.size(), 0);
    }
    c.offersReached.assign(shape.offers.size(), 0);
    return c;
}

// Both sides must come from empty_cohort with the same shape and day count, since the loops run
// over the sizes of `to`. Everything is an integer sum, so the order of merging does not change
// the result.
void add_into(SimCohort& to, const SimCohort& from) {
    to.players += from.players;
    to.playerDays += from.playerDays;
    for (std::size_t d = 0; d < to.days.size(); ++d) {
        SimDay& a = to.days[d];
        const SimDay& b = from.days[d];
        a.activePlayers += b.activePlayers;
        a.advertsWatched += b.advertsWatched;
        a.ordersToReview += b.ordersToReview;
        a.firstWithdrawals += b.firstWithdrawals;
        for (std::size_t k = 0; k < a.paid.size(); ++k) {
            a.paid[k] += b.paid[k];
            a.ordersPaid[k] += b.ordersPaid[k];
        }
    }
    for (std::size_t k = 0; k < to.offersReached.size(); ++k) to.offersReached[k] += from.offersReached[k];
}

// One worker: an application context of its own with one redeem client, which plays each of its
// players from a wiped store.
class Worker {
public:
    // One tally per cohort, indexed like the model's cohorts, and private to this worker until its
    // thread has ended.
    explicit Worker(const Shared& sh) : sh_(sh) {
        for (std::size_t c = 0; c < sh.model->cohorts.size(); ++c)
            cohorts_.push_back(empty_cohort(*sh.shape, sh.options->days));
    }

    // Runs players handed out by `next` until none is left.
    void run(std::atomic<int64_t>& next, std::atomic<int64_t>& done) {
        platform::ContextOptions o;
        o.thread_current = true;
        o.log_to_stderr = false;
        o.log_to_file = false;
        o.seed = 1;
        o.start_wall_unix_ms = sh_.start.to_unix_ms();
        // The context lives on this stack frame, so the store and client pointers taken from it
        // below are good only until run returns.
        platform::AppContext ctx(std::move(o));
        ctx_ = &ctx;
        // Nothing leaves the process; the client's server-time request at creation has nowhere to go.
        ctx.set_setting("redeem.url", "http://127.0.0.1:9");
        RdmNS::RdmBase::SetDebug(false);
        store_ = &ctx.service<platform::Store>();
        sdk_ = &RdmNS::RdmSdk::Create(ctx);
        RdmNS::RdmSdk::State().reviewTransport = [this](const std::string& body) { return review(body); };
        RdmNS::InitInfo info;
        info.gameId = "default";
        info.deviceId = "simulated";
        // The client keeps drawing from random_ through this pointer. play reseeds that object in
        // place instead of replacing it.
        sdk_->OpenOffline(info, *sh_.config, &random_);
        VM_ASSERT(RdmNS::RdmApi::GetRdmStatus() == RdmNS::RdmStatus::RDM_OPEN, "the checked document must open");
        // items_ and checks_ are built in the order of shape->offers, so one index k serves them,
        // `taken` and offersReached alike. If a name occurs twice in a currency the first item is
        // used; an item not found stays null and withdraw passes over it.
        for (const SimOffer& offer : sh_.shape->offers) {
            const RdmNS::RdmItem* found = nullptr;
            for (const auto& item : *sdk_->rdmConfig->GetAllItems(offer.currency))
                if (item.name == offer.name && !found) found = &item;
            items_.push_back(found);
            checks_.push_back(sh_.model->checksConditions(offer.currency));
        }
        const int64_t total = sh_.options->players;
        for (;;) {
            // The atomic add hands each chunk to one worker. With 100 players the chunks start at
            // 0, 32, 64 and 96; the last is cut to 4 players, and later calls get 128 or more and
            // stop.
            const int64_t from = next.fetch_add(kChunk);
            if (from >= total) break;
            const int64_t to = std::min(total, from + kChunk);
            for (int64_t i = from; i < to; ++i) play(i);
            // Progress moves by whole chunks after they are played, and the cut last chunk adds
            // its true size, so the total ends at exactly the number of players.
            done.fetch_add(to - from);
        }
        // The transport captured `this`, so it is removed before the context goes away.
        RdmNS::RdmSdk::State().reviewTransport = {};
        ctx_ = nullptr;
    }

    // To be read after the worker's thread has been joined, as nothing guards the tallies.
    const std::vector<SimCohort>& cohorts() const { return cohorts_; }

private:
    const Shared& sh_;
    std::vector<SimCohort> cohorts_;
    platform::AppContext* ctx_ = nullptr;
    platform::Store* store_ = nullptr;
    RdmNS::RdmSdk* sdk_ = nullptr;
    // Kept apart from g_: draws made by the game's rules do not shift the draws for the player's
    // behaviour.
    PlayerRandom random_;
    std::vector<const RdmNS::RdmItem*> items_;  // per offer
    std::vector<char> checks_;                  // per offer: every condition before the order
    Velmora::CashOut::ClaimSession session_;    // the claim view's model, one reward at a time

    // The player being played.
    std::mt19937_64 g_;
    int64_t index_ = 0;
    int orders_ = 0;
    SimCohort* cohort_ = nullptr;
    SimDay* day_ = nullptr;
    const Cohort* kind_ = nullptr;
    bool withdrew_ = false;
    int dayIndex_ = 0;

    // Plays one player's whole life. All per-player state is reset first, because the worker
    // reuses the same client, random sources and session for its next player.
    void play(int64_t index) {
        // Cohorts are interleaved over the indices so that no run of players is all heavy ones
        // (the last worker would otherwise play the devoted cohort alone).
        const int64_t slot = static_cast<int64_t>((static_cast<uint64_t>(index) * sh_.stride) %
                                                  static_cast<uint64_t>(sh_.options->players));
        // Finds the first end above the slot. With ends 50, 80, 100, slot 49 falls in cohort 0 and
        // slot 50 in cohort 1. A cohort without players repeats the previous end and is stepped
        // over.
        const auto c = static_cast<std::size_t>(
            std::upper_bound(sh_.cohortEnd.begin(), sh_.cohortEnd.end(), slot) - sh_.cohortEnd.begin());
        kind_ = &sh_.model->cohorts[c];
        cohort_ = &cohorts_[c];
        ++cohort_->players;
        index_ = index;
        orders_ = 0;
        withdrew_ = false;
        g_.seed(stream_seed(sh_.options->seed, index, 0));
        random_.reseed(stream_seed(sh_.options->seed, index, 1));
        store_->remove_all();  // a new device
        // Lasts for the player's whole life, not one session, which is what limits an offer to one
        // order per player.
        std::vector<char> taken(items_.size(), 0);
        const PlayerModel& m = *sh_.model;
        int level = 0;
        for (int d = 0; d < sh_.options->days; ++d) {
            // A daysPlayed of 0 sets no limit besides the length of the run. A value of 3 lets the
            // player play days 0, 1 and 2.
            if (kind_->daysPlayed > 0 && d >= kind_->daysPlayed) break;
            dayIndex_ = d;
            day_ = &cohort_->days[static_cast<std::size_t>(d)];
            ++day_->activePlayers;
            ++cohort_->playerDays;
            const platform::DateTime dayStart = sh_.start.add_days(d);
            ctx_->clock().set_local(dayStart);
            sdk_->achievementManager->ActiveDay(dayStart.format_date());
            // At least one session, because the day has already been counted as active.
            const int sessions = std::max(1, draw_count(kind_->sessionsPerDay, g_));
            // Three sessions start at 09:00, 13:00 and 17:00 by the simulated clock.
            for (int s = 0; s < sessions; ++s) {
                // Sessions spread over twelve waking hours.
                ctx_->clock().set_local(dayStart.add_seconds(s * 12.0 * 3600.0 / sessions));
                sdk_->achievementManager->IncOpenTimes();
                sdk_->RestartRules();  // rule state lives in memory: an app start begins it again
                if (s == 0)
                    for (const RewardDraw& r : m.dayRewards)
                        if (unit(g_) < r.chance) claim(r);
                // Each of these rewards has its own draw, so one session can bring several or
                // none, unlike the pocket rewards in playLevel.
                for (const RewardDraw& r : m.sessionRewards)
                    if (unit(g_) < r.chance) claim(r);
                const int levels = draw_count(kind_->levelsPerSession, g_);
                for (int l = 0; l < levels; ++l) {
                    // The level carries over between sessions and days; the first one played is 1.
                    RdmNS::RdmApi::SetLevel(++level);
                    playLevel();
                }
                // Comes after the session's rewards and levels, so that what was just earned
                // counts towards the offers.
                withdraw(taken);
            }
            // Leaving is drawn at the end of the day, so a player who leaves has still played that
            // day in full.
            if (unit(g_) < kind_->churnPerDay) break;
        }
    }

    void playLevel() {
        const PlayerModel& m = *sh_.model;
        // Picks the number of pockets by weight. With bounds 0.25 and 0.75, a draw of 0.1 gives
        // none, 0.5 gives one and 0.9 gives two.
        const double u = unit(g_);
        const auto& cum = sh_.pocketsCumulative;
        const int pockets = static_cast<int>(std::upper_bound(cum.begin(), cum.end(), u) - cum.begin());
        // An empty level still takes its time on the clock, and returning here avoids dividing by
        // zero below.
        if (pockets == 0) {
            ctx_->clock().shift(m.secondsPerLevel);
            return;
        }
        const double gap = m.secondsPerLevel / pockets;
        for (int p = 0; p < pockets; ++p) {
            ctx_->clock().shift(gap);
            // One draw is shared by the whole list, so a pocket gives at most one reward. With
            // chances 0.5 and 0.3, a draw of 0.6 fails the first, becomes 0.1 and takes the
            // second; 0.9 takes neither. The chances should add up to no more than 1, or the later
            // rewards lose part of theirs.
            double v = unit(g_);
            for (const RewardDraw& r : m.pocketRewards) {
                if (v < r.chance) {
                    claim(r);
                    break;
                }
                v -= r.chance;
            }
        }
    }

    // A reward on screen: the reward query, then the claim view's own model.
    void claim(const RewardDraw& r) {
        // The lambda draws from g_ when it is called, so a reward that needs no advert uses no
        // draw.
        const SimClaim c = claim_in_view(session_, RdmNS::RdmApi::ShowCollectWithEvent(r.currency, r.event),
                                         [this] { return unit(g_) < kind_->advertWatchShare; });
        if (c.advertWatched) advert();
        if (c.collect) RdmNS::RdmApi::CollectCash(*c.collect);
    }

    // Counts the advert twice on purpose: in the client, and in the day's tally for the report.
    void advert() {
        RdmNS::RdmApi::IncShowAdNumber();
        ++day_->advertsWatched;
    }

    // The hub: every offer the player can start now is ordered, once per player. A withdrawal page
    // sends the order as soon as the balance covers the value (its advert condition is the window
    // that follows the review); the prize panel first wants every condition (RdmItem::CanBuy).
    void withdraw(std::vector<char>& taken) {
        for (std::size_t k = 0; k < items_.size(); ++k) {
            // Null items are those the client's configuration did not yield; they count as never
            // reached.
            if (taken[k] || !items_[k]) continue;
            const RdmNS::RdmItem& item = *items_[k];
            const bool can = checks_[k] ? item.CanBuy(sdk_->achievementManager.get())
                                        : RdmNS::RdmApi::GetCash(item.currency) >= item.value;
            if (!can) continue;
            // Marked before the order is sent and not cleared on refusal, so a refused offer is
            // not tried again. It also keeps offersReached at or below the number of players.
            taken[k] = 1;
            ++cohort_->offersReached[k];
            const SimOffer& offer = sh_.shape->offers[k];
            const SimCurrency& currency = sh_.shape->currencies[static_cast<std::size_t>(offer.currencyIndex)];
            // Payment is tallied in the success callback, so a refused order adds nothing to it.
            // The captured references point into the shared shape, which outlives the worker's
            // run.
            RdmNS::RdmApi::SendReviewByItem(
                "player@example.com", "player@example.com", *items_[k],
                [this, &offer, &currency](const std::string&, int32_t) {
                    day_->paid[static_cast<std::size_t>(offer.currencyIndex)] += offer.price;
                    ++day_->ordersPaid[static_cast<std::size_t>(offer.currencyIndex)];
                    // A payout counts as the first withdrawal only if its currency is worth
                    // something in dollars; other payouts appear in the paid figures alone.
                    if (!withdrew_ && currency.usd > 0) {
                        withdrew_ = true;
                        ++day_->firstWithdrawals;
                    }
                },
                [](int64_t, const std::string&) {});
        }
    }

    // The review server, in process: the order document arrives as the client would send it.
    std::optional<std::string> review(const std::string& body) {
        // Counted before the decision, so the day's orders to review include the refused ones.
        ++day_->ordersToReview;
        ordered_json reply = ordered_json::object();
        // With a refuse share of 0 no draw is made. A positive share uses one draw per order from
        // the player's stream and so changes what that player does afterwards.
        if (sh_.options->refuseShare > 0 && unit(g_) < sh_.options->refuseShare) {
            reply["isSuccess"] = false;
            reply["msg"] = "refused by the simulated review";
        } else {
            // The document must be one the server can read; a broken one is a fault of the client.
            VM_ASSERT(platform::json::parse_strict(body).has_value(), "the review document is not JSON");
            reply["isSuccess"] = true;
            // The player's index with a per-player counter makes the id unique within the run. The
            // timestamp is the simulated clock in whole seconds.
            reply["data"] = {{"reviewId", fmt::format("sim-{}-{}", index_, ++orders_)},
                             {"timestamp", static_cast<int32_t>(ctx_->clock().wall_unix_ms() / 1000)}};
        }
        return platform::json::dump_compact(reply);
    }
};

// Accepts either a bare document, recognised by "isSuccess", or a file holding one under
// "default"; the bare form is tested first. `error` must not be null here, which simulate
// arranges.
std::optional<ordered_json> pick_document(std::string_view text, std::string* error) {
    std::string why;
    auto file = platform::json::parse_strict(text, {}, &why);
    if (!file) {
        *error = "the economy is not JSON: " + why;
        return std::nullopt;
    }
    if (!file->is_object()) {
        *error = "the economy is not a JSON object";
        return std::nullopt;
    }
    if (file->contains("isSuccess")) return *file;
    if (auto it = file->find("default"); it != file->end()) return *it;
    *error = "the economy file has neither \"isSuccess\" nor a \"default\" document";
    return std::nullopt;
}

}  // namespace

// Plays the part of the view for one reward. `watches` is called at most once, and only if the
// session needs an advert. The result may carry an advert without an amount, so callers test the
// two separately.
SimClaim claim_in_view(Velmora::CashOut::ClaimSession& session, const RdmNS::CanShowResult& offered,
                       const std::function<bool()>& watches) {
    SimClaim out;
    // A zero ticket means there is no claim to show, and the empty result says neither advert nor
    // amount.
    const uint64_t ticket = session.Begin(offered);
    if (!ticket) return out;
    if (session.NeedsAdvert()) {
        if (watches()) {
            out.advertWatched = true;
        } else if (session.Multiple() != 1) {
            session.TakeSingle();  // the view shows the single-amount button beside a doubled claim
        } else {
            session.Lose(ticket);  // closed, or the advert skipped: the reward is gone
            return out;
        }
    }
    // The view collects a copy of the query's answer with the session's amount.
    RdmNS::CanShowResult r = session.Result();
    // Collect has to run before Ended is tested, since the amount is passed on only if the session
    // finished as collected.
    r.value = session.Collect(ticket);
    if (session.Ended() == Velmora::CashOut::ClaimSession::End::Collected) out.collect = r;
    return out;
}

// Works on the digits, so no floating-point rounding comes in. With 2 decimals, 5 is padded to
// "005" and becomes "0.05", and -1234 becomes "-12.34". With 0 decimals no point is written.
std::string format_units(Units units, int decimals) {
    const bool negative = units < 0;
    std::string digits = std::to_string(negative ? -units : units);
    if (decimals > 0) {
        if (digits.size() <= static_cast<std::size_t>(decimals))
            digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
        digits.insert(digits.size() - static_cast<std::size_t>(decimals), ".");
    }
    return negative ? "-" + digits : digits;
}

// Document faults are returned through `error`, while sizes that are not positive are caught by
// the assertion as a caller's mistake. The calling thread does no playing: it waits for the
// workers and reports progress.
std::optional<SimResult> simulate(std::string_view documentText, const PlayerModel& model, const SimOptions& options,
                                  const SimProgress& progress, std::string* error) {
    std::string local;
    // Gives the code below a valid target, so it can write the reason without testing for null
    // each time.
    if (!error) error = &local;
    VM_ASSERT(options.players > 0 && options.days > 0 && options.threads > 0, "players, days and threads are positive");
    auto doc = pick_document(documentText, error);
    if (!doc) return std::nullopt;
    RdmNS::ParseFault fault;
    auto config = RdmNS::RdmConfig::Parse(platform::json::dump_compact(*doc), &fault);
    if (!config) {
        *error = "the game refuses the economy: " + fault.path + ": " + fault.message;
        return std::nullopt;
    }
    if (!config->isSuccess) {
        *error = "the economy closes the redeem features (\"isSuccess\" is false); there is nothing to simulate";
        return std::nullopt;
    }

    SimResult shape;
    shape.threads = options.threads;
    // The raw document is read beside the parsed configuration because the number of decimals is
    // counted in the text of the values, while the configuration has them as numbers.
    const ordered_json& currencies = doc->at("data").at("mulit_currency");
    for (const auto& c : config->currencyMap) {
        // The currency's unit is set by its most precise value: with "0.5" and "1.25" it has 2
        // decimals, and the prices become 50 and 125 units.
        SimCurrency sc{c.currency, 0, model.usd(c.currency)};
        for (const auto& entry : currencies)
            if (entry.at("currency").is_string() && entry.at("currency").get<std::string>() == c.currency)
                for (const auto& item : entry.at("item_configs"))
                    sc.decimals = std::max(sc.decimals, fraction_digits(item.at("value").get<std::string>()));
        // Pushed before its offers, so that the offers can take the last index as their
        // currencyIndex.
        shape.currencies.push_back(sc);
        for (const auto& item : c.items)
            if (model.isWithdrawal(item.name))
                shape.offers.push_back({c.currency, item.name, to_units(item.value, sc.decimals),
                                        static_cast<int>(shape.currencies.size() - 1)});
    }

    Shared sh;
    sh.config = &*config;
    sh.model = &model;
    sh.options = &options;
    sh.shape = &shape;
    // A fixed start keeps the simulated dates the same whenever the run is made.
    sh.start = platform::DateTime::from_civil(2027, 1, 4, 9, 0, 0, 0, platform::DateTimeKind::Local);
    // Whole players per cohort by largest remainder, so the counts add up to the population.
    {
        // Shares 0.5, 0.3 and 0.2 of 7 players are 3.5, 2.1 and 1.4: the floors give 3, 2, 1, and
        // the one player left goes to the largest remainder, making 4, 2, 1.
        std::vector<int64_t> counts;
        std::vector<std::pair<double, std::size_t>> rest;
        int64_t given = 0;
        for (std::size_t c = 0; c < model.cohorts.size(); ++c) {
            const double exact = model.cohorts[c].share * options.players;
            counts.push_back(static_cast<int64_t>(std::floor(exact)));
            given += counts.back();
            rest.emplace_back(-(exact - std::floor(exact)), c);
        }
        // The remainders are negated so that ascending order puts the largest first; equal ones
        // fall back to the cohort's index.
        std::stable_sort(rest.begin(), rest.end());
        // The modulo goes round the cohorts again if the shares leave more players over than there
        // are cohorts. It needs at least one cohort.
        for (std::size_t k = 0; given < options.players; ++k, ++given) ++counts[rest[k % rest.size()].second];
        // Counts of 4, 2 and 1 become the ends 4, 6 and 7.
        int64_t end = 0;
        for (int64_t n : counts) sh.cohortEnd.push_back(end += n);
    }
    // A stride near the golden section of the population, coprime with it.
    sh.stride = std::max<uint64_t>(1, static_cast<uint64_t>(options.players * 0.6180339887));
    while (std::gcd(sh.stride, static_cast<uint64_t>(options.players)) != 1) ++sh.stride;
    // Weights 1, 2, 1 give the bounds 0.25 and 0.75. Leaving out the last bound means rounding in
    // the sum cannot send a draw past the last entry. The weights must not all be zero.
    double weight = 0;
    for (double w : model.pocketsPerLevel) weight += w;
    double acc = 0;
    for (std::size_t k = 0; k + 1 < model.pocketsPerLevel.size(); ++k) sh.pocketsCumulative.push_back((acc += model.pocketsPerLevel[k]) / weight);

    // Owned here rather than by the threads, so the tallies are still there to merge after the
    // join.
    std::vector<std::unique_ptr<Worker>> workers;
    for (int t = 0; t < options.threads; ++t) workers.push_back(std::make_unique<Worker>(sh));
    std::atomic<int64_t> next{0}, done{0};
    std::mutex mutex;
    std::condition_variable finished;
    int running = options.threads;
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (auto& w : workers)
        threads.emplace_back([&, wp = w.get()] {
            wp->run(next, done);
            std::lock_guard lock(mutex);
            // Changed under the mutex, so the waiting thread cannot miss the change between its
            // test and its sleep.
            --running;
            finished.notify_all();
        });
    {
        // The wait times out about every 100 ms to report progress. The callback runs on the
        // calling thread with the mutex held, so a slow one delays workers that are finishing but
        // not those still playing.
        std::unique_lock lock(mutex);
        while (!finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return running == 0; }))
            if (progress) progress(done.load(), options.players);
    }
    for (auto& t : threads) t.join();
    // A last call after the join, so the caller sees the full count even if the run ended between
    // two timeouts.
    if (progress) progress(done.load(), options.players);

    SimResult result = shape;
    result.elapsedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    for (std::size_t c = 0; c < model.cohorts.size(); ++c) {
        result.cohorts.push_back(empty_cohort(shape, options.days));
        for (const auto& w : workers) add_into(result.cohorts.back(), w->cohorts()[c]);
    }
    return result;
}

// The temporary file sits in the target's own folder so that the rename stays within one file
// system: daily.csv is first written as .daily.csv.tmp. The name is fixed, so two writers of one
// path must not overlap.
bool write_atomic(const std::filesystem::path& path, std::string_view text, std::string* error) {
    const std::filesystem::path tmp = path.parent_path() / ("." + path.filename().string() + ".tmp");
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closing flushes the buffer, so the test below also sees errors that appear only at that
        // point.
        out.close();
        if (!out) {
            if (error) *error = "cannot write " + tmp.string();
            std::error_code ec;
            std::filesystem::remove(tmp, ec);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        if (error) *error = "cannot rename " + tmp.string() + " to " + path.string() + ": " + ec.message();
        // `ec` is overwritten here, which is why the message is built first.
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

namespace {

// The empty text stands for a cohort in which nobody withdrew and becomes an empty field in
// summary.csv.
std::string median_day(const SimCohort& c) {
    int64_t n = 0;
    for (const auto& d : c.days) n += d.firstWithdrawals;
    if (n == 0) return "";
    // The values at ranks (n-1)/2 and n/2 (0-based) of the sorted first-withdrawal days.
    auto at = [&](int64_t rank) {
        // Walks the daily counts until more than `rank` players have been seen. With counts 2, 0,
        // 1, ranks 0 and 1 fall on day 0 and rank 2 on day 2; the empty day is passed over.
        int64_t seen = 0;
        for (std::size_t d = 0; d < c.days.size(); ++d) {
            seen += c.days[d].firstWithdrawals;
            if (seen > rank) return static_cast<int64_t>(d);
        }
        return static_cast<int64_t>(c.days.size() - 1);
    };
    const int64_t a = at((n - 1) / 2), b = at(n / 2);
    return a == b ? std::to_string(a) : fmt::format("{}.5", a);
}

}  // namespace

// The result's cohorts must be in the order of the model's, because the names are taken by index.
// All text is built in memory before the folder is touched.
bool write_csv(const std::filesystem::path& dir, const SimResult& r, const PlayerModel& model, std::string* error) {
    std::vector<std::pair<std::string, const SimCohort*>> rows;
    // The sum over the cohorts needs the same shape as they have, so it takes its day count from
    // the first.
    SimCohort all = r.cohorts.empty() ? SimCohort{} : empty_cohort(r, static_cast<int>(r.cohorts[0].days.size()));
    for (std::size_t c = 0; c < r.cohorts.size(); ++c) {
        rows.emplace_back(model.cohorts[c].name, &r.cohorts[c]);
        add_into(all, r.cohorts[c]);
    }
    rows.emplace_back("all", &all);

    std::string daily = HeaderLine(kDailyColumns);
    std::string paid = HeaderLine(kPaidColumns);
    std::string offers = HeaderLine(kOffersColumns);
    std::string first = HeaderLine(kFirstWithdrawalColumns);
    std::string summary = HeaderLine(kSummaryColumns);
    // Quotes a field only when it holds a comma, a quote or a newline, and doubles the quotes
    // inside it.
    auto quoted = [](const std::string& s) {
        if (s.find_first_of(",\"\n") == std::string::npos) return s;
        std::string q = "\"";
        for (char ch : s) q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        return q + "\"";
    };
    for (const auto& [name, c] : rows) {
        int64_t adverts = 0, orders = 0;
        // Totals stay in whole units, so adding up the days brings in no rounding; the change to
        // dollars comes once at the end.
        std::vector<Units> paidTotal(r.currencies.size(), 0);
        for (std::size_t d = 0; d < c->days.size(); ++d) {
            const SimDay& day = c->days[d];
            daily += fmt::format("{},{},{},{},{},{}\n", name, d, day.activePlayers, day.advertsWatched,
                                 day.ordersToReview, day.firstWithdrawals);
            for (std::size_t k = 0; k < r.currencies.size(); ++k) {
                paid += fmt::format("{},{},{},{},{}\n", name, d, quoted(r.currencies[k].name),
                                    format_units(day.paid[k], r.currencies[k].decimals), day.ordersPaid[k]);
                paidTotal[k] += day.paid[k];
            }
            first += fmt::format("{},{},{}\n", name, d, day.firstWithdrawals);
            adverts += day.advertsWatched;
            orders += day.ordersToReview;
        }
        for (std::size_t k = 0; k < r.offers.size(); ++k) {
            const SimOffer& o = r.offers[k];
            const int decimals = r.currencies[static_cast<std::size_t>(o.currencyIndex)].decimals;
            // A cohort without players gets a share of 0 instead of a division by zero.
            const double share = c->players ? static_cast<double>(c->offersReached[k]) / c->players : 0.0;
            offers += fmt::format("{},{},{},{},{},{:.4f}\n", name, quoted(o.currency), quoted(o.name),
                                  format_units(o.price, decimals), c->offersReached[k], share);
        }
        // 1250 units with 2 decimals at 0.5 dollars each add 12.5 * 0.5 = 6.25. Currencies with a
        // rate of 0 add nothing.
        double usd = 0;
        for (std::size_t k = 0; k < r.currencies.size(); ++k)
            usd += static_cast<double>(paidTotal[k]) / std::pow(10.0, r.currencies[k].decimals) * r.currencies[k].usd;
        // 6.25 dollars over 500 adverts gives 12.50. Without adverts the field is left empty, as
        // there is nothing to divide by.
        const std::string perThousand = adverts ? fmt::format("{:.2f}", usd * 1000.0 / adverts) : "";
        summary += fmt::format("{},{},{},{},{},{:.2f},{},{}\n", name, c->players, c->playerDays, adverts, orders, usd,
                               perThousand, median_day(*c));
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir)) {
        if (error) *error = "cannot create the output folder " + dir.string() + (ec ? ": " + ec.message() : "");
        return false;
    }
    // Each file is replaced whole, but the set is not: a failure stops here and leaves the files
    // already written in place. The summary goes last.
    for (const auto& [file, text] : {std::pair{"daily.csv", &daily}, {"paid.csv", &paid}, {"offers.csv", &offers},
                                     {"first_withdrawal.csv", &first}, {"summary.csv", &summary}})
        if (!write_atomic(dir / file, *text, error)) return false;
    return true;
}

}  // namespace economy
