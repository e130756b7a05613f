#include "billiards/autoplay.hpp"

#include <algorithm>

#include "billiards/ov_ball.hpp"
#include "billiards/ov_ball_arm.hpp"
#include "billiards/ov_create_map.hpp"
#include "billiards/ov_fast_settlement_view.hpp"
#include "billiards/ov_info.hpp"
#include "billiards/ov_mgr.hpp"
#include "billiards/ov_my_slider.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/log/log.hpp"
#include "platform/physics3d_nodes/rigidbody.hpp"

namespace billiards {

namespace {

const char* kind_text(LevelKind k) {
    return k == LevelKind::Boss ? "boss" : k == LevelKind::Reward ? "reward" : "normal";
}

// A shot is unsettled when its balls still move after this long.
constexpr double kSettleLimit = 60.0;

}  // namespace

void Autoplay::configure(const platform::TemplateValues& v) {
    v.read("levels", levels_);
    v.read("maxShots", max_shots_);
}

void Autoplay::level_done() {
    // Pockets are counted by the lifetime goal: the level may change before its last shot settles.
    level_pocketed_ = OV_Info::Instance().Goal() - level_goal_start_;
    summary_.pocketed += level_pocketed_;
    bool cleared = level_balls_ > 0 && level_pocketed_ >= level_balls_;
    double t = context().clock().game_time() - level_started_;
    ++summary_.levels;
    if (cleared) ++summary_.cleared;
    // The pocketed count feeds the economy simulator's pockets-a-level histogram (docs/economy-server.md).
    platform::log_infof("autoplay: level {} {} \"{}\" {} in {} shots, {} pocketed, {:.1f} s", summary_.levels,
                        level_kind_, level_name_, cleared ? "cleared" : skip_requested_ ? "skipped" : "ended",
                        level_shots_, level_pocketed_, t);
    if (summary_.levels >= levels_) {
        finished_ = true;
        summary_.game_seconds = context().clock().game_time() - start_time_;
        platform::log_infof(
            "autoplay: summary: {} levels, {} cleared, {} skipped, {} shots ({} unsettled), {} balls pocketed, {} fouls, "
            "{:.1f} s of game time",
            summary_.levels, summary_.cleared, summary_.skipped, summary_.shots, summary_.unsettled, summary_.pocketed,
            summary_.fouls, summary_.game_seconds);
    }
}

void Autoplay::take_shot() {
    OV_CreateMap* map = OV_CreateMap::Find();
    OV_BallArm* arm = map ? map->GetBallArm() : nullptr;
    OV_Ball* cue = map ? map->CueBall() : nullptr;
    if (!arm || !cue) return;
    arm->node().set_world_position(cue->node().world_position());
    bool pocket_shot = arm->AimNow();
    float power = 0.5f;
    if (pocket_shot && arm->ChosenPocket()) {
        // Far shots need more pace; a near one stays soft so the cue ball does not follow the ball in.
        platform::Vec3 cue_p = cue->node().world_position(), pocket_p = arm->ChosenPocket()->world_position();
        float d = 0;
        for (auto& r : map->GetBalls()) {
            OV_Ball* b = r.get();
            if (!b || b->Main) continue;
            platform::Vec3 bp = b->node().world_position();
            float via = (bp - cue_p).length() + (pocket_p - bp).length();
            d = d == 0 ? via : std::min(d, via);
        }
        power = std::clamp(0.2f + 0.022f * d, 0.25f, 0.65f);
    }
    power = std::clamp(power + context().random().range_float(-0.03f, 0.03f), 0.05f, 1.0f);
    ++summary_.shots;
    ++level_shots_;
    platform::log_infof("autoplay: level {} shot {} angle {:.1f} power {:.2f}{}", summary_.levels + 1, level_shots_,
                        arm->Angle(), power, pocket_shot ? "" : " (no open pocket)");
    shot_running_ = true;
    shot_started_ = context().clock().game_time();
    // Through the power slider, as a player lets go of it; a scene without one shoots as its release would.
    if (OV_MySlider* slider = OV_MySlider::FindInHand(); slider && slider->Control())
        slider->ReleaseAt(power);
    else
        map->Shoot(power);
}

void Autoplay::update() {
    if (finished_) return;
    OV_CreateMap* map = OV_CreateMap::Find();
    if (!map || map->GetBalls().empty()) return;
    if (!have_level_) {
        have_level_ = true;
        start_time_ = context().clock().game_time();
    }
    if (map->BuildCount() != build_) {
        if (build_ != 0) level_done();
        if (finished_) return;
        build_ = map->BuildCount();
        level_started_ = context().clock().game_time();
        level_shots_ = 0;
        level_pocketed_ = 0;
        level_goal_start_ = OV_Info::Instance().Goal();
        level_balls_ = static_cast<int>(map->GetBalls().size()) - 1;
        level_name_ = map->LevelId();
        level_kind_ = kind_text(map->Kind());
        shot_running_ = false;
        skip_requested_ = false;
    }
    if (shot_running_) {
        if (map->IsShoot()) {
            if (context().clock().game_time() - shot_started_ > kSettleLimit && shot_started_ >= 0) {
                ++summary_.unsettled;
                platform::log_warnf("autoplay: shot {} of level {} has not settled after {} s", level_shots_,
                                    summary_.levels + 1, kSettleLimit);
                for (auto& r : map->GetBalls()) {
                    OV_Ball* b = r.get();
                    if (!b) continue;
                    platform::Vec3 p = b->node().world_position();
                    platform::Vec3 v = b->Body() ? b->Body()->velocity() : platform::Vec3{};
                    platform::log_warnf("autoplay: ball \"{}\" {} at ({:.4f}, {:.4f}), speed {:.3f}",
                                        b->node().name(), b->GetIsMove() ? "still moving" : "at rest", p.x, p.y, v.length());
                }
                shot_started_ = -1e300;  // count it once
            }
            return;
        }
        shot_running_ = false;
        if (OV_Ball* cue = map->CueBall(); cue && cue->IsDie()) ++summary_.fouls;
    }
    if (map->IsShoot() || map->LevelOver() || skip_requested_) return;
    if (OV_Mgr* mgr = OV_Mgr::Find())
        if (auto* view = mgr->FastSettlementView(); view && view->Pending()) return;
    if (OV_BallArm* arm = map->GetBallArm(); !arm || arm->is_invoking("AutomaticAiming")) return;
    if (level_shots_ >= max_shots_) {
        skip_requested_ = true;
        ++summary_.skipped;
        platform::log_warnf("autoplay: level {} still has balls after {} shots; skipping it", summary_.levels + 1, max_shots_);
        if (OV_Mgr* mgr = OV_Mgr::Find())
            mgr->NextLevel(1);
        else
            map->NextLevel(1);
        return;
    }
    take_shot();
}

}  // namespace billiards
