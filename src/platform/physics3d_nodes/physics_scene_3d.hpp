#pragma once
// Physics for scene nodes. `PhysicsScene3D` (a context service) owns the PhysicsWorld3D, steps it in
// the frame's Physics phase, keeps bodies and node transforms in step, and delivers the step's
// contact and trigger events to the behaviours of both nodes once the step is over. `Collider` and
// `Rigidbody` (collider.hpp, rigidbody.hpp) are the behaviours that make bodies; `Physics`
// (physics.hpp) answers ray and sphere casts with layer masks.
//
// Depends on: platform/core (nodes, behaviours, clock, resources) and platform/physics3d.
// Never: calls behaviour code from inside a physics step; keeps a raw pointer to a node it has not
// checked against the object registry; reads a clock other than the context's game clock.
//
// Transform sync, each frame:
//   before the step  a node moved by game code (teleport) moves its body: static and kinematic
//                    bodies follow their node, a dynamic body is teleported when its node no longer
//                    sits where the last step left it (keeping its velocity);
//   the step         whole fixed sub-steps (1/240 s, at most 8 per frame);
//   after the step   dynamic bodies write their position and rotation to their nodes, then events
//                    are delivered (contact begin → on_collision_enter, trigger enter/exit →
//                    on_trigger_enter/on_trigger_exit) to every live behaviour of both nodes, in the
//                    order the events happened. A node destroyed meanwhile (or whose collider went
//                    away) receives nothing; the other side still does.
//
// Layers are named in the resource "Configs/PhysicsLayers" (a JSON array of names by index, at most
// 32); a node's layer index is the body's layer.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/connection.hpp"
#include "platform/core/math.hpp"
#include "platform/physics3d/physics_world_3d.hpp"

namespace platform {

class AppContext;
class Collider;

/// Counters of what the scene did, for tests and benchmarks.
struct PhysicsSceneStats {
    uint64_t steps = 0;        ///< frames stepped
    uint64_t sub_steps = 0;    ///< fixed sub-steps run
    uint64_t delivered = 0;    ///< notifications handed to behaviours
    uint64_t skipped = 0;      ///< event sides dropped because their node or collider was gone
    uint64_t teleports = 0;    ///< bodies moved to follow their node
};

/// The physics world of one application context and its link to the scene.
class PhysicsScene3D {
public:
    /// Creates the world (layers from "Configs/PhysicsLayers", else only "Default") and hooks it
    /// into the frame's Physics phase.
    explicit PhysicsScene3D(AppContext& ctx);
    ~PhysicsScene3D();
    PhysicsScene3D(const PhysicsScene3D&) = delete;
    PhysicsScene3D& operator=(const PhysicsScene3D&) = delete;

    /// The world; bodies made through it directly are not synced with nodes.
    physics3d::PhysicsWorld3D& world() { return *world_; }
    const physics3d::PhysicsWorld3D& world() const { return *world_; }

    /// Index of a named layer, or -1 (logged) when there is none.
    int layer_index(std::string_view name) const { return world_->layer_index(name); }
    /// Name of layer `index` ("" when none).
    std::string layer_name(int index) const { return world_->layer_name(index); }
    /// Mask of the named layers (unknown names logged and left out).
    uint32_t layer_mask(std::initializer_list<std::string_view> names) const { return world_->layer_mask(names); }

    /// One frame of physics: sync in, step by `dt` seconds, sync out, deliver events. The Physics
    /// hook calls this with the game clock's delta time while `auto_step` is on.
    void step(double dt);
    /// Moves bodies to nodes that game code has moved (done before each step and before casts).
    void sync_to_world();
    /// Whether the Physics hook steps the world each frame (on by default).
    void set_auto_step(bool on) { auto_step_ = on; }
    bool auto_step() const { return auto_step_; }

    /// The collider behind an event's or hit's owner id, or nullptr when it is gone.
    static Collider* collider_of(uint64_t owner);
    /// Counters so far.
    const PhysicsSceneStats& stats() const { return stats_; }

private:
    friend class Collider;
    void add(Collider* c);
    void remove(Collider* c);
    void sync_from_world();
    void deliver();

    AppContext& ctx_;
    std::unique_ptr<physics3d::PhysicsWorld3D> world_;
    std::vector<Collider*> colliders_;  // each removes itself before it dies
    Connection hook_;
    bool auto_step_ = true;
    bool stepping_ = false;
    PhysicsSceneStats stats_;
};

}  // namespace platform
