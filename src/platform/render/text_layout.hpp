#pragma once
// Text layout: styled spans (from rich text) into lines of runs placed in a box, with font fallback
// by glyph coverage, best-effort word wrapping (at spaces; between any two CJK or Thai characters),
// alignment and baseline-aligned mixed sizes. Pure measurement: draws nothing.
//
// Depends on the font service. Coordinates are box pixels: x from the left edge, y down from the top.

#include <string>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/render/fonts.hpp"

namespace platform {

/// A piece of text in one style.
struct TextSpan {
    std::string text;   ///< UTF-8, may contain '\n'
    int size = 30;      ///< pixels
    Color color{};
    bool bold = false;
    bool italic = false;  ///< kept for completeness; drawn upright
};

/// Horizontal alignment inside the box.
enum class HAlign { Left, Center, Right };
/// Vertical alignment inside the box.
enum class VAlign { Top, Middle, Bottom };

/// How to lay out; defaults give a single centred line.
struct TextLayoutDef {
    float width = 0;            ///< box width in pixels (wrapping limit)
    float height = 0;           ///< box height in pixels (text may overflow it)
    HAlign h_align = HAlign::Center;
    VAlign v_align = VAlign::Middle;
    bool wrap = true;           ///< wrap at the box width
    float line_spacing = 1.0f;  ///< multiplier of each line's height
};

/// One drawable run of the result.
struct LaidRun {
    FontFace face = FontFace::Latin;
    int size = 30;
    Color color{};
    bool bold = false;
    std::string text;  ///< UTF-8, no line breaks
    float x = 0, y = 0;  ///< top-left of the run's box (pixels in the layout box)
    float width = 0, height = 0;
};

/// The laid-out text.
struct TextLayout {
    std::vector<LaidRun> runs;
    int lines = 0;
    float width = 0;   ///< widest line
    float height = 0;  ///< all lines
};

/// Lays out `spans` in the box described by `def`.
TextLayout layout_text(Fonts& fonts, const std::vector<TextSpan>& spans, const TextLayoutDef& def);

}  // namespace platform
