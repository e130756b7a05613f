#pragma once
// A fresh context with the UI toolkit and the interface helpers installed, on the shipped assets,
// plus small helpers to build screens and read what a player would see.

#include <gtest/gtest.h>

#include <string>

#include "foundation/ui_helpers/ui_helpers.hpp"
#include "platform/audio/audio_device.hpp"
#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/tween/ease.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/ui_system.hpp"
#include "support/test_context.hpp"

namespace ui_helpers_testing {

class UiHelpersTest : public testing_support::EngineTest {
  protected:
    void on_context_created() override {
        platform::install_ui(ctx());
        Velmora::ToolUtil::InstallUiHelpers(ctx());
    }
    /// A root canvas whose (0, 0) is the middle of the screen.
    platform::Node& canvas(const std::string& name, int sort = 0) {
        platform::Node& n = ctx().tree().create_node(name);
        n.add<platform::Canvas>().set_sort_order(sort);
        return n;
    }
    /// A child with a rectangle at a position (canvas units, y up).
    static platform::Node& element(platform::Node& parent, const std::string& name, platform::Vec2 pos,
                                   platform::Vec2 size) {
        platform::Node& n = parent.create_child(name);
        n.set_local_position({pos.x, pos.y, 0});
        n.set_size(size);
        return n;
    }
    /// Clips started so far with that name.
    size_t plays_of(std::string_view clip) {
        size_t n = 0;
        for (auto& p : ctx().service<platform::AudioDevice>().plays_since()) n += p.clip == clip;
        return n;
    }
    /// Game seconds since the context started.
    double now() { return ctx().clock().game_time(); }
    /// Runs frames until `t` game seconds have passed since the context started.
    void run_until(double t) {
        while (now() < t - 1e-9) frames(1);
    }
    static float eased(platform::Ease e, double t) { return platform::ease(e, static_cast<float>(t)); }
};

}  // namespace ui_helpers_testing
