// Pointer state per frame and the routing of pointer events, with a raycaster that answers by
// screen column so the tests choose what is "under" the pointer.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/node.hpp"
#include "platform/input/pointer_input.hpp"
#include "support/test_context.hpp"

using namespace platform;

namespace {

// Records every pointer event it receives as "<node>:<event>".
class Recorder : public Behaviour {
public:
    explicit Recorder(std::vector<std::string>* log) : log_(log) {}
    void on_pointer_down(const PointerEvent&) override { log_->push_back(node().name() + ":down"); }
    void on_pointer_up(const PointerEvent&) override { log_->push_back(node().name() + ":up"); }
    void on_pointer_click(const PointerEvent&) override { log_->push_back(node().name() + ":click"); }
    void on_drag(const PointerEvent& e) override {
        log_->push_back(node().name() + ":drag@" + std::to_string(static_cast<int>(e.position.x)));
    }

private:
    std::vector<std::string>* log_;
};

class ReceivingRecorder final : public Recorder, public PointerReceiver {
public:
    using Recorder::Recorder;
};

class PointerInputTest : public testing_support::EngineTest {
protected:
    void on_context_created() override {
        input = &ctx().service<PointerInput>();
        // x < 100: the label inside the button; 100 ≤ x < 200: a bare image; beyond: nothing.
        Node& root = ctx().tree().create_node("Root");
        button = &root.create_child("Button");
        label = &button->create_child("Label");
        bare = &root.create_child("Bare");
        button->add<ReceivingRecorder>(&log);
        label->add<Recorder>(&log);
        bare->add<Recorder>(&log);
        raycaster = input->set_raycaster([this](Vec2 p) -> Node* {
            if (p.x < 100) return label;
            if (p.x < 200) return bare;
            return nullptr;
        });
    }
    void sample(PointerPhase ph, float x) { input->push({.phase = ph, .position = {x, 10}}); }

    PointerInput* input = nullptr;
    Node *button = nullptr, *label = nullptr, *bare = nullptr;
    std::vector<std::string> log;
    Connection raycaster;
};

TEST_F(PointerInputTest, FlagsLastOneFrameAndHeldPersists) {
    sample(PointerPhase::Down, 50);
    EXPECT_FALSE(input->held()) << "samples wait for the next frame";
    frames(1);
    EXPECT_TRUE(input->pressed_this_frame());
    EXPECT_TRUE(input->held());
    EXPECT_FALSE(input->released_this_frame());
    frames(1);
    EXPECT_FALSE(input->pressed_this_frame());
    EXPECT_TRUE(input->held());
    sample(PointerPhase::Up, 60);
    frames(1);
    EXPECT_TRUE(input->released_this_frame());
    EXPECT_FALSE(input->held());
    EXPECT_EQ(input->position().x, 60);
    frames(1);
    EXPECT_FALSE(input->released_this_frame());
}

TEST_F(PointerInputTest, PressAndReleaseInOneFrameShowBothFlags) {
    sample(PointerPhase::Down, 50);
    sample(PointerPhase::Up, 50);
    frames(1);
    EXPECT_TRUE(input->pressed_this_frame());
    EXPECT_TRUE(input->released_this_frame());
    EXPECT_FALSE(input->held());
    EXPECT_EQ(log, (std::vector<std::string>{"Button:down", "Button:up", "Button:click"}));
}

TEST_F(PointerInputTest, EventsBubbleToTheNearestReceiver) {
    // The label is hit, but the button above it is the receiver; the label hears nothing.
    sample(PointerPhase::Down, 50);
    frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"Button:down"}));
    EXPECT_EQ(input->pressed_node(), button);
    log.clear();
    // Without a receiver above it, the hit node itself gets the events.
    sample(PointerPhase::Up, 50);
    sample(PointerPhase::Down, 150);
    sample(PointerPhase::Up, 150);
    frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"Button:up", "Button:click", "Bare:down", "Bare:up", "Bare:click"}));
}

TEST_F(PointerInputTest, ClickNeedsReleaseOnThePressedElement) {
    struct Case {
        float down, up;
        std::vector<std::string> expect;
    };
    const std::vector<Case> cases = {
        {50, 60, {"Button:down", "Button:drag@60", "Button:up", "Button:click"}},  // a release that moved drags first
        {50, 150, {"Button:down", "Button:drag@150", "Button:up"}},  // released elsewhere: up, no click
        {150, 50, {"Bare:down", "Bare:drag@50", "Bare:up"}},         // pressed elsewhere: the button hears nothing
        {250, 50, {}},                                               // pressed on nothing
    };
    for (const auto& c : cases) {
        log.clear();
        sample(PointerPhase::Down, c.down);
        frames(1);
        sample(PointerPhase::Up, c.up);
        frames(1);
        EXPECT_EQ(log, c.expect) << "down at " << c.down << ", up at " << c.up;
    }
}

TEST_F(PointerInputTest, DragGoesToThePressedElementOnlyWhenItMoves) {
    sample(PointerPhase::Move, 40);  // not held: no drag
    sample(PointerPhase::Down, 50);
    sample(PointerPhase::Move, 50);  // no movement: no drag
    sample(PointerPhase::Move, 170);
    frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"Button:down", "Button:drag@170"}));
}

TEST_F(PointerInputTest, DestroyedPressTargetIsForgotten) {
    sample(PointerPhase::Down, 150);
    frames(1);
    bare->destroy();
    frames(1);
    log.clear();
    sample(PointerPhase::Move, 160);
    sample(PointerPhase::Up, 160);
    frames(1);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(input->pressed_node(), nullptr);
}

TEST_F(PointerInputTest, DispatchNowLeavesThePolledFlagsAlone) {
    input->dispatch_now({.phase = PointerPhase::Down, .position = {50, 10}});
    input->dispatch_now({.phase = PointerPhase::Up, .position = {50, 10}});
    EXPECT_EQ(log, (std::vector<std::string>{"Button:down", "Button:up", "Button:click"}));
    EXPECT_FALSE(input->pressed_this_frame());
    EXPECT_FALSE(input->held());
}

TEST_F(PointerInputTest, SecondPointerIsTrackedSeparately) {
    input->push({.phase = PointerPhase::Down, .position = {50, 10}, .pointer_id = 1});
    frames(1);
    EXPECT_FALSE(input->held()) << "pointer 0 is untouched";
    EXPECT_TRUE(input->state(1).held);
    EXPECT_EQ(input->pressed_node(1), button);
}

TEST_F(PointerInputTest, DroppedRaycasterHitsNothing) {
    raycaster.reset();
    sample(PointerPhase::Down, 50);
    frames(1);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(input->held());
}

}  // namespace
