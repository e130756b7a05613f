#include "billiards/ov_ball_arm.hpp"

#include <cmath>

#include "billiards/ov_ball.hpp"
#include "billiards/ov_create_map.hpp"
#include "billiards/ov_info.hpp"
#include "billiards/ov_mgr.hpp"
#include "billiards/ov_table.hpp"
#include "billiards/sound_cue.hpp"
#include "cashout/cash_out_manager.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/log/log.hpp"
#include "platform/physics3d_nodes/physics.hpp"
#include "platform/physics3d_nodes/physics_scene_3d.hpp"

namespace billiards {

using platform::Vec3;

namespace {
constexpr Vec3 kStickRest{0, 8, -8};
}

void OV_BallArm::configure(const nlohmann::ordered_json& v) {
    if (auto it = v.find("layerMask"); it != v.end() && it->is_array()) {
        _maskNames.clear();
        for (auto& n : *it)
            if (n.is_string()) _maskNames.push_back(n.get<std::string>());
    }
    if (auto it = v.find("radius"); it != v.end() && it->is_number()) radius = it->get<float>();
}

void OV_BallArm::awake() {
    layerMask = context().service<platform::PhysicsScene3D>().world().layer_mask(_maskNames);
    _target = &context().tree().create_node("BallArm_target");
    node().set_active(false);
}

void OV_BallArm::on_enable() { SetEuler(); }

void OV_BallArm::on_destroy() {
    if (auto* t = _target.get()) t->destroy();
}

void OV_BallArm::Set_Ball(OV_Ball* ball) { _ball = ball; }
OV_Ball* OV_BallArm::Ball() const { return _ball.get(); }
platform::Node* OV_BallArm::ChosenPocket() const { return _chosenPocket.get(); }

void OV_BallArm::SetEuler() {
    Vec3 e = node().local_euler();
    node().set_local_euler({0, 0, e.z});
    if (platform::Node* stick = node().child(0)) stick->set_local_position(kStickRest);
}

float OV_BallArm::Angle() const { return node().local_euler().z; }

void OV_BallArm::SetAngle(float deg) {
    node().set_local_euler({0, 0, deg});
    SetEuler();
}

Vec3 OV_BallArm::ShotDirection() const {
    Vec3 up = node().world_rotation().rotate({0, 1, 0});
    up.z = 0;
    return (-up).normalized();
}

void OV_BallArm::AimAt(Vec3 target) {
    Vec3 d = target - node().world_position();
    d.z = 0;
    if (d.length() < 1e-6f) return;
    // The up axis points from the target back to the arm: up = −d, and up = (−sin z, cos z).
    Vec3 up = (-d).normalized();
    SetAngle(platform::rad2deg(std::atan2(-up.x, up.y)));
}

void OV_BallArm::Show() {
    if (OV_Ball* b = _ball.get()) node().set_world_position(b->node().world_position());
    node().set_active(true);
    SetEuler();
}

float OV_BallArm::AngleBetweenThreePoints(Vec3 A, Vec3 B, Vec3 C) {
    float a = std::atan2(B.x - A.x, B.y - A.y) * 57.29578f;
    float c = std::atan2(B.x - C.x, B.y - C.y) * 57.29578f;
    return std::fabs(c - a);
}

void OV_BallArm::AutomaticAiming() {
    invoke("AutomaticAiming", 0.05, [this] { AimNow(); });
}

bool OV_BallArm::AimNow() {
    OV_CreateMap* map = OV_CreateMap::Find();
    OV_Table* table = map ? map->GetTable() : nullptr;
    if (!map) return false;
    float best = 100;
    bool found = false;
    platform::Node* pocket_found = nullptr;
    const auto& balls = map->GetBalls();
    for (size_t i = 0; i < balls.size(); ++i) {
        OV_Ball* ball = balls[i].get();
        if (!ball || ball->Main) continue;
        found = false;
        Vec3 bp = ball->node().world_position();
        for (platform::Node* pocket : table ? table->GetPockets() : std::vector<platform::Node*>{}) {
            Vec3 pp = pocket->world_position();
            pp.z = bp.z;
            Vec3 to_ball = bp - pp;
            float d = to_ball.length();
            auto hit = platform::Physics::SphereCast(pp, 0.42f, to_ball, d, layerMask);
            if (!hit || hit->node.get() != &ball->node()) continue;
            if (!(d < best)) continue;
            best = d;  // lowers the bar even if the cue ball's line below is blocked
            Vec3 g = bp + to_ball.normalized() * 0.98f;
            g.z = 0;
            if (auto* t = _target.get()) t->set_world_position(g);
            Vec3 arm = node().world_position();
            Vec3 to_g = g - arm;
            to_g.z = 0;
            if (!platform::Physics::SphereCast(arm, 0.42f, to_g, to_g.length(), layerMask)) {
                AimAt(g);
                found = true;
                pocket_found = pocket;
            }
        }
        if (found) break;
    }
    if (!found) {
        for (size_t i = 0; i < balls.size(); ++i) {
            OV_Ball* ball = balls[i].get();
            if (ball && !ball->Main) {
                AimAt(ball->node().world_position());
                break;
            }
        }
    }
    _found = found;
    _chosenPocket = pocket_found;
    node().set_active(true);
    SetEuler();
    if (found && Velmora::CashOut::CashOutManager::CashOutBool() && OV_Info::Instance().Goal() == 3 && !_iSSdkSprite) {
        _iSSdkSprite = true;
        if (OV_Mgr* mgr = OV_Mgr::Find()) mgr->PlaceSprite(*pocket_found, "P3/Coin", "BTC", 1.0f);
    }
    return found;
}

void OV_BallArm::Shoot(float value) {
    // The stick's stroke to local y 7 takes 0.1 s; the ball leaves when it lands.
    if (platform::Node* stick = node().child(0)) stick->set_local_position({kStickRest.x, 7, kStickRest.z});
    invoke("Shoot", 0.1, [this, value] {
        if (value < 0.3f)
            PlayEffectMusic("Audio_Cue_With_Ball_1");
        else if (value < 0.6f)
            PlayEffectMusic("Audio_Cue_With_Ball_2");
        else
            PlayEffectMusic("Audio_Cue_With_Ball_3");
        if (OV_Ball* b = _ball.get()) b->Shoot(ShotDirection(), value * 50.0f);
        node().set_active(false);
    });
}

}  // namespace billiards
