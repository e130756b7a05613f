// Sliders, input fields, drop-downs, layout groups, particles, line renderers, images and the
// template names of the UI behaviours.

#include <gtest/gtest.h>

#include "platform/core/templates.hpp"
#include "platform/render/pictures.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/dropdown.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/input_field.hpp"
#include "platform/ui/layout_group.hpp"
#include "platform/ui/line_renderer.hpp"
#include "platform/ui/particle_emitter.hpp"
#include "platform/ui/slider.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui_fixture.hpp"
#include "platform/ui/ui_query.hpp"

using namespace platform;
using ui_testing::UiFixture;

namespace {

// Fixture shared by the slider tests: a slider wired to listeners that record what it reports.
// GoogleTest builds a new object and runs SetUp for each test, so `values`, `begins` and `ends`
// start empty or at zero every time and can be compared with absolute counts.
class SliderTest : public UiFixture {
protected:
    // A 400 px wide slider centred on the screen, with a fill and a handle.
    void SetUp() override {
        Node& c = canvas("HUD");
        node = &element(c, "Power", {0, 0}, {400, 40});
        node->add<Image>();
        Node& fill = element(*node, "Fill", {0, 0}, {400, 40});
        fill.add<Image>();
        element(*node, "Handle", {0, 0}, {40, 40}).add<Image>();
        slider = &node->add<Slider>();
        slider->on_value_changed().listen([this](float v) { values.push_back(v); });
        slider->on_drag_begin().listen([this] { ++begins; });
        slider->on_drag_end().listen([this] { ++ends; });
    }
    Node* node = nullptr;
    Slider* slider = nullptr;
    std::vector<float> values;
    int begins = 0, ends = 0;
};

// The track is 400 px wide and centred on the screen, so it runs from x = -200 to 200 and a
// pointer at x stands for (x + 200) / 400. Thus -100 gives 0.25 and 100 gives 0.75, while 500
// would give 1.75 and is held at 1.
TEST_F(SliderTest, DragSetsTheValueAlongTheTrack) {
    press(screen(-100, 0));  // a quarter along
    EXPECT_EQ(begins, 1);
    EXPECT_TRUE(slider->dragging());
    EXPECT_NEAR(slider->value(), 0.25f, 1e-4);
    move(screen(100, 30));  // vertical offset does not matter
    EXPECT_NEAR(slider->value(), 0.75f, 1e-4);
    move(screen(500, 0));  // past the end: clamped
    EXPECT_FLOAT_EQ(slider->value(), 1.0f);
    EXPECT_EQ(ends, 0);
    release(screen(500, 0));
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(slider->dragging());
    // One notification for the press and one for each move. The release happens where the last
    // move ended, so it changes nothing and adds no fourth entry.
    ASSERT_EQ(values.size(), 3u);
    EXPECT_FLOAT_EQ(values.back(), 1.0f);
    // The fill shows the value; the handle sits at the value's point of the track.
    auto* fill = node->find("Fill")->get<Image>();
    EXPECT_EQ(fill->type(), ImageType::Filled);
    EXPECT_FLOAT_EQ(fill->fill_amount(), 1.0f);
    // The handle is placed by its centre, so at value 1 it lies on the right end of the track, 400
    // / 2 = 200 px from the middle.
    EXPECT_FLOAT_EQ(node->find("Handle")->local_position().x, 200.0f);
    UiQuery::Json out;
    UiQuery::inspect(*node, out);
    EXPECT_FLOAT_EQ(out["value"].get<float>(), 1.0f);
}

TEST_F(SliderTest, SettingValuesClampsRoundsAndNotifiesOnChangeOnly) {
    slider->set_value(0.5f);
    slider->set_value(0.5f);
    EXPECT_EQ(values.size(), 1u);
    slider->set_value(-3);
    EXPECT_FLOAT_EQ(slider->value(), 0);
    slider->set_value_without_notify(0.3f);
    EXPECT_EQ(values.size(), 2u);
    slider->set_range(10, 0);  // reversed range is swapped
    slider->set_whole_numbers(true);
    // With the swapped range 0 to 10 and whole numbers on, 4.6 rounds to 5, which is half of the
    // range and so 0.5 when normalized.
    slider->set_value(4.6f);
    EXPECT_FLOAT_EQ(slider->value(), 5);
    EXPECT_FLOAT_EQ(slider->normalized_value(), 0.5f);
    // The value is 5 at this point, so the 0 expected below shows that a NaN resets the value
    // rather than leaving the old one in place.
    slider->set_value(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(slider->value(), 0) << "a NaN never reaches the value";
}

// Were the pointer obeyed, the press would set 0.5 and the move 0.75, so a value still at 0 shows
// that neither got through.
TEST_F(SliderTest, NonInteractableSliderIgnoresThePointer) {
    slider->set_interactable(false);
    press(screen(0, 0));
    move(screen(100, 0));
    release(screen(100, 0));
    EXPECT_EQ(begins, 0);
    EXPECT_FLOAT_EQ(slider->value(), 0);
}

// No release is sent here: hiding the node must itself report the end of the drag, or a listener
// that saw the drag begin would wait for an end that never comes.
TEST_F(SliderTest, HidingMidDragEndsTheDrag) {
    press(screen(0, 0));
    node->set_active(false);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(slider->dragging());
}

// Fixture for an input field with placeholder and text children. `ends` collects the text passed
// on when an edit finishes, so a test can tell a finished edit from a mere change of text.
class InputFieldTest : public UiFixture {
protected:
    void SetUp() override {
        Node& c = canvas("Form");
        node = &element(c, "Email", {0, 0}, {400, 60});
        node->add<Image>();
        element(*node, "Placeholder", {0, 0}, {380, 50}).add<Text>().set_text("Enter your e-mail");
        element(*node, "Text", {0, 0}, {380, 50}).add<Text>();
        field = &node->add<InputField>();
        field->on_end_edit().listen([this](const std::string& s) { ends.push_back(s); });
    }
    Node* node = nullptr;
    InputField* field = nullptr;
    std::vector<std::string> ends;
};

// UiQuery::type returns an empty string on success and otherwise the reason for refusing. One call
// does the whole edit: it sets the text, reports the end once and leaves the field unfocused.
TEST_F(InputFieldTest, TypingReplacesTheTextAndEndsTheEdit) {
    EXPECT_TRUE(node->find("Placeholder")->active_self());
    EXPECT_EQ(UiQuery::type(*node, "me@example.com"), "");
    EXPECT_EQ(field->text(), "me@example.com");
    EXPECT_EQ(node->find("Text")->get<Text>()->text(), "me@example.com");
    EXPECT_FALSE(node->find("Placeholder")->active_self());
    EXPECT_FALSE(field->focused());
    EXPECT_EQ(ends, (std::vector<std::string>{"me@example.com"}));
    UiQuery::Json out;
    UiQuery::inspect(*node, out);
    EXPECT_EQ(out["text"], "me@example.com");
    // Typing nothing still replaces the address, so the field is empty again and the placeholder
    // comes back.
    EXPECT_EQ(UiQuery::type(*node, ""), "");
    EXPECT_TRUE(node->find("Placeholder")->active_self());
}

// All cases run on the same field without clearing it, which works because type_text replaces the
// earlier text instead of adding to it.
TEST_F(InputFieldTest, ContentTypesAndLimitsFilterWhatIsTyped) {
    struct Case {
        ContentType type;
        int limit;
        const char* typed;
        const char* kept;
    };
    // A limit of 0 means no limit. The limit counts characters and not UTF-8 bytes: 4 keeps two
    // Chinese and two Thai characters, 12 bytes in all. A minus sign counts only at the start of
    // an integer, so "-12a3-4" becomes "-1234", and only the first point of a decimal is kept, so
    // "3.1.4x" becomes "3.14".
    const std::vector<Case> cases = {
        {ContentType::Standard, 0, "héllo 你好\nworld", "héllo 你好world"},
        {ContentType::Standard, 4, "泰国ภาษาไทย", "泰国ภา"},
        {ContentType::IntegerNumber, 0, "-12a3-4", "-1234"},
        {ContentType::DecimalNumber, 0, "3.1.4x", "3.14"},
        {ContentType::Alphanumeric, 0, "ab_c-1 2", "abc12"},
        {ContentType::Email, 0, "a b@c.d<>", "ab@c.d"},
    };
    for (const auto& c : cases) {
        field->set_content_type(c.type);
        field->set_character_limit(c.limit);
        EXPECT_TRUE(field->type_text(c.typed));
        EXPECT_EQ(field->text(), c.kept) << c.typed;
    }
}

// A refusal is told through the returned message alone; no end of edit is reported, so listeners
// don't take a refused attempt for input.
TEST_F(InputFieldTest, RefusesWhenNotUsable) {
    field->set_interactable(false);
    EXPECT_EQ(UiQuery::type(*node, "x"), "the input field is not interactable");
    EXPECT_TRUE(ends.empty());
    Node& plain = element(*node->parent(), "Plain", {0, 300}, {10, 10});
    EXPECT_EQ(UiQuery::type(plain, "x"), "the node has no input field");
}

TEST_F(InputFieldTest, ClickFocusesAndAPressElsewhereEndsTheEdit) {
    press(screen(0, 0));
    release(screen(0, 0));
    EXPECT_TRUE(field->focused());
    // Setting the text from code while the field has focus does not finish the edit, hence `ends`
    // is still empty afterwards.
    field->set_text("abc");
    EXPECT_TRUE(ends.empty());
    // The field is 60 px high around the centre, so y = 400 is well outside it. The press alone
    // takes the focus away and reports the text; no release is needed.
    press(screen(0, 400));
    EXPECT_FALSE(field->focused());
    EXPECT_EQ(ends, (std::vector<std::string>{"abc"}));
}

// Goes through two rounds of opening the list: the first ends with a choice, the second with a tap
// elsewhere. The listener is added after set_options, so `chosen` holds only what happens from
// then on.
TEST_F(UiFixture, DropdownOpensChoosesAndCloses) {
    Node& c = canvas("Settings");
    Node& dd = element(c, "Language", {0, 200}, {300, 60});
    dd.add<Image>();
    element(dd, "Label", {0, 0}, {280, 60}).add<Text>();
    auto& drop = dd.add<Dropdown>();
    drop.set_options({"English", "泰国", "日本"});
    std::vector<int> chosen;
    drop.on_value_changed().listen([&](int v) { chosen.push_back(v); });
    EXPECT_EQ(dd.find("Label")->get<Text>()->text(), "English");

    ASSERT_TRUE(UiQuery::tap(ctx(), dd).ok);
    ASSERT_TRUE(drop.expanded());
    // The open list is a child of the canvas and not of the drop-down, and each item's name holds
    // its index, counted from 0, and its option text. Changing this naming breaks the lookup.
    Node* item = ctx().tree().find("Settings/Language List/Item 1: 泰国");
    ASSERT_NE(item, nullptr);
    TapResult r = UiQuery::tap(ctx(), *item);
    // `reached` tells whether the tap landed on the item itself; if something else covers it,
    // `hit` goes into the failure message.
    EXPECT_TRUE(r.reached) << r.hit;
    EXPECT_EQ(chosen, std::vector<int>{1});
    EXPECT_FALSE(drop.expanded());
    EXPECT_EQ(dd.find("Label")->get<Text>()->text(), "泰国");
    UiQuery::Json out;
    UiQuery::inspect(dd, out);
    EXPECT_EQ(out["value"], 1);

    // A tap beside the open list closes it without choosing.
    frames(1);
    ASSERT_TRUE(UiQuery::tap(ctx(), dd).ok);
    ASSERT_TRUE(drop.expanded());
    // The drop-down spans x from -150 to 150 and y from 170 to 230, so this point misses it.
    press(screen(300, -500));
    release(screen(300, -500));
    EXPECT_FALSE(drop.expanded());
    EXPECT_EQ(chosen.size(), 1u);
    frames(1);
    // The blocker node goes away with the list; it is looked up one frame after the closing tap.
    EXPECT_EQ(ctx().tree().find("Settings/Blocker"), nullptr);
}

// Runs one box through the vertical, horizontal and grid layouts. The box is 300 by 400 around its
// own origin, so its left edge is at -150 and its top at 200, and child positions are those of
// their centres. apply() is called after each round of changes so that the positions can be read
// at once.
TEST_F(UiFixture, LayoutGroupsPlaceActiveChildren) {
    Node& c = canvas("List");
    Node& box = element(c, "Box", {0, 0}, {300, 400});
    auto& lg = box.add<LayoutGroup>();
    lg.set_padding({.left = 10, .right = 10, .top = 20, .bottom = 0});
    lg.set_spacing({5, 5});
    for (int i = 0; i < 4; ++i) element(box, "Row" + std::to_string(i), {0, 0}, {100, 50});
    // The hidden row keeps its index among the children, so child(2) and child(3) below are the
    // second and third rows placed.
    box.child(1)->set_active(false);
    lg.apply();
    // Vertical, upper left: x = left edge + padding + half width; rows go down from the top.
    EXPECT_EQ(box.child(0)->local_position().x, -150 + 10 + 50);
    EXPECT_EQ(box.child(0)->local_position().y, 200 - 20 - 25);
    EXPECT_EQ(box.child(2)->local_position().y, 200 - 20 - 50 - 5 - 25) << "the hidden row takes no room";
    // Two visible rows lie above this one, each taking 50 px plus a 5 px gap: 200 - 20 - 110 - 25
    // = 45.
    EXPECT_EQ(box.child(3)->local_position().y, 200 - 20 - 2 * 55 - 25);

    lg.set_kind(LayoutKind::Horizontal);
    lg.set_child_alignment(TextAnchor::MiddleCenter);
    lg.apply();
    // Three 100 px children and two gaps: 310 px centred in the 280 px inner width.
    EXPECT_EQ(box.child(0)->local_position().x, -150 + 10 + (280 - 310) / 2.0f + 50);
    EXPECT_EQ(box.child(3)->local_position().x, box.child(2)->local_position().x + 105);
    // The middle of the inner height, which runs from 180 to -200 because only the top has
    // padding: -10.
    EXPECT_EQ(box.child(0)->local_position().y, (200 - 20 + -200) / 2.0f);

    lg.set_kind(LayoutKind::Grid);
    lg.set_child_alignment(TextAnchor::UpperLeft);
    lg.set_cell_size({120, 60});
    // Two columns need 120 + 5 + 120 = 245 px and fit, while a third would need 370. Children 0
    // and 2 therefore fill the first row and child 3 starts the second, 60 + 5 = 65 px lower.
    lg.apply();  // 280 inner px: two 120 px columns with a 5 px gap
    EXPECT_EQ(box.child(0)->size(), (Vec2{120, 60}));
    EXPECT_EQ(box.child(2)->local_position().x, box.child(0)->local_position().x + 125);
    EXPECT_EQ(box.child(3)->local_position().x, box.child(0)->local_position().x);
    EXPECT_EQ(box.child(3)->local_position().y, box.child(0)->local_position().y - 65);
}

TEST_F(UiFixture, ParticlesEmitAndCanBeWrittenBack) {
    auto run = [this] {
        Node& n = ctx().tree().create_node("Fx");
        auto& pe = n.add<ParticleEmitter>();
        pe.def() = {.start_lifetime = {0.5f, 1.0f}, .start_speed = {1, 2}, .rate = 60, .burst = 5, .max_particles = 30};
        pe.play();
        frames(30);  // half a second
        // Read before the node is destroyed, since `pe` refers to a behaviour that belongs to it.
        auto ps = pe.particles();
        n.destroy();
        frames(1);
        return ps;
    };
    auto a = run();
    // 5 at once plus 60 per second for 0.5 s, none old enough to have died.
    EXPECT_EQ(a.size(), 30u) << "capped by max_particles";
    Node& n = ctx().tree().create_node("Mover");
    auto& pe = n.add<ParticleEmitter>();
    // Equal ends make the lifetime range a fixed 1 second, and a zero speed keeps the particles
    // where they are put, so the checks below don't depend on chance.
    pe.def() = {.duration = 0.5f, .looping = false, .start_lifetime = {1, 1}, .start_speed = {0, 0}, .rate = 0, .burst = 3};
    pe.play();
    std::vector<Particle> ps;
    // The burst comes out with play() itself: three particles exist before a single frame has run.
    ASSERT_EQ(pe.get_particles(ps), 3u);
    for (auto& p : ps) p.position = {10, 20, 0};
    ps[2].remaining_lifetime = 0;  // written back dead: dropped
    pe.set_particles(ps);
    ASSERT_EQ(pe.particle_count(), 2u);
    EXPECT_EQ(pe.particles()[0].position, (Vec3{10, 20, 0}));
    // At 60 frames a second, 61 frames are just over the 1 second lifetime. The 0.5 second
    // duration has passed too and the emitter does not loop, so it also stops playing.
    frames(61);
    EXPECT_EQ(pe.particle_count(), 0u) << "lifetime over";
    EXPECT_FALSE(pe.is_playing());
}

TEST_F(UiFixture, ParticlesSimulateInACustomSpace) {
    Node& target = ctx().tree().create_node("Target");
    target.set_local_position({100, 0, 0});
    Node& fx = ctx().tree().create_node("Fx");
    fx.set_local_position({40, 10, 0});
    auto& pe = fx.add<ParticleEmitter>();
    pe.def() = {.start_speed = {0, 0}, .rate = 0, .burst = 1};
    pe.set_custom_space(&target);
    pe.play();
    ASSERT_EQ(pe.particle_count(), 1u);
    // The emitter's position minus the target's: 40 - 100 = -60 across and 10 - 0 = 10 up.
    EXPECT_EQ(pe.particles()[0].position, (Vec3{-60, 10, 0})) << "born at the emitter, in the target's space";
    target.destroy();
    frames(1);
    // The emitter outlives the node it used as its space and must let go of it, or it would keep a
    // pointer to a destroyed node.
    EXPECT_EQ(pe.custom_space(), nullptr);
}

TEST_F(UiFixture, ImagesResolvePicturesAndNativeSizes) {
    Node& c = canvas("Pics");
    Node& n = element(c, "Logo", {0, 0}, {10, 10});
    auto& img = n.add<Image>();
    img.set_picture("Imgs/En/Logo");  // the SVG, found without its extension
    ASSERT_TRUE(img.has_picture());
    img.set_native_size();
    EXPECT_EQ(n.size(), (Vec2{80, 40}));
    QuietLog quiet;
    img.set_picture("Imgs/En/Missing");
    EXPECT_FALSE(img.has_picture());
    // The requested name is kept even though nothing was found for it.
    EXPECT_EQ(img.picture(), "Imgs/En/Missing");
    img.set_native_size();
    EXPECT_EQ(n.size(), (Vec2{80, 40})) << "no picture: the size stays";
    auto& pics = ctx().service<Pictures>();
    EXPECT_EQ(pics.localized("Thai", "Logo")->width, 120);
    // There is no Russian logo, so the lookup falls back to the English one, 80 px wide like the
    // SVG above; the Thai logo is 120 px wide. A name that English lacks as well gives null.
    EXPECT_EQ(pics.localized("Ru", "Logo")->width, 80) << "English fallback";
    EXPECT_EQ(pics.localized("Ru", "Nothing"), nullptr);
    EXPECT_EQ(pics.find("../secrets"), nullptr);
}

TEST_F(UiFixture, LineRendererPointsAndLength) {
    Node& n = ctx().tree().create_node("Guide");
    auto& line = n.add<LineRenderer>();
    // The count comes first, as it creates the points that the next lines set by index.
    line.set_position_count(3);
    line.set_position(1, {3, 4, 0});
    line.set_position(2, {3, 0, 0});
    // Point 0 is never set and stays at the origin, so the segments measure 5 (from the origin to
    // 3, 4) and 4 (straight down to 3, 0).
    EXPECT_FLOAT_EQ(line.length(), 9.0f);
    line.set_position_count(4);
    EXPECT_EQ(line.position(3), (Vec3{3, 0, 0})) << "growing repeats the last point";
    EXPECT_FALSE(line.raycast_target());
}

// Builds a small tree from JSON and checks that values given as text, such as enum names and
// colours, arrive as typed values, and that wrong ones don't stop the build.
TEST_F(UiFixture, TemplatesBuildUiWithTheirValues) {
    // In nlohmann JSON a braced list becomes an object when all its elements are pairs that start
    // with a string, and an array otherwise. The extra braces around a single behaviour are what
    // make it a list of one, so take care when editing them.
    nlohmann::ordered_json def = {
        {"name", "ClaimView"},
        {"behaviours", {{{"type", "Canvas"}, {"values", {{"sortOrder", 7}}}}}},
        {"children",
         {{{"name", "moneyText"},
           {"size", {300, 80}},
           {"behaviours",
            {{{"type", "Text"},
              {"values", {{"text", "+<color=#FF7B00>0.50</color>"}, {"fontSize", 44}, {"alignment", "MiddleLeft"}, {"color", "#FFFFFF"}}}},
             {{"type", "Outline"}, {"values", {{"effectColor", "#000000AA"}}}}}}},
          {{"name", "bar"},
           {"behaviours",
            {{{"type", "Image"},
              {"values", {{"picture", "Imgs/En/Bar"}, {"type", "Filled"}, {"fillMethod", "Radial360"}, {"fillAmount", 0.4}, {"nativeSize", true}}}}}}},
          {{"name", "getBtn"},
           {"behaviours", {{{"type", "Image"}}, {{"type", "Button"}, {"values", {{"interactable", false}}}}}}},
          {{"name", "bad"}, {"behaviours", {{{"type", "Text"}, {"values", {{"fontSize", "big"}, {"alignment", "Sideways"}}}}}}}}}};
    QuietLog quiet;
    Node* root = ctx().templates().instantiate(def);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->get<Canvas>()->sort_order(), 7);
    auto* t = root->find("moneyText")->get<Text>();
    EXPECT_EQ(t->font_size(), 44);
    EXPECT_EQ(t->alignment(), TextAnchor::MiddleLeft);
    EXPECT_EQ(t->color(), Color::rgb(0xFFFFFF));
    // The last two of the eight hex digits are the alpha: AA is 170, about 0.667 of 255.
    EXPECT_NEAR(root->find("moneyText")->get<Outline>()->effect_color().a, 0xAA / 255.0f, 1e-6);
    auto* bar = root->find("bar")->get<Image>();
    EXPECT_EQ(bar->fill_method(), FillMethod::Radial360);
    EXPECT_FLOAT_EQ(bar->fill_amount(), 0.4f);
    EXPECT_EQ(root->find("bar")->size(), (Vec2{32, 8})) << "native size of the PNG";
    EXPECT_FALSE(root->find("getBtn")->get<Button>()->is_interactable());
    auto* bad = root->find("bad")->get<Text>();
    EXPECT_EQ(bad->font_size(), 30) << "a malformed value keeps the default";
    EXPECT_EQ(bad->alignment(), TextAnchor::MiddleCenter);
    // Both wrong values, the size "big" and the alignment "Sideways", must leave a log entry,
    // hence at least two.
    EXPECT_GE(ctx().log().since(0, "keeping the default").size(), 2u);
}

}  // namespace
