#include "billiards/billiards.hpp"

#include "billiards/autoplay.hpp"
#include "billiards/ball_view.hpp"
#include "billiards/ov_guide.hpp"
#include "billiards/ov_guide4.hpp"
#include "billiards/table_view.hpp"
#include "billiards/ov_ball.hpp"
#include "billiards/ov_adjust_direction.hpp"
#include "billiards/ov_ball_arm.hpp"
#include "billiards/ov_create_map.hpp"
#include "billiards/flow.hpp"
#include "billiards/ov_fast_settlement_view.hpp"
#include "billiards/ov_mgr.hpp"
#include "billiards/ov_my_slider.hpp"
#include "billiards/ov_table.hpp"
#include "billiards/ov_ui.hpp"
#include "billiards/ov_wall.hpp"
#include "billiards/screen_layout.hpp"
#include "billiards/virtual_joystick.hpp"
#include "platform/automation/automation.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/log/log.hpp"
#include "platform/physics3d_nodes/physics.hpp"
#include "platform/render/world_camera.hpp"

namespace billiards {

namespace {

using Json = nlohmann::ordered_json;

OV_CreateMap& level_or_throw() {
    OV_CreateMap* map = OV_CreateMap::Find();
    if (!map) throw platform::AutomationError("no level is loaded");
    return *map;
}

const char* kind_name(LevelKind k) {
    switch (k) {
        case LevelKind::Boss: return "boss";
        case LevelKind::Reward: return "reward";
        case LevelKind::Normal: break;
    }
    return "normal";
}

double number_arg(const Json& args, const char* what) {
    if (!args.is_array() || args.empty() || !args[0].is_number())
        throw platform::AutomationError(fmt::format("{} expects one number", what));
    return args[0].get<double>();
}

void add_queries(platform::AppContext& ctx) {
    auto& a = ctx.service<platform::Automation>();
    a.add_query("level.current", [](const Json&) -> Json {
        OV_CreateMap& m = level_or_throw();
        return Json{{"index", m.Index()},
                    {"kind", kind_name(m.Kind())},
                    {"levelId", m.LevelId()},
                    {"balls", m.GetBalls().size()},
                    {"shotsLeft", m.Kind() == LevelKind::Reward ? m.NextRewardShots() : -1},
                    {"shooting", m.IsShoot()}};
    });
    a.add_query("level.balls", [](const Json&) -> Json {
        OV_CreateMap& m = level_or_throw();
        Json out = Json::array();
        for (auto& r : m.GetAllBalls()) {
            OV_Ball* b = r.get();
            if (!b) continue;
            platform::Vec3 p = b->node().world_position();
            out.push_back(Json{{"main", b->Main},
                               {"position", Json::array({p.x, p.y, p.z})},
                               {"moving", b->GetIsMove()},
                               {"pocketed", b->IsPockets() || (!b->Main && !b->node().active_self())}});
        }
        return out;
    });
    a.add_query("level.shoot", [](const Json& args) -> Json {
        double power = number_arg(args, "level.shoot");
        if (power < 0 || power > 1) throw platform::AutomationError("level.shoot: power must be within 0…1");
        OV_CreateMap& map = level_or_throw();
        if (OV_MySlider* slider = OV_MySlider::FindInHand(); slider && slider->Control())
            slider->ReleaseAt(static_cast<float>(power));
        else if (power > 0)  // no power slider in this scene: what its release would do (0 does nothing)
            map.Shoot(static_cast<float>(power));
        return nullptr;
    });
    a.add_query("level.aim", [](const Json& args) -> Json {
        double deg = number_arg(args, "level.aim");
        level_or_throw();
        if (!OV_AdjustDirection::TurnArmTo(static_cast<float>(deg)))
            throw platform::AutomationError("level.aim: the level has no cue arm");
        return nullptr;
    });
    a.add_query("level.arm", [](const Json&) -> Json {
        OV_BallArm* arm = level_or_throw().GetBallArm();
        if (!arm) throw platform::AutomationError("level.arm: the level has no cue arm");
        platform::Vec3 d = arm->ShotDirection(), e = arm->endPosition;
        const auto& hit = arm->BallInfo();
        return Json{{"angle", arm->Angle()},
                    {"shown", arm->node().active_self()},
                    {"direction", Json::array({d.x, d.y})},
                    {"contact", Json::array({e.x, e.y})},
                    {"hit", hit ? Json(hit->tag) : Json(nullptr)}};
    });
    a.add_query("level.next", [](const Json& args) -> Json {
        double v = number_arg(args, "level.next");
        if (v != 0 && v != 1) throw platform::AutomationError("level.next: value must be 1 (next) or 0 (replay)");
        if (OV_Mgr* mgr = OV_Mgr::Find())
            mgr->NextLevel(static_cast<int>(v));
        else
            level_or_throw().NextLevel(static_cast<int>(v));
        return nullptr;
    });
}

}  // namespace

void install(platform::AppContext& ctx) {
    auto& r = ctx.behaviours();
    r.add<OV_Ball>("OV_Ball");
    r.add<OV_Table>("OV_Table");
    r.add<OV_Wall>("OV_Wall");
    r.add<OV_BallArm>("OV_BallArm");
    r.add<OV_CreateMap>("OV_CreateMap");
    r.add<OV_Mgr>("OV_Mgr");
    r.add<OV_UI>("OV_UI");
    r.add<OV_FastSettlementView>("OV_FastSettlementView");
    r.add<VirtualJoystick>("VirtualJoystick");
    r.add<OV_MySlider>("OV_MySlider");
    r.add<OV_AdjustDirection>("OV_AdjustDirection");
    r.add<OV_AdjustMove>("OV_AdjustMove");
    r.add<Autoplay>("Autoplay");
    r.add<BallView>("BallView");
    r.add<BallShadowView>("BallShadowView");
    r.add<TableView>("TableView");
    r.add<OV_Guide>("OV_Guide");
    r.add<OV_Guide4>("OV_Guide4");
    r.add<OV_KeepAboveBanner>("OV_KeepAboveBanner");
    // The whole table (11.2 x 19.2 units with its rail) fits the portrait canvas with 139 px above it
    // for the HUD and below it for the controls: exactly 55 px per unit, centred on the origin, so the
    // table's art (drawn at that size) is copied pixel for pixel.
    // While the advert banner is asked for, the HUD frames it smaller (screen_layout.hpp).
    ApplyFrame(ctx, FrameFor(0));
    add_queries(ctx);
    InstallFlow(ctx);
}

void build_game_scene(platform::SceneTree& tree) {
    // The scene description's children are the scene's top-level objects, so that paths start at
    // them ("OV_UI/SettingBtn", "OV_PauseView/all/BtnReplay"), in the order listed.
    auto& ctx = tree.context();
    auto doc = ctx.resources().json("prefabs/Game");
    const nlohmann::ordered_json* children = nullptr;
    if (doc && doc->is_object())
        if (auto it = doc->find("children"); it != doc->end() && it->is_array()) children = &*it;
    if (!children) {
        platform::log_error("billiards: the game scene description \"Game\" is missing or lists no objects");
        return;
    }
    for (const auto& child : *children) ctx.templates().instantiate(child, nullptr, "Game");
}

}  // namespace billiards
