#pragma once
// Tweens: values that move from where they are to where they should be over time, with an easing
// curve, a delay, loops (restart, yoyo, incremental; finite or endless), step and completion
// callbacks; sequences that place tweens and callbacks on one timeline (append, join, insert at a
// time, intervals). Tweens on node properties (local/world move, rotation, scale, interface size,
// punches and shakes) and on any float, 2D/3D vector or colour reached through a getter and a setter
// (image fill and colour, group alpha of the interface module).
//
// Depends on: platform/core (context, scene tree frame hooks, clock, Ref handles, random).
// Must never: touch a destroyed node (every tween holds a Ref and dies with its target), run a
// callback from inside another tween's value update, or tick a tween started by a callback in the
// same pass that started it.
//
// Timing: the manager is a context service ticked once per frame in FramePhase::Tweens, on game time
// (scaled) or, per tween, on unscaled time. A tween's start value is read when its delay has passed
// (for a tween in a sequence: when the sequence reaches it), so a tween appended after a move starts
// where that move ended. Callbacks (step, complete, kill, sequence callbacks) may start, kill or
// complete any tween, including their own; tweens started from a callback are first ticked on the
// next frame.
//
// Ownership: the manager owns every tween; callers hold `TweenId`s (index + generation) that go
// dead when the tween ends. A tween added to a sequence belongs to that sequence from then on.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/connection.hpp"
#include "platform/core/math.hpp"
#include "platform/core/object.hpp"
#include "platform/core/slot_table.hpp"
#include "platform/tween/ease.hpp"

