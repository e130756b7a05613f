#pragma once
// AwardRainModel: the award rain (a shower of Amazon coins) without a view. A countdown of three
// one-second beats (3, 2, 1), then "GO!" and the shower: one coin every `kSpawnEvery` seconds while
// the shower's budget lasts, each falling `kFallLength` units in `kFallSeconds` (accelerating) and
// then going back to the pool; `kWaitSeconds` after the budget is spent the rain is over (the view
// hides, posts "CloseAwardRainView" and opens the Amazon cash claim).
//
// The budget (10) is spent per second of game time, `kBudgetPerSecond` of it a second, so the shower
// lasts `kShowerSeconds` at any frame rate (spending it per frame, as a first design did, made the
// shower last 10 frames' worth of 0.1 s waits: about 6 s at 60 frames per second but 3 s at 30 and
// 14 s at 144). Time is what the caller passes to `Advance` (the clock service's game seconds).
// Lengths are the cash-out canvas's local units (origin at the centre, y up), the original layout's
// scaled by 2/3 (edge margin 20 → 13, spawn band 200…500 → 133…333 above the top, fall 3000 → 2000).
//
// A coin carries a serial that changes every time its slot is reused, so a second tap on a coin
// that was already tapped or went back to the pool is refused. The pool only grows.
//
// Depends on: platform/core (math, random). Never: shrinks the pool, ends twice.

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/core/math.hpp"
#include "rewards/falling_pool.hpp"

namespace platform {
class Random;
}

namespace Velmora::CashOut {

/// Where the award rain is.
enum class AwardRainPhase { Idle, Countdown, Shower, Wait, Done };
/// The phase's name ("idle", "countdown", "shower", "wait", "done").
const char* ToString(AwardRainPhase p);

/// One pooled coin.
using AwardCoin = Velmora::CashOutGame::FallingPiece;

/// What one `Advance` started, for the view's sounds and tweens.
struct AwardRainEvents {
    std::vector<int> beats;    ///< countdown numbers that began (3, 2, 1), in order
    bool go = false;           ///< "GO!" and the shower began
    std::vector<int> spawned;  ///< slots of the coins that appeared
    std::vector<int> landed;   ///< slots of the coins that ended their fall untapped
    bool finished = false;     ///< the rain is over
};

/// The award rain as a state machine over game time.
class AwardRainModel {
  public:
    /// Seconds of each countdown beat.
    static constexpr double kBeatSeconds = 1.0;
    /// The shower's budget and how much of it a second of the shower spends.
    static constexpr double kBudget = 10.0;
    static constexpr double kShowerSeconds = 6.0;
    static constexpr double kBudgetPerSecond = kBudget / kShowerSeconds;
    /// Seconds between two coins.
    static constexpr double kSpawnEvery = 0.1;
    /// Seconds after the budget is spent until the rain is over.
    static constexpr double kWaitSeconds = 5.0;
    /// A coin's fall: length (canvas units) and seconds.
    static constexpr float kUnit = 2.0f / 3.0f;
    static constexpr float kFallLength = 3000.0f * kUnit;
    static constexpr double kFallSeconds = 5.0;
    /// Margin to the side edges; coins appear between these heights above the top edge (units).
    static constexpr float kEdge = 20.0f * kUnit, kSpawnLow = 200.0f * kUnit, kSpawnHigh = 500.0f * kUnit;
    /// Coins made when the view is first built.
    static constexpr int kInitialPool = 10;

    /// A rain over a canvas of `canvas` units; coins are `coin` units (kept inside the sides).
    AwardRainModel(platform::Vec2 canvas, platform::Vec2 coin);

    /// Starts a showing: the countdown from 3 (coins still falling go back).
    void Begin();
    /// Runs `dt` seconds (>= 0) of game time, drawing places from `rng`.
    AwardRainEvents Advance(double dt, platform::Random& rng);
    /// A tap on the coin in `slot` with `serial`: true (the coin stops and goes back) only when that
    /// coin is falling now.
    bool Tap(int slot, uint32_t serial);

    AwardRainPhase Phase() const { return _phase; }
    /// The countdown number on screen (3, 2, 1), 0 from "GO!" on.
    int Count() const { return _count; }
    /// The shower's budget left.
    double Budget() const { return _budget; }
    /// Seconds since the current phase began.
    double PhaseTime() const { return _phaseTime; }
    /// Coins that appeared in this showing.
    int Spawned() const { return _spawned; }
    /// Coins tapped in this showing.
    int Tapped() const { return _tapped; }
    /// Showings that reached the end.
    int Finished() const { return _finished; }
    /// Every pooled coin, by slot (the pool's size is `Slots().size()`).
    const std::vector<AwardCoin>& Slots() const { return _pool.Slots(); }
    /// Slots of the coins falling now, in spawn order.
    const std::vector<int>& OnScreen() const { return _pool.OnScreen(); }
    /// The canvas's size, units.
    platform::Vec2 Canvas() const { return _canvas; }

  private:
    int Spawn(platform::Random& rng);
    void Fall(double dt, AwardRainEvents& ev);

    platform::Vec2 _canvas, _coin;
    AwardRainPhase _phase = AwardRainPhase::Idle;
    int _count = 0;
    double _phaseTime = 0, _budget = 0, _nextSpawn = 0;
    Velmora::CashOutGame::FallingPool _pool{kInitialPool};
    int _spawned = 0, _tapped = 0, _finished = 0;
};

}  // namespace Velmora::CashOut
