#pragma once
// Rich-text markup of texts: <color=#RRGGBB> (also #RRGGBBAA and colour names), <size=N>, <b>, <i>,
// each closed by its </tag>. A tag without its partner, a mismatched closing tag or an unknown tag is
// shown as it is written, as the phone toolkit does. Pure text processing, headless.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.hpp"

namespace platform {

/// A piece of text in one style; an absent colour or size means the text element's own.
struct RichSpan {
    std::string text;
    std::optional<Color> color;
    std::optional<int> size;
    bool bold = false;
    bool italic = false;
    friend bool operator==(const RichSpan&, const RichSpan&) = default;
};

/// Splits marked-up text into styled spans (empty spans are left out).
std::vector<RichSpan> parse_rich_text(std::string_view text);
/// The text without its valid tags (what a reader sees).
std::string strip_rich_text(std::string_view text);

}  // namespace platform
