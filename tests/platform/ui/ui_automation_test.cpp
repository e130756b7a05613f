// The automation commands of the UI toolkit, called as the driver calls them.

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/automation/automation.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/input_field.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui_fixture.hpp"
#include "platform/ui/ui_query.hpp"

using namespace platform;
using ui_testing::UiFixture;
using Json = nlohmann::ordered_json;

namespace {

class UiAutomationTest : public UiFixture {
protected:
    void SetUp() override {
        install_ui_automation(ctx());
        Node& c = canvas("SignView");
        Node& b = element(c, "claimBtn", {0, 0}, {200, 80});
        b.add<Image>();
        b.add<Button>().on_click().listen([this] { ++clicks; });
        Node& f = element(c, "email", {0, 200}, {300, 60});
        f.add<Image>();
        element(f, "Text", {0, 0}, {280, 50}).add<Text>();
        f.add<InputField>();
    }
    Json run(const std::string& name, Json req) {
        const auto* cmd = ctx().service<Automation>().command(name);
        EXPECT_NE(cmd, nullptr) << name;
        return cmd ? (*cmd)(req) : Json();
    }
    std::string fails(const std::string& name, Json req) {
        try {
            run(name, std::move(req));
        } catch (const AutomationError& e) {
            return e.what();
        }
        return "";
    }
    int clicks = 0;
};

TEST_F(UiAutomationTest, TapTypeAndInspect) {
    Json r = run("tap", {{"path", "SignView/claimBtn"}});
    EXPECT_EQ(r["reached"], true);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(fails("tap", {{"path", "SignView/nothing"}}), "no node at 'SignView/nothing'");
    EXPECT_EQ(fails("tap", {{"path", 5}}), "'path' must be a string");
    ctx().tree().find("SignView/claimBtn")->set_active(false);
    EXPECT_EQ(fails("tap", {{"path", "SignView/claimBtn"}}), "the node is hidden");

    run("type", {{"path", "SignView/email"}, {"text", "a@b.co"}});
    Json out;
    for (auto& inspect : ctx().service<Automation>().inspectors()) inspect(*ctx().tree().find("SignView/email"), out);
    EXPECT_EQ(out["text"], "a@b.co");
    EXPECT_EQ(out["interactable"], true);
    EXPECT_EQ(fails("type", {{"path", "SignView/claimBtn"}, {"text", "x"}}), "the node has no input field");
}

TEST_F(UiAutomationTest, PointerSamplesWaitForTheNextFrame) {
    run("pointer", {{"phase", "down"}, {"x", 360}, {"y", 667}});
    run("pointer", {{"phase", "up"}, {"x", 360}, {"y", 667}});
    EXPECT_EQ(clicks, 0);
    frames(1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(fails("pointer", {{"phase", "hover"}, {"x", 1}, {"y", 1}}), "'phase' must be \"down\", \"move\" or \"up\"");
    EXPECT_EQ(fails("pointer", {{"phase", "down"}, {"x", "1"}, {"y", 1}}), "'x' must be a number");
}

TEST_F(UiAutomationTest, ScreenshotWritesAPng) {
    testing_support::TempDir dir("velmora-shot");
    run("screenshot", {{"file", (dir / "s.png").string()}});
    EXPECT_GT(std::filesystem::file_size(dir / "s.png"), 100u);
    QuietLog quiet;
    EXPECT_NE(fails("screenshot", {{"file", (dir / "no/such/dir/s.png").string()}}), "");
}

}  // namespace
