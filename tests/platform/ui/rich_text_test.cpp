// Rich-text markup: what the game's texts use (<color=#RRGGBB>, <size=N>) and what must stay literal.

#include <gtest/gtest.h>

#include "platform/ui/rich_text.hpp"

using namespace platform;

namespace {

struct Expect {
    std::string text;
    std::optional<uint32_t> rgb;
    std::optional<int> size;
    bool bold = false;
};

struct Case {
    const char* input;
    std::vector<Expect> spans;
};

TEST(RichText, ParsesTagsAndLeavesMalformedMarkupLiteral) {
    const std::vector<Case> cases = {
        {"plain", {{"plain"}}},
        {"Watch <color=#FF7B00>80</color> videos", {{"Watch "}, {"80", 0xFF7B00}, {" videos"}}},
        {"<size=70>$</size> 12.50", {{"$", std::nullopt, 70}, {" 12.50"}}},
        {"<size=40><color=#B2842F>7h</color>5m</size>", {{"7h", 0xB2842F, 40}, {"5m", std::nullopt, 40}}},
        {"<color=red>x</color>", {{"x", 0xFF0000}}},
        {"<b>bold</b>", {{"bold", std::nullopt, std::nullopt, true}}},
        {"\n<color=#FF0000>168:00:00</color>", {{"\n"}, {"168:00:00", 0xFF0000}}},
        // Unclosed, mismatched, unknown and malformed tags are text.
        {"<color=#FF0000>open", {{"<color=#FF0000>open"}}},
        {"<b>x</i>", {{"<b>x</i>"}}},
        {"<u>under</u>", {{"<u>under</u>"}}},
        {"a < b > c", {{"a < b > c"}}},
        {"<color=#GG0000>x</color>", {{"<color=#GG0000>x</color>"}}},
        {"<size=0>x</size><size=abc>y</size>", {{"<size=0>x</size><size=abc>y</size>"}}},
        {"</color>tail", {{"</color>tail"}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        auto spans = parse_rich_text(c.input);
        ASSERT_EQ(spans.size(), c.spans.size()) << c.input;
        for (size_t i = 0; i < spans.size(); ++i) {
            const auto& want = c.spans[i];
            EXPECT_EQ(spans[i].text, want.text) << c.input;
            EXPECT_EQ(spans[i].size, want.size) << c.input;
            EXPECT_EQ(spans[i].bold, want.bold) << c.input;
            if (want.rgb)
                EXPECT_EQ(spans[i].color, Color::rgb(*want.rgb)) << c.input;
            else
                EXPECT_FALSE(spans[i].color.has_value()) << c.input;
        }
    }
}

TEST(RichText, AlphaAndStripping) {
    auto spans = parse_rich_text("<color=#FF000080>half</color>");
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_NEAR(spans[0].color->a, 128 / 255.0f, 1e-6);
    EXPECT_EQ(strip_rich_text("+<color=#FF7B00>80</color> <size=70>$</size> <b>x</i>"), "+80 $ <b>x</i>");
}

}  // namespace