namespace platform {

class AppContext;
class Node;

struct TweenTag;
/// Handle to one tween or sequence (the engine's `Handle`); dead (`alive` false) when the tween ends.
using TweenId = Handle<TweenTag>;

/// How a tween repeats.
enum class LoopType {
    Restart,      ///< every loop runs from the start value to the end value again
    Yoyo,         ///< odd loops run backwards (end to start)
    Incremental,  ///< every loop continues from where the last ended (start += end − start)
};

/// How a rotation tween reaches its end angles.
enum class RotateMode {
    Shortest,   ///< the shortest way to the end orientation (angles above 360° wrap)
    Beyond360,  ///< every Euler angle moves by exactly end − start degrees (spins of 360° and more)
};

/// Settings every tween and sequence shares; defaults suit a one-shot tween of 0.5 s.
struct TweenDef {
    double duration = 0.5;              ///< seconds per loop (sequences: ignored, they last as long as their contents)
    double delay = 0;                   ///< seconds before the first loop starts (only once, not per loop)
    Ease ease = Ease::OutQuad;          ///< easing curve of each loop (sequences: unused)
    int loops = 1;                      ///< number of loops; -1 repeats forever
    LoopType loop_type = LoopType::Restart;
    bool unscaled = false;              ///< runs on unscaled time (goes on while game time is paused)
    bool relative = false;              ///< the end value is an offset from the start value
    ObjectId target{};                  ///< the tween dies with this object (set for node tweens)
    std::string id;                     ///< a name for `kill_id` (empty: none)
    std::function<void()> on_start;     ///< when the delay has passed and the start value was read
    std::function<void()> on_update;    ///< after every tick that changed the value
    std::function<void()> on_step;      ///< after each finished loop
    std::function<void()> on_complete;  ///< when the last loop finished (never for endless loops unless completed)
    std::function<void()> on_kill;      ///< when a top-level tween ends for any reason (after on_complete)
};

/// A definition of `seconds` per loop with `ease`, dying with `target` (the common node tween).
inline TweenDef tween_def(double seconds, Ease ease, ObjectId target) {
    TweenDef d;
    d.duration = seconds;
    d.ease = ease;
    d.target = target;
    return d;
}

/// Parameters of a punch: a push of `amount` that swings back around the start value and settles.
struct PunchDef {
    Vec3 amount{};          ///< the push (units, degrees or scale, by property)
    int vibrato = 10;       ///< swings per second
    float elasticity = 1;   ///< 0: never swings past the start value; 1: swings back as far as it pushed
};

/// Parameters of a shake: random offsets around the start value that end back on it.
struct ShakeDef {
    Vec3 strength{1, 1, 1};  ///< largest offset on each axis
    int vibrato = 10;        ///< direction changes per second
    float randomness = 90;   ///< 0…180: how far each new direction may stray from the opposite of the last
    bool fade_out = true;    ///< offsets shrink towards the end
};

/// Read and write access to a value a tween drives.
template <class T>
struct Accessor {
    std::function<T()> get;          ///< the current value
    std::function<void(T)> set;      ///< writes a new value
};

/// Owner and driver of every tween of one application context (`ctx.service<TweenManager>()`).
class TweenManager {
public:
    /// Registers the frame hook. Only as a context service: it lives exactly as long as its context.
    explicit TweenManager(AppContext& ctx);
    ~TweenManager();
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    // --- node tweens (the tween's target is the node unless def.target says otherwise) ----------
    /// Moves the node's local position to `to`.
    TweenId move_local(Node& node, Vec3 to, TweenDef def = {});
    /// Moves one axis (0 x, 1 y, 2 z) of the node's local position to `to`.
    TweenId move_local_axis(Node& node, int axis, float to, TweenDef def = {});
    /// Moves the node's world position to `to`.
    TweenId move(Node& node, Vec3 to, TweenDef def = {});
    /// Moves one axis (0 x, 1 y, 2 z) of the node's world position to `to`.
    TweenId move_axis(Node& node, int axis, float to, TweenDef def = {});
    /// Turns the node's local rotation to the Euler angles `to` (degrees).
    TweenId rotate_local(Node& node, Vec3 to, TweenDef def = {}, RotateMode mode = RotateMode::Shortest);
    /// Turns the node's world rotation to the Euler angles `to` (degrees).
    TweenId rotate(Node& node, Vec3 to, TweenDef def = {}, RotateMode mode = RotateMode::Shortest);
    /// Scales the node's local scale to `to`.
    TweenId scale(Node& node, Vec3 to, TweenDef def = {});
    /// Scales the node's local scale uniformly to `to`.
    TweenId scale(Node& node, float to, TweenDef def = {});
    /// Resizes the node's interface rectangle to `to` (pixels).
    TweenId size(Node& node, Vec2 to, TweenDef def = {});
    /// Punches the local position (units).
    TweenId punch_position(Node& node, PunchDef punch, TweenDef def = {});
    /// Punches the local Euler angles (degrees).
    TweenId punch_rotation(Node& node, PunchDef punch, TweenDef def = {});
    /// Punches the local scale.
    TweenId punch_scale(Node& node, PunchDef punch, TweenDef def = {});
    /// Shakes the local position (units).
    TweenId shake_position(Node& node, ShakeDef shake, TweenDef def = {});
    /// Shakes the local Euler angles (degrees).
    TweenId shake_rotation(Node& node, ShakeDef shake, TweenDef def = {});
    /// Shakes the local scale.
    TweenId shake_scale(Node& node, ShakeDef shake, TweenDef def = {});

    // --- generic tweens (set def.target to tie one to an object's life) -------------------------
    /// Drives a float (a fill amount, an alpha) to `to`.
    TweenId to(Accessor<float> value, float to, TweenDef def = {});
    /// Drives a 2D vector to `to`.
    TweenId to(Accessor<Vec2> value, Vec2 to, TweenDef def = {});
    /// Drives a 3D vector to `to`.
    TweenId to(Accessor<Vec3> value, Vec3 to, TweenDef def = {});
    /// Drives a colour to `to`, channel by channel (alpha included).
    TweenId to(Accessor<Color> value, Color to, TweenDef def = {});
    /// Drives only the alpha of a colour to `alpha` (a fade), leaving red, green and blue alone.
    TweenId fade(Accessor<Color> value, float alpha, TweenDef def = {});
    /// A tween of nothing: `def.duration` seconds with its callbacks (a timer that can be killed).
    TweenId wait(TweenDef def);

