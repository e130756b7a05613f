#pragma once
// The context of a benchmark on the game's table templates. Header-only, so that a benchmark that
// includes it links the game's modules and the support library does not.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "billiards/billiards.hpp"
#include "billiards/ov_ball.hpp"
#include "billiards/ov_ball_arm.hpp"
#include "billiards/virtual_joystick.hpp"
#include "cashout/cash_out_manager.hpp"
#include "foundation/localization/language_automation.hpp"
#include "foundation/ui_helpers/ui_helpers.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/physics3d_nodes/physics.hpp"
#include "platform/ui/ui_system.hpp"
#include "support/bench_support.hpp"

namespace bench_support {

/// A quiet context with the modules the game's templates use, wired as the game wires them.
inline std::unique_ptr<platform::AppContext> table_context() {
    auto ctx = std::make_unique<platform::AppContext>(quiet_options());
    platform::install_physics3d(*ctx);
    platform::install_ui(*ctx);
    Velmora::ToolUtil::InstallUiHelpers(*ctx);
    Velmora::ToolUtil::InstallLocalization(*ctx);
    Velmora::CashOut::install(*ctx);
    billiards::install(*ctx);
    return ctx;
}

/// The shipped table "Table1" with its pockets off (every ball stays in play, so a benchmark
/// simulates the same bodies throughout), the joystick as in the game scene, and the 16 balls in a
/// 4 × 4 grid under "Lab", at rest.
struct SixteenBalls {
    std::unique_ptr<platform::AppContext> ctx = table_context();
    std::vector<billiards::OV_Ball*> balls;

    SixteenBalls() {
        platform::Node* table = ctx->templates().instantiate(std::string_view("Table1"), nullptr);
        table->child("Pockets")->set_active(false);
        ctx->tree().create_node("VirtualJoystick").add<billiards::VirtualJoystick>();
        platform::Node& root = ctx->tree().create_node("Lab");
        for (int i = 0; i < 16; ++i) {
            platform::Node* n = ctx->templates().instantiate(std::string_view("Ball" + std::to_string(i)), &root);
            n->set_world_position({-2.7f + 1.8f * static_cast<float>(i % 4), -4.5f + 3.0f * static_cast<float>(i / 4), 0});
            balls.push_back(n->get<billiards::OV_Ball>());
        }
    }
    /// Makes ball 0 the cue ball and shows the cue arm on it, aiming at ball 5.
    billiards::OV_BallArm* show_guide() {
        balls[0]->Main = true;
        auto* arm = ctx->templates().instantiate(std::string_view("OV_BallArm"), nullptr)->get<billiards::OV_BallArm>();
        arm->Set_Ball(balls[0]);
        arm->Show();
        arm->AimAt(balls[5]->node().world_position());
        return arm;
    }
    /// Shoots every ball with the value 40, each in a direction of its own.
    void kick() {
        for (size_t i = 0; i < balls.size(); ++i) {
            float a = 0.7f + 2.3f * static_cast<float>(i);
            balls[i]->Shoot({std::cos(a), std::sin(a), 0}, 40.0f);
        }
    }
};

}  // namespace bench_support
