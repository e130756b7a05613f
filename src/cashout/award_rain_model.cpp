/*
 * Runs the rain as phases that move on only through Advance, which cuts the caller's time step at
 * each beat, coin, end of budget and end of wait. One long frame therefore gives the same order of
 * events as many short ones. Begin has to come first: in Idle and Done, Advance returns no events.
 * Spawn and Fall work on the shared pool, and the returned events tell the caller which slots
 * changed.
 */
#include "cashout/award_rain_model.hpp"

#include <algorithm>
#include <cassert>

#include "platform/core/random.hpp"

namespace Velmora::CashOut {

namespace {
// Budget below this counts as spent (the per-second spending adds up float by float).
constexpr double kSpent = 1e-9;
}  // namespace

const char* ToString(AwardRainPhase p) {
    switch (p) {
        case AwardRainPhase::Idle:
            return "idle";
        case AwardRainPhase::Countdown:
            return "countdown";
        case AwardRainPhase::Shower:
            return "shower";
        case AwardRainPhase::Wait:
            return "wait";
        case AwardRainPhase::Done:
            return "done";
    }
    return "idle";
}

AwardRainModel::AwardRainModel(platform::Vec2 canvas, platform::Vec2 coin) : _canvas(canvas), _coin(coin) {
    assert(canvas.x > 0 && canvas.y > 0);
}

// Allowed in any phase, since it resets the whole showing; only _finished survives, because it
// counts across showings.
void AwardRainModel::Begin() {
    _pool.RecycleAll();
    _phase = AwardRainPhase::Countdown;
    _count = 0;  // the first Advance announces 3
    _phaseTime = 0;
    _budget = kBudget;
    _nextSpawn = 0;
    _spawned = 0;
    _tapped = 0;
}

AwardRainEvents AwardRainModel::Advance(double dt, platform::Random& rng) {
    assert(dt >= 0);
    AwardRainEvents ev;
    double left = dt;
    if (_phase == AwardRainPhase::Countdown) {
        if (_count == 0) {
            _count = 3;
            ev.beats.push_back(3);
        }
        // Each beat hands the time it overshoots to the next, so "GO!" comes 3 s after the start.
        while (_phase == AwardRainPhase::Countdown) {
            // For example, a first step of 2.5 s announces 3, 2 and 1 and leaves 0.5 s on the last
            // beat.
            const double need = kBeatSeconds - _phaseTime;
            if (left < need) {
                _phaseTime += left;
                return ev;
            }
            left -= need;
            _phaseTime = 0;
            if (_count > 1) {
                ev.beats.push_back(--_count);
                continue;
            }
            _count = 0;
            _phase = AwardRainPhase::Shower;
            _budget = kBudget;
            _nextSpawn = 0;
            ev.go = true;
        }
    }
    while (_phase == AwardRainPhase::Shower) {
        if (_budget <= kSpent) {
            _budget = 0;
            _phase = AwardRainPhase::Wait;
            _phaseTime = 0;
            break;
        }
        // Runs to whichever comes first: the frame's end, the next coin or the spent budget.
        // _nextSpawn starts at 0, so the first coin appears together with "GO!". The clamp keeps
        // rounding from giving a negative step.
        const double toSpawn = std::max(0.0, _nextSpawn - _phaseTime);
        const double toSpent = _budget / kBudgetPerSecond;
        const double step = std::min({left, toSpawn, toSpent});
        Fall(step, ev);
        _phaseTime += step;
        _budget -= kBudgetPerSecond * step;
        left -= step;
        // A coin due at the same moment as the end of the budget loses the tie.
        if (step == toSpent && toSpent <= toSpawn) {
            _budget = 0;
            continue;  // spent: the wait starts with the time that is left
        }
        if (step == toSpawn) {
            if (_budget <= kSpent) continue;  // spent at the very moment of a coin: no coin
            ev.spawned.push_back(Spawn(rng));
            _nextSpawn += kSpawnEvery;
            continue;
        }
        return ev;  // the frame's time is used up
    }
    if (_phase == AwardRainPhase::Wait) {
        const double step = std::min(left, kWaitSeconds - _phaseTime);
        Fall(step, ev);
        _phaseTime += step;
        if (_phaseTime >= kWaitSeconds) {
            _pool.RecycleAll();
            _phase = AwardRainPhase::Done;
            ++_finished;
            ev.finished = true;
        }
    }
    return ev;
}

void AwardRainModel::Fall(double dt, AwardRainEvents& ev) {
    if (dt <= 0) return;
    // Goes from the back, so recycling entry k leaves the positions still to visit unchanged.
    for (size_t k = _pool.OnScreen().size(); k-- > 0;) {
        AwardCoin& c = _pool.Piece(_pool.OnScreen()[k]);
        c.age += dt;
        const double f = std::min(1.0, c.age / kFallSeconds);
        // After 2.5 of the 5 s, f is 0.5 and the coin is 500 of its 2000 units down.
        c.position.y = c.start.y - kFallLength * static_cast<float>(f * f);  // accelerating (in-quad)
        if (c.age >= kFallSeconds) {
            ev.landed.push_back(c.slot);
            _pool.Recycle(k);
        }
    }
}

int AwardRainModel::Spawn(platform::Random& rng) {
    // A 720 wide canvas with an 80 wide coin gives 360 - 13.3 - 40, so x lies within about 306.7
    // of the centre. A canvas too narrow for that drops its coins down the middle.
    const float half = std::max(0.0f, _canvas.x * 0.5f - kEdge - _coin.x * 0.5f);
    const float top = _canvas.y * 0.5f;
    ++_spawned;
    return _pool.Take({rng.range_float(-half, half), top + rng.range_float(kSpawnLow, kSpawnHigh)});
}

bool AwardRainModel::Tap(int slot, uint32_t serial) {
    if (!_pool.Release(slot, serial)) return false;
    ++_tapped;
    return true;
}

}  // namespace Velmora::CashOut
