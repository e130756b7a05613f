#pragma once
// A fresh context with the UI toolkit installed and the test pictures of tests/platform/ui/data as
// its assets, plus helpers that build screens and drive the pointer frame by frame.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/context.hpp"
#include "platform/core/node.hpp"
#include "platform/input/pointer_input.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/ui_system.hpp"
#include "support/temp_dir.hpp"
#include "support/test_context.hpp"

namespace ui_testing {

class UiFixture : public ::testing::Test {
protected:
    UiFixture() {
        auto o = testing_support::test_options(dir_.path());
        o.assets_dir = VELMORA_UI_TEST_DATA;
        ctx_ = std::make_unique<platform::AppContext>(o);
        platform::install_ui(*ctx_);
    }
    ~UiFixture() override { ctx_.reset(); }

    platform::AppContext& ctx() { return *ctx_; }
    platform::UiSystem& ui() { return ctx_->service<platform::UiSystem>(); }
    platform::PointerInput& pointer() { return ctx_->service<platform::PointerInput>(); }
    void frames(int n = 1) {
        for (int i = 0; i < n; ++i) ctx_->tree().frame(1.0 / 60.0);
    }

    /// A root canvas (pivot at the screen centre, so (0, 0) is the middle of the screen).
    platform::Node& canvas(const std::string& name, int sort = 0) {
        platform::Node& n = ctx_->tree().create_node(name);
        n.add<platform::Canvas>().set_sort_order(sort);
        return n;
    }
    /// A child with a rectangle at a position (canvas units, y up).
    static platform::Node& element(platform::Node& parent, const std::string& name, platform::Vec2 pos, platform::Vec2 size) {
        platform::Node& n = parent.create_child(name);
        n.set_local_position({pos.x, pos.y, 0});
        n.set_size(size);
        return n;
    }
    /// Screen pixels of a canvas point (for a root canvas with a centred pivot).
    static platform::Vec2 screen(float x, float y) { return {360 + x, 667 - y}; }

    void press(platform::Vec2 p) { send(platform::PointerPhase::Down, p); }
    void move(platform::Vec2 p) { send(platform::PointerPhase::Move, p); }
    void release(platform::Vec2 p) { send(platform::PointerPhase::Up, p); }
    void send(platform::PointerPhase ph, platform::Vec2 p) {
        pointer().push({.phase = ph, .position = p});
        frames(1);
    }

private:
    testing_support::TempDir dir_{"velmora-ui-test"};
    std::unique_ptr<platform::AppContext> ctx_;
};

}  // namespace ui_testing
