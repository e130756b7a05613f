#include "platform/physics3d_nodes/physics_scene_3d.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/log/log.hpp"
#include "platform/physics3d_nodes/collider.hpp"
#include "platform/physics3d_nodes/rigidbody.hpp"

namespace platform {

namespace {

physics3d::WorldDef world_def(AppContext& ctx) {
    physics3d::WorldDef def;
    if (ctx.resources().locate("Configs/PhysicsLayers")) {
        if (auto j = ctx.resources().json("Configs/PhysicsLayers"); j && j->is_array()) {
            def.layers.clear();
            for (const auto& name : *j) {
                if (name.is_string())
                    def.layers.push_back(name.get<std::string>());
                else
                    log_warn("physics: Configs/PhysicsLayers holds a non-text layer name; it is left empty");
            }
        } else {
            log_warn("physics: Configs/PhysicsLayers is not an array of names; only \"Default\" exists");
        }
    }
    return def;
}

bool moved(Vec3 a, Vec3 b) {
    return std::fabs(a.x - b.x) > 1e-6f || std::fabs(a.y - b.y) > 1e-6f || std::fabs(a.z - b.z) > 1e-6f;
}
bool turned(Quat a, Quat b) {
    return std::fabs(a.x - b.x) > 1e-6f || std::fabs(a.y - b.y) > 1e-6f || std::fabs(a.z - b.z) > 1e-6f ||
           std::fabs(a.w - b.w) > 1e-6f;
}

// A node that may still receive notifications: alive, not doomed, shown.
bool deliverable(Collider* c) {
    return c && !c->destroying() && !c->node().destroying() && c->node().active_in_hierarchy();
}

}  // namespace

PhysicsScene3D::PhysicsScene3D(AppContext& ctx)
    : ctx_(ctx), world_(std::make_unique<physics3d::PhysicsWorld3D>(world_def(ctx))) {
    hook_ = ctx.tree().add_hook(FramePhase::Physics, [this] {
        if (auto_step_) step(ctx_.clock().delta_time());
    });
}

PhysicsScene3D::~PhysicsScene3D() {
    // Colliders that outlive the scene (teardown order) must not reach back into a dead world.
    for (Collider* c : colliders_) {
        c->registered_ = false;
        c->body_ = {};
    }
}

Collider* PhysicsScene3D::collider_of(uint64_t owner) {
    if (owner == 0) return nullptr;
    ObjectId id{static_cast<uint32_t>(owner >> 32), static_cast<uint32_t>(owner & 0xffffffffu)};
    return dynamic_cast<Collider*>(object_registry().lookup(id));
}

void PhysicsScene3D::add(Collider* c) {
    if (c->registered_) return;
    colliders_.push_back(c);
    c->registered_ = true;
}

void PhysicsScene3D::remove(Collider* c) {
    if (!c->registered_) return;
    auto it = std::find(colliders_.begin(), colliders_.end(), c);
    if (it != colliders_.end()) {
        *it = colliders_.back();
        colliders_.pop_back();
    }
    c->registered_ = false;
}

void PhysicsScene3D::sync_to_world() {
    for (Collider* c : colliders_) {
        if (!c->body_.assigned() || !world_->enabled(c->body_)) continue;
        const Node& n = c->node();
        Vec3 p = n.world_position();
        Quat q = n.world_rotation();
        if (moved(p, c->synced_pos_)) {
            world_->set_position(c->body_, p);
            c->synced_pos_ = p;
            ++stats_.teleports;
        }
        if (turned(q, c->synced_rot_)) {
            world_->set_rotation(c->body_, q);
            c->synced_rot_ = q;
        }
    }
}

void PhysicsScene3D::sync_from_world() {
    for (Collider* c : colliders_) {
        if (!c->dynamic_ || !c->body_.assigned() || !world_->enabled(c->body_)) continue;
        Vec3 p = world_->position(c->body_);
        Quat q = world_->rotation(c->body_);
        Node& n = c->node();
        n.set_world_position(p);
        n.set_world_rotation(q);
        // Read back what the node holds, so float round-off through a parent is not taken for a move.
        c->synced_pos_ = n.world_position();
        c->synced_rot_ = n.world_rotation();
    }
}

void PhysicsScene3D::step(double dt) {
    VM_ASSERT(!stepping_, "PhysicsScene3D::step called from inside a physics notification");
    stepping_ = true;
    sync_to_world();
    // Cloth resistance: a constant deceleration, which drag (proportional to speed) never gives.
    for (Collider* c : colliders_) {
        if (!c->dynamic_ || !c->body_.assigned()) continue;
        Rigidbody* rb = c->attached_rigidbody();
        if (!rb || rb->def().rolling_resistance <= 0 || !world_->enabled(c->body_)) continue;
        physics3d::Vec3 v = world_->linear_velocity(c->body_);
        float speed = v.length();
        if (speed <= 0) continue;
        float slow = rb->def().rolling_resistance * static_cast<float>(dt);
        float k = speed > slow ? (speed - slow) / speed : 0.0f;
        world_->set_linear_velocity(c->body_, v * k);
    }
    int n = world_->step(static_cast<float>(dt));
    stats_.sub_steps += static_cast<uint64_t>(n);
    ++stats_.steps;
    sync_from_world();
    stepping_ = false;
    deliver();
}

void PhysicsScene3D::deliver() {
    // The list is only written inside step(), so handlers may create and destroy bodies freely; a
    // handler that steps the world again would be a programmer error (asserted in step).
    const auto& events = world_->events();
    for (size_t i = 0; i < events.size(); ++i) {
        const physics3d::ContactEvent& e = events[i];
        if (e.kind == physics3d::ContactKind::ContactEnd) continue;
        for (int side = 0; side < 2; ++side) {
            uint64_t self_owner = side == 0 ? e.owner_a : e.owner_b;
            uint64_t other_owner = side == 0 ? e.owner_b : e.owner_a;
            Collider* self = collider_of(self_owner);
            Collider* other = collider_of(other_owner);
            if (!deliverable(self) || !deliverable(other)) {
                ++stats_.skipped;
                continue;
            }
            CollisionInfo info;
            info.other = &other->node();
            info.other_tag = other->node().tag();
            info.point = e.point;
            // The event's normal points from a to b; each side sees it pointing toward itself.
            info.normal = side == 0 ? -e.normal : e.normal;
            info.relative_speed = e.relative_speed;
            Ref<Node> self_node = &self->node();
            std::vector<Ref<Behaviour>> targets;
            for (auto& b : self->node().behaviours()) targets.emplace_back(b.get());
            for (auto& ref : targets) {
                Behaviour* b = ref.get();
                if (!b || b->destroying() || !self_node.valid()) continue;
                switch (e.kind) {
                    case physics3d::ContactKind::ContactBegin: b->on_collision_enter(info); break;
                    case physics3d::ContactKind::TriggerEnter: b->on_trigger_enter(info); break;
                    case physics3d::ContactKind::TriggerExit: b->on_trigger_exit(info); break;
                    case physics3d::ContactKind::ContactEnd: break;
                }
                ++stats_.delivered;
            }
        }
    }
}

}  // namespace platform
