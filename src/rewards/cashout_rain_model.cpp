#include "rewards/cashout_rain_model.hpp"

#include <algorithm>
#include <cassert>

#include "platform/core/random.hpp"

namespace Velmora::CashOutGame {

const char* ToString(RainPhase p) {
    switch (p) {
        case RainPhase::Idle:
            return "idle";
        case RainPhase::Countdown:
            return "countdown";
        case RainPhase::Running:
            return "running";
        case RainPhase::Over:
            return "over";
        case RainPhase::Done:
            return "done";
    }
    return "idle";
}

RainModel::RainModel(platform::Vec2 canvas, platform::Vec2 packet) : _canvas(canvas), _packet(packet) {
    assert(canvas.x > 0 && canvas.y > 0);
}

void RainModel::Begin() {
    _pool.RecycleAll();
    _phase = RainPhase::Countdown;
    _cue = RainCue::DiamondTime;
    _cueIndex = 0;
    _phaseTime = 0;
    _time = 0;
    _lastTime = 0;
    _tapped = 0;
    _recycled = 0;
}

void RainModel::Advance(double dt, platform::Random& rng) {
    assert(dt >= 0);
    double left = dt;
    // The countdown hands the time it overshoots to the rain, so "GO!" to " OVER! " stays exact.
    while (_phase == RainPhase::Countdown) {
        const double need = kCueSeconds[_cueIndex] - _phaseTime;
        if (left < need) {
            _phaseTime += left;
            return;
        }
        left -= need;
        _phaseTime = 0;
        if (++_cueIndex < 3) {
            _cue = _cueIndex == 1 ? RainCue::Two : RainCue::One;
            continue;
        }
        _phase = RainPhase::Running;
        _cue = RainCue::Go;
        _time = 0;
        _lastTime = 0;
        if (left <= 0) return;
    }
    if (_phase == RainPhase::Over) {
        _phaseTime += left;
        if (_phaseTime >= kOverSeconds) {
            _phase = RainPhase::Done;
            _cue = RainCue::None;
            ++_finished;
        }
        return;
    }
    if (_phase != RainPhase::Running) return;

    _time += left;
    _phaseTime = _time;
    _lastTime -= left;
    if (_cue == RainCue::Go && _time >= 0.5) _cue = RainCue::None;
    const float bottom = -_canvas.y * 0.5f - kRecycleBelow;
    const float fall = static_cast<float>(left) * kFallPerSecond;
    // From the last spawned to the first, so recycling does not disturb the indices still to visit.
    for (size_t k = _pool.OnScreen().size(); k-- > 0;) {
        RainPacket& p = _pool.Piece(_pool.OnScreen()[k]);
        p.position.y -= fall;
        p.age += left;
        if (p.position.y <= bottom) {
            _pool.Recycle(k);
            ++_recycled;
        }
    }
    if (_time >= kRunSeconds) {
        End();
        return;
    }
    if (_lastTime <= 0 && rng.range(0, 99) > kSpawnChanceAbove) {
        _lastTime = CDTime;
        Spawn(rng);
    }
}

void RainModel::Spawn(platform::Random& rng) {
    const int count = static_cast<int>(rng.range(1, CreatMax));
    // Inside the side edges with the whole packet visible.
    const float half = std::max(0.0f, _canvas.x * 0.5f - kEdge - _packet.x * 0.5f);
    const float top = _canvas.y * 0.5f + _packet.y * 0.5f;
    for (int i = 0; i < count; ++i)
        _pool.Take({rng.range_float(-half, half), top + rng.range_float(0.0f, kSpawnBand)});
}

void RainModel::End() {
    _pool.RecycleAll();
    _phase = RainPhase::Over;
    _cue = RainCue::Over;
    _phaseTime = 0;
}

bool RainModel::Tap(int slot, uint32_t serial) {
    if (_phase != RainPhase::Running || !_pool.Release(slot, serial)) return false;
    ++_tapped;
    return true;
}

}  // namespace Velmora::CashOutGame
