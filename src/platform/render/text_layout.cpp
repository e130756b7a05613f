#include "platform/render/text_layout.hpp"

#include <algorithm>

namespace platform {

namespace {

// The smallest piece the wrapper keeps together.
struct Token {
    size_t span = 0;
    FontFace face = FontFace::Latin;
    std::string text;
    bool space = false;
    bool newline = false;
    float width = 0;
};

bool breaks_anywhere(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x0E00 && c <= 0x0E7F) || (c >= 0x3000 && c <= 0x303F);
}

bool attaches_to_previous(char32_t c) {
    // Thai vowel and tone marks stay with their base consonant.
    return c == 0x0E31 || (c >= 0x0E34 && c <= 0x0E3A) || (c >= 0x0E47 && c <= 0x0E4E) || (c >= 0x0300 && c <= 0x036F);
}

std::vector<Token> tokenize(Fonts& fonts, const std::vector<TextSpan>& spans) {
    std::vector<Token> out;
    for (size_t si = 0; si < spans.size(); ++si) {
        for (auto& run : fonts.split(spans[si].text)) {
            Token cur{.span = si, .face = run.face};
            bool cur_anywhere = false;
            auto flush = [&] {
                if (!cur.text.empty() || cur.newline) out.push_back(cur);
                cur = Token{.span = si, .face = run.face};
                cur_anywhere = false;
            };
            for (char32_t c : Fonts::decode(run.text)) {
                if (c == '\r') continue;
                if (c == '\n') {
                    flush();
                    cur.newline = true;
                    flush();
                    continue;
                }
                bool sp = c == ' ' || c == '\t' || c == 0x3000;
                if (attaches_to_previous(c) && !cur.space) {
                    Fonts::append_utf8(cur.text, c);
                    continue;
                }
                if (sp != cur.space || breaks_anywhere(c) || cur_anywhere) flush();
                cur.space = sp;
                cur_anywhere = breaks_anywhere(c);
                Fonts::append_utf8(cur.text, c == '\t' ? U' ' : c);
            }
            flush();
        }
    }
    for (auto& t : out)
        if (!t.newline) t.width = fonts.measure(t.face, spans[t.span].size, t.text, spans[t.span].bold).x;
    return out;
}

}  // namespace

TextLayout layout_text(Fonts& fonts, const std::vector<TextSpan>& spans, const TextLayoutDef& def) {
    TextLayout result;
    std::vector<Token> tokens = tokenize(fonts, spans);

    // Greedy line filling; trailing spaces of a wrapped line are dropped.
    std::vector<std::vector<Token>> lines(1);
    float x = 0;
    for (auto& t : tokens) {
        if (t.newline) {
            lines.emplace_back();
            x = 0;
            continue;
        }
        if (def.wrap && def.width > 0 && !t.space && x + t.width > def.width && !lines.back().empty()) {
            while (!lines.back().empty() && lines.back().back().space) lines.back().pop_back();
            lines.emplace_back();
            x = 0;
        }
        if (t.space && lines.back().empty() && lines.size() > 1 && x == 0 && def.wrap) continue;  // no leading space after a wrap
        lines.back().push_back(t);
        x += t.width;
    }

    // Merge neighbours of one style and face into runs, measure lines.
    struct Line {
        std::vector<LaidRun> runs;
        float width = 0, ascent = 0, height = 0;
    };
    std::vector<Line> laid;
    for (auto& toks : lines) {
        Line line;
        for (auto& t : toks) {
            const TextSpan& s = spans[t.span];
            if (!line.runs.empty()) {
                LaidRun& last = line.runs.back();
                if (last.face == t.face && last.size == s.size && last.color == s.color && last.bold == s.bold) {
                    last.text += t.text;
                    continue;
                }
            }
            line.runs.push_back({.face = t.face, .size = s.size, .color = s.color, .bold = s.bold, .text = t.text});
        }
        float max_ascent = 0, max_descent = 0, max_skip = 0;
        for (auto& r : line.runs) {
            Vec2 m = fonts.measure(r.face, r.size, r.text, r.bold);
            r.width = m.x;
            r.height = m.y;
            FontMetrics fm = fonts.metrics(r.face, r.size);
            r.y = static_cast<float>(fm.ascent);  // ascent for now, placed below
            max_ascent = std::max(max_ascent, static_cast<float>(fm.ascent));
            max_descent = std::max(max_descent, static_cast<float>(fm.descent));
            max_skip = std::max(max_skip, static_cast<float>(fm.line_skip));
            line.width += m.x;
        }
        if (line.runs.empty()) {
            // An empty line keeps the height of the text around it.
            int size = spans.empty() ? 30 : spans.front().size;
            FontMetrics fm = fonts.metrics(FontFace::Latin, size);
            max_ascent = static_cast<float>(fm.ascent);
            max_skip = static_cast<float>(fm.line_skip);
        }
        line.ascent = max_ascent;
        line.height = std::max(max_skip, max_ascent + max_descent) * def.line_spacing;
        laid.push_back(std::move(line));
    }
    // Trailing empty line from a final '\n' still counts, like the phone toolkit's.
    float total = 0;
    for (auto& l : laid) total += l.height;
    float y = def.v_align == VAlign::Top ? 0 : def.v_align == VAlign::Middle ? (def.height - total) * 0.5f : def.height - total;
    for (auto& l : laid) {
        float lx = def.h_align == HAlign::Left ? 0 : def.h_align == HAlign::Center ? (def.width - l.width) * 0.5f : def.width - l.width;
        for (auto& r : l.runs) {
            float run_ascent = r.y;
            r.x = lx;
            r.y = y + (l.ascent - run_ascent);
            lx += r.width;
            result.runs.push_back(std::move(r));
        }
        result.width = std::max(result.width, l.width);
        y += l.height;
    }
    result.lines = static_cast<int>(laid.size());
    result.height = total;
    return result;
}

}  // namespace platform