    // --- sequences ---------------------------------------------------------------------------
    /// An empty sequence (duration, ease and relative of `def` are unused). Build it in the same
    /// frame it was created; it starts on the next tick.
    TweenId sequence(TweenDef def = {});
    /// Places `tween` after everything in the sequence; returns false when either handle is stale.
    bool append(TweenId seq, TweenId tween);
    /// Places `tween` at the start of the last appended or inserted item.
    bool join(TweenId seq, TweenId tween);
    /// Places `tween` at `at` seconds from the sequence's start.
    bool insert(TweenId seq, double at, TweenId tween);
    /// Appends a pause of `seconds`.
    bool append_interval(TweenId seq, double seconds);
    /// Appends a callback that runs when the sequence reaches it.
    bool append_callback(TweenId seq, std::function<void()> fn);
    /// Inserts a callback at `at` seconds.
    bool insert_callback(TweenId seq, double at, std::function<void()> fn);

    // --- control -------------------------------------------------------------------------------
    /// Ends a tween; with `complete` it first jumps to its end value and runs on_complete.
    void kill(TweenId id, bool complete = false);
    /// Ends every tween whose target is `target` (or, for a sequence, one of whose tweens targets
    /// it); returns how many ended.
    int kill_target(ObjectId target, bool complete = false);
    /// Ends every tween with that `TweenDef::id`; returns how many ended.
    int kill_id(std::string_view id, bool complete = false);
    /// Ends every tween.
    int kill_all(bool complete = false);
    /// Jumps to the end and completes (same as `kill(id, true)`).
    void complete(TweenId id) { kill(id, true); }
    /// Stops or resumes the tween's clock.
    void set_paused(TweenId id, bool paused);
    /// Sets (replaces) the completion callback of a live tween.
    void on_complete(TweenId id, std::function<void()> fn);
    /// Whether the tween still runs (also while paused or in a sequence).
    bool alive(TweenId id) const;
    /// Number of live tweens that the manager ticks itself (sequence contents are not counted).
    size_t running() const;
    /// Number of live top-level tweens that `kill_target(target)` would end.
    int count_target(ObjectId target) const;

    /// Advances every tween by this frame's time; called by the frame hook.
    void tick();
    /// Advances every tween by `game_dt` (scaled) or `unscaled_dt` seconds (for tests and tools).
    void tick(double game_dt, double unscaled_dt);

    /// A track drives one value from a captured start; internal, public for the implementation's
    /// helpers.
    class Track;

private:
    struct Tween;
    struct SeqItem;

    TweenId create(std::unique_ptr<Track> track, TweenDef def, bool is_sequence = false);
    Tween* find(TweenId id) const;
    bool add_to_sequence(TweenId seq, double at, TweenId child, bool is_append);
    void advance(Tween& tw, double dt);
    void advance_to(Tween& tw, double elapsed);
    void set_position(Tween& tw, double pos, bool fire);
    void seek(Tween& tw, double elapsed);
    void rewind(Tween& tw);
    void start(Tween& tw);
    void finish(Tween& tw, bool complete);
    void release(Tween& tw);
    bool target_gone(const Tween& tw) const;
    bool targets(const Tween& tw, ObjectId target) const;
    double total_length(const Tween& tw) const;
    void collect_garbage();

    AppContext& ctx_;
    Connection hook_;
    SlotTable<std::unique_ptr<Tween>, TweenTag> slots_;
    std::vector<TweenId> top_;                   // tweens ticked by the manager, in creation order
    std::vector<std::unique_ptr<Tween>> graveyard_;  // ended during a tick; freed after it
    int ticking_ = 0;
};

}  // namespace platform
