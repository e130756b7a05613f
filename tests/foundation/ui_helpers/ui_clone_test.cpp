// Run-time copies of interface nodes (what a toast is made from).

#include "foundation/ui_helpers/ui_clone.hpp"

#include "platform/ui/button.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/text.hpp"
#include "ui_helpers_fixture.hpp"

using namespace platform;
using Velmora::ToolUtil::CloneUiNode;

namespace {

using UiCloneTest = ui_helpers_testing::UiHelpersTest;

TEST_F(UiCloneTest, TheCopyHasTheSubtreeItsSettingsAndItsFlags) {
    Node& screen = canvas("Screen");
    Node& src = element(screen, "Card", {10, 20}, {300, 120});
    src.set_local_scale({2, 2, 1});
    src.set_pivot({0, 1});
    auto& img = src.add<Image>();
    img.set_picture("Imgs/En/UI/ProgressFill");
    img.set_type(ImageType::Filled);
    img.set_fill_amount(0.3f);
    img.set_color({1, 0, 0, 0.5f});
    src.add<CanvasGroup>().set_alpha(0.25f);
    Node& label = element(src, "Label", {0, -30}, {200, 40});
    auto& txt = label.add<Text>();
    txt.set_text("<b>Hi</b>");
    txt.set_font_size(22);
    txt.set_alignment(TextAnchor::UpperLeft);
    Node& hidden = element(src, "Hidden", {}, {10, 10});
    hidden.set_active(false);
    element(src, "Btn", {}, {10, 10}).add<Button>();  // not an element the copy knows

    Node& copy = CloneUiNode(src, screen);
    EXPECT_NE(&copy, &src);
    EXPECT_EQ(copy.parent(), &screen);
    EXPECT_EQ(copy.name(), "Card");
    EXPECT_EQ(copy.local_position(), src.local_position());
    EXPECT_EQ(copy.local_scale(), src.local_scale());
    EXPECT_EQ(copy.size(), src.size());
    EXPECT_EQ(copy.pivot(), src.pivot());
    auto* ci = copy.get<Image>();
    ASSERT_NE(ci, nullptr);
    EXPECT_TRUE(ci->has_picture());
    EXPECT_EQ(ci->picture(), img.picture());
    EXPECT_EQ(ci->type(), ImageType::Filled);
    EXPECT_FLOAT_EQ(ci->fill_amount(), 0.3f);
    EXPECT_EQ(ci->color(), img.color());
    ASSERT_NE(copy.get<CanvasGroup>(), nullptr);
    EXPECT_FLOAT_EQ(copy.get<CanvasGroup>()->alpha(), 0.25f);
    ASSERT_EQ(copy.child_count(), 3u);
    auto* ct = copy.child("Label")->get<Text>();
    ASSERT_NE(ct, nullptr);
    EXPECT_EQ(ct->text(), "<b>Hi</b>");
    EXPECT_EQ(ct->font_size(), 22);
    EXPECT_EQ(ct->alignment(), TextAnchor::UpperLeft);
    EXPECT_FALSE(copy.child("Hidden")->active_self());
    EXPECT_EQ(copy.child("Btn")->get<Button>(), nullptr);
    EXPECT_EQ(log_count("is not copied"), 1u);

    // The copy is its own: changing it leaves the source alone.
    ct->set_text("changed");
    EXPECT_EQ(txt.text(), "<b>Hi</b>");
    CloneUiNode(src, screen);
    EXPECT_EQ(log_count("is not copied"), 1u) << "each type is reported once";
}

}  // namespace
