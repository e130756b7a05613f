#include "platform/physics3d_nodes/rigidbody.hpp"

#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/log/log.hpp"
#include "platform/physics3d_nodes/collider.hpp"
#include "platform/physics3d_nodes/physics_scene_3d.hpp"

namespace platform {

namespace {

float number(const nlohmann::ordered_json& v, const char* key, float fallback) {
    auto it = v.find(key);
    if (it == v.end()) return fallback;
    if (!it->is_number()) {
        log_warnf("physics: rigidbody value \"{}\" is not a number; {} is used", key, fallback);
        return fallback;
    }
    return it->get<float>();
}

bool flag(const nlohmann::ordered_json& v, const char* key, bool fallback) {
    auto it = v.find(key);
    return it != v.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

Vec3 vec3(const nlohmann::ordered_json& v, const char* key, Vec3 fallback) {
    auto it = v.find(key);
    if (it == v.end()) return fallback;
    if (!it->is_array() || it->size() != 3) {
        log_warnf("physics: rigidbody value \"{}\" is not three numbers; the default is used", key);
        return fallback;
    }
    return {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()};
}

}  // namespace

void Rigidbody::configure(const nlohmann::ordered_json& v) {
    if (!v.is_object()) return;
    RigidbodyDef d = def_;
    d.mass = number(v, "mass", d.mass);
    if (d.mass <= 0) {
        log_warnf("physics: rigidbody mass {} is not positive; 1 is used", d.mass);
        d.mass = 1;
    }
    d.drag = number(v, "drag", d.drag);
    d.angular_drag = number(v, "angularDrag", d.angular_drag);
    d.rolling_resistance = number(v, "rollingResistance", d.rolling_resistance);
    d.is_kinematic = flag(v, "isKinematic", d.is_kinematic);
    d.linear_factor = vec3(v, "linearFactor", d.linear_factor);
    d.angular_factor = vec3(v, "angularFactor", d.angular_factor);
    if (flag(v, "freezePositionZ", false)) d.linear_factor.z = 0;
    if (flag(v, "freezeRotation", false)) d.angular_factor = {0, 0, 0};
    set_def(d);
}

void Rigidbody::set_def(const RigidbodyDef& d) {
    def_ = d;
    if (Collider* c = collider(); c && c->body_.assigned()) c->rebuild();
}

Collider* Rigidbody::collider() const { return node().get<Collider>(); }

void Rigidbody::awake() {
    // Added after its collider already made a static body: the body becomes dynamic now.
    if (Collider* c = collider(); c && c->body_.assigned() && !c->dynamic_ && !def_.is_kinematic) c->rebuild();
}

Vec3 Rigidbody::velocity() const {
    Collider* c = collider();
    if (!c || !c->body_.assigned() || !c->registered_) return {};
    return c->scene().world().linear_velocity(c->body_);
}

void Rigidbody::set_velocity(Vec3 v) {
    Collider* c = collider();
    if (!c || !c->ensure_body()) return;
    c->scene().world().set_linear_velocity(c->body_, v);
}

Vec3 Rigidbody::angular_velocity() const {
    Collider* c = collider();
    if (!c || !c->body_.assigned() || !c->registered_) return {};
    return c->scene().world().angular_velocity(c->body_);
}

void Rigidbody::set_angular_velocity(Vec3 w) {
    Collider* c = collider();
    if (!c || !c->ensure_body()) return;
    c->scene().world().set_angular_velocity(c->body_, w);
}

void Rigidbody::add_force(Vec3 f) {
    Collider* c = collider();
    if (!c || !c->ensure_body()) return;
    c->scene().world().add_force(c->body_, f);
}

void Rigidbody::set_mass(float m) {
    if (!(m > 0)) {
        log_warnf("physics: set_mass({}) ignored: the mass must be positive", m);
        return;
    }
    def_.mass = m;
    Collider* c = collider();
    if (c && c->body_.assigned() && c->registered_ && !def_.is_kinematic) c->scene().world().set_mass(c->body_, m);
}

void Rigidbody::set_kinematic(bool on) {
    if (def_.is_kinematic == on) return;
    def_.is_kinematic = on;
    Collider* c = collider();
    if (!c || !c->body_.assigned() || !c->registered_) return;
    c->scene().world().set_kinematic(c->body_, on);
    c->dynamic_ = !on;
    c->synced_pos_ = c->node().world_position();
    c->synced_rot_ = c->node().world_rotation();
}

}  // namespace platform
