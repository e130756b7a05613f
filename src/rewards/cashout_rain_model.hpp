#pragma once
// RainModel: the red-packet rain without a view. A countdown ("Diamond Time!", "2 s", "1 s", "GO!"),
// then exactly `kRunSeconds` of falling packets, then " OVER! " and, `kOverSeconds` later, the end
// (the view hides and asks for the diamond claim). The model owns the packet pool: slots are made
// when the pool is empty and never removed, so the view's nodes (one per slot) only grow too.
//
// Time is what the caller passes to `Advance` (the clock service's game seconds of a frame); the fall
// is a speed per second, so the rain looks the same at any frame rate. Lengths are the overlay's
// local units (origin at the centre, y up); the original layout's lengths are scaled by 2/3 like the
// coin pickups' (edge margin 20 → 13, spawn band 200 → 133, recycle line 100 → 67 below the bottom).
//
// A packet on screen carries a serial that changes every time its slot is reused, so a tap aimed at
// a packet that was already tapped or recycled (a second pointer event in the same frame) is refused.
//
// Depends on: platform/core (math, random). Never: shrinks the pool, runs longer than `kRunSeconds`
// after "GO!", ends twice, accepts a tap outside the running phase.

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/core/math.hpp"
#include "rewards/falling_pool.hpp"

namespace platform {
class Random;
}

namespace Velmora::CashOutGame {

/// Where the rain is.
enum class RainPhase { Idle, Countdown, Running, Over, Done };
/// The phase's name ("idle", "countdown", "running", "over", "done").
const char* ToString(RainPhase p);

/// The countdown text the view shows (and the scale it starts at).
enum class RainCue { None, DiamondTime, Two, One, Go, Over };

/// One pooled packet.
using RainPacket = FallingPiece;

/// The red-packet rain as a state machine over game time.
class RainModel {
  public:
    /// Seconds of the rain from "GO!" to " OVER! ".
    static constexpr double kRunSeconds = 10.0;
    /// Seconds " OVER! " shows before the view hides and the claim opens.
    static constexpr double kOverSeconds = 2.0;
    /// Countdown: "Diamond Time!" for 0.5 s, "2 s" and "1 s" for 1 s each.
    static constexpr double kCueSeconds[3] = {0.5, 1.0, 1.0};
    /// Pause between spawn attempts, seconds.
    static constexpr double CDTime = 0.15;
    /// Most packets per spawn.
    static constexpr int CreatMax = 2;
    /// A spawn attempt succeeds when a whole random number 0…99 is above this.
    static constexpr int kSpawnChanceAbove = 50;
    /// Packets made when the rain is first built.
    static constexpr int kInitialPool = 10;
    /// Local units per unit of the original layout.
    static constexpr float kUnit = 2.0f / 3.0f;
    /// Fall speed, overlay units per second (5 layout units a frame at 60 frames per second).
    static constexpr float kFallPerSecond = 5.0f * 60.0f * kUnit;
    /// Margin to the side edges, and the band above the top edge where packets appear, overlay units.
    static constexpr float kEdge = 20.0f * kUnit, kSpawnBand = 200.0f * kUnit;
    /// How far below the bottom edge a packet goes back to the pool, overlay units.
    static constexpr float kRecycleBelow = 100.0f * kUnit;

    /// A rain over an overlay of `canvas` units; packets are `packet` units (kept inside the sides).
    RainModel(platform::Vec2 canvas, platform::Vec2 packet);

    /// Starts a showing: the countdown from "Diamond Time!" (packets still on screen go back).
    void Begin();
    /// Runs `dt` seconds (>= 0) of game time, drawing spawns from `rng`.
    void Advance(double dt, platform::Random& rng);
    /// A tap on the packet in `slot` with `serial`: true (the packet goes back to the pool) only when
    /// that packet is falling now and the rain runs.
    bool Tap(int slot, uint32_t serial);

    RainPhase Phase() const { return _phase; }
    /// The countdown or end text to show now.
    RainCue Cue() const { return _cue; }
    /// Seconds since "GO!" (the Part's `_time`; 0 before it).
    double Time() const { return _time; }
    /// Seconds left until the next spawn attempt.
    double LastTime() const { return _lastTime; }
    /// Seconds since the current phase began.
    double PhaseTime() const { return _phaseTime; }
    /// Every pooled packet, by slot (the pool's size is `Slots().size()`).
    const std::vector<RainPacket>& Slots() const { return _pool.Slots(); }
    /// Slots of the packets on screen, in spawn order.
    const std::vector<int>& OnScreen() const { return _pool.OnScreen(); }
    /// Slots waiting in the pool, next to be taken first.
    const std::deque<int>& Pool() const { return _pool.Waiting(); }
    /// Packets tapped in this showing.
    int Tapped() const { return _tapped; }
    /// Packets that fell past the bottom in this showing.
    int Recycled() const { return _recycled; }
    /// Showings that reached the end.
    int Finished() const { return _finished; }
    /// The overlay's size, units.
    platform::Vec2 Canvas() const { return _canvas; }

  private:
    void Spawn(platform::Random& rng);
    void End();

    platform::Vec2 _canvas, _packet;
    RainPhase _phase = RainPhase::Idle;
    RainCue _cue = RainCue::None;
    double _time = 0, _lastTime = 0, _phaseTime = 0;
    int _cueIndex = 0;
    FallingPool _pool{kInitialPool};
    int _tapped = 0, _recycled = 0, _finished = 0;
};

}  // namespace Velmora::CashOutGame
