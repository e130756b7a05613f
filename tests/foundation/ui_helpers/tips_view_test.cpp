// Toasts and the loading spinner on the shipped overlay template.

#include "foundation/ui_helpers/tips_view.hpp"

#include "foundation/localization/language_manager.hpp"
#include "platform/core/templates.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/text.hpp"
#include "ui_helpers_fixture.hpp"

using namespace platform;
using Velmora::ToolUtil::TipsView;

namespace {

class TipsViewTest : public ui_helpers_testing::UiHelpersTest {
  protected:
    void SetUp() override {
        UiHelpersTest::SetUp();
        // The overlay has to exist before the first Instance() call, which then finds the view on
        // it instead of making a bare one.
        overlay = ctx().templates().instantiate(std::string_view("TipsCanvas"));
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // null overlay.
        ASSERT_NE(overlay, nullptr);
    }
    TipsView& tips() { return TipsView::Instance(); }
    static float bg_alpha(Node& toast) { return toast.get<Image>()->alpha(); }
    static Text& label(Node& toast) { return *toast.get_in_children<Text>(true); }
    Node* overlay = nullptr;
};

TEST_F(TipsViewTest, TheInstanceIsTheOverlaysAndItsTemplateStaysHidden) {
    EXPECT_EQ(&tips().node(), overlay);
    EXPECT_FALSE(overlay->child("TipsUI")->active_self());
    EXPECT_FALSE(overlay->child("LoadUI")->active_self());
}

TEST_F(TipsViewTest, AToastRisesFadesInFadesOutAndIsGoneAfterTwoSeconds) {
    // The toast destroys itself, so it is held as a Ref that can be asked later whether it is
    // still there.
    Ref<Node> toast = tips().OpenTipsView("Saved");
    ASSERT_TRUE(toast.valid());
    EXPECT_EQ(toast->parent(), overlay);
    EXPECT_TRUE(toast->active_in_hierarchy());
    EXPECT_EQ(label(*toast.get()).text(), "Saved");
    EXPECT_EQ(toast->local_position(), (Vec3{0, -50, 0}));

    struct Sample {
        double t;
        float bg, text;  // expected alphas
    };
    // Quadratic ease-out is 1 - (1 - t)², so half-way in time gives 0.75 of the change.
    const auto q = [](double t) { return eased(Ease::OutQuad, t); };
    // Both alphas rise for one second, the text to 1 and the background to 0.5, hold until 1.5 s
    // and fall for half a second. At 1.75 s the fall is half over in time, which leaves the text
    // at 0.25 and the background at 0.125.
    const Sample samples[] = {
        {0.25, 0.5f * q(0.25), q(0.25)},
        {0.5, 0.5f * q(0.5), q(0.5)},
        {1.0, 0.5f, 1.0f},
        {1.5, 0.5f, 1.0f},
        {1.75, 0.5f * (1 - q(0.5)), 1 - q(0.5)},
    };
    for (const Sample& s : samples) {
        run_until(s.t);
        ASSERT_TRUE(toast.valid()) << "at " << s.t;
        EXPECT_NEAR(bg_alpha(*toast.get()), s.bg, 1e-3) << "background at " << s.t;
        EXPECT_NEAR(label(*toast.get()).alpha(), s.text, 1e-3) << "text at " << s.t;
        // The rise is one movement over the whole two seconds, from -50 to 50. At 1.0 s it has
        // covered 0.75 of that and stands at 25.
        EXPECT_NEAR(toast->local_position().y, -50 + 100 * q(s.t / 2.0), 1e-2) << "height at " << s.t;
    }
    run_until(1.99);
    EXPECT_TRUE(toast.valid());
    run_until(2.0 + 1.0 / 60);
    EXPECT_FALSE(toast.valid()) << "the clone is destroyed after 2 s";
    EXPECT_EQ(overlay->child_count(), 2u) << "only the template and the spinner remain";
}

TEST_F(TipsViewTest, AKeyMissingFromTheTableShowsTheKeyAndAKnownOneItsText) {
    using namespace Velmora::ToolUtil;
    ExcelManager table;
    ExcelItem row;
    // Slot 0 holds the key, and the value of the language enum is the index of its text. The row
    // needs all its slots before they are written by index.
    row.Texts.assign(5, "");
    row.Texts[0] = "Saved";
    row.Texts[static_cast<int>(LanguageType::Thai)] = "บันทึกแล้ว";
    table.Items.push_back(row);
    LanguageManager::Instance().SetTable(table);
    LanguageManager::Instance().SetLanguage(LanguageType::Thai);

    Node* known = tips().OpenTipsView("Saved");
    Node* missing = tips().OpenTipsView("No such key *");
    ASSERT_TRUE(known && missing);
    EXPECT_EQ(label(*known).text(), "บันทึกแล้ว");
    // A key without a row is shown as it stands, so plain text can be passed to a toast as well.
    EXPECT_EQ(label(*missing).text(), "No such key *");
}

TEST_F(TipsViewTest, SeveralToastsRunIndependently) {
    Ref<Node> first = tips().OpenTipsView("First");
    run_until(1.0);
    Ref<Node> second = tips().OpenTipsView("Second");
    ASSERT_TRUE(first.valid() && second.valid());
    EXPECT_NE(first.get(), second.get());
    run_until(1.75);
    // The first fades out while the second is only half-way through its fade-in.
    EXPECT_NEAR(label(*first.get()).alpha(), 1 - eased(Ease::OutQuad, 0.5), 1e-3);
    // The second toast is 0.75 s old here, so its text alpha is 1 - 0.25² = 0.9375, while the
    // first stands at 0.25.
    EXPECT_NEAR(label(*second.get()).alpha(), eased(Ease::OutQuad, 0.75), 1e-3);
    EXPECT_EQ(label(*first.get()).text(), "First");
    EXPECT_EQ(label(*second.get()).text(), "Second");
    run_until(2.0 + 1.0 / 60);
    EXPECT_FALSE(first.valid());
    ASSERT_TRUE(second.valid()) << "the end of the first toast leaves the second alone";
    // At two seconds the second toast is one second old and has just finished its fade-in.
    EXPECT_NEAR(label(*second.get()).alpha(), 1.0f, 1e-3);
    run_until(3.0 + 1.0 / 60);
    EXPECT_FALSE(second.valid());
}

TEST_F(TipsViewTest, TheSpinnerTurnsAtAHundredDegreesPerSecondWhileShown) {
    Node* load = overlay->child("LoadUI");
    Node* spinner = load->child("loading");
    tips().OpenLoadUI();
    EXPECT_TRUE(load->active_self());
    EXPECT_TRUE(tips().IsLoading());
    run_until(1.0);
    // A frame of 1/60 s turns the spinner by about 1.67 degrees, so a tolerance of 0.5 catches
    // even one frame too many or too few.
    EXPECT_NEAR(tips().LoadingAngle(), 100.0f, 0.5f);
    EXPECT_NEAR(spinner->local_euler().z, 100.0f, 0.5f);
    run_until(2.5);
    EXPECT_NEAR(tips().LoadingAngle(), 250.0f, 0.5f);
    tips().CloseLoadUI();
    EXPECT_FALSE(load->active_self());
    EXPECT_FALSE(tips().IsLoading());
    float stopped = tips().LoadingAngle();
    // Another half second would add 50 degrees if the spinner still turned after closing.
    run_until(3.0);
    EXPECT_EQ(tips().LoadingAngle(), stopped);
}

// A plain TEST, because the fixture's SetUp would put the overlay in place. The context and its
// helpers are therefore set up by hand.
TEST(TipsViewWithoutOverlay, AToastWithoutTheTemplateIsLoggedNotShown) {
    // Declared before the context, so it is destroyed after it and the directory is there for the
    // context's whole life.
    testing_support::TempDir dir{"velmora-tips"};
    platform::AppContext ctx(testing_support::test_options(dir.path()));
    platform::install_ui(ctx);
    Velmora::ToolUtil::InstallUiHelpers(ctx);
    TipsView& bare = TipsView::Instance();  // made on a node of its own, without the overlay
    EXPECT_EQ(bare.OpenTipsView("Hello"), nullptr);
    EXPECT_GE(ctx.log().since(0, "no toast template").size(), 1u);
    bare.OpenLoadUI();
    // Without the overlay there is no spinner to show, so opening it leaves the loading state off.
    EXPECT_FALSE(bare.IsLoading());
    // Runs one frame so that the view's update is also tried without an overlay.
    ctx.tree().frame(1.0 / 60);
}

}  // namespace
