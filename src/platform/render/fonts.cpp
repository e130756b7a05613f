/*
 * Finds one font file per face, opens each at the sizes asked for, and cuts text into runs whose
 * glyphs one face can draw. The constructor tries the configured file, then the built-in paths,
 * and keeps a 16-pixel probe font of the first that opens. Splitting decodes the text and asks
 * those probes for coverage, remembering each answer; measuring and metrics use a separate cache
 * of sized fonts. A face with no usable file keeps an empty path, which the later calls test.
 */
#include "platform/render/fonts.hpp"

#include <algorithm>
#include <filesystem>

#include <SDL_ttf.h>

#include "platform/core/context.hpp"
#include "platform/log/log.hpp"

namespace platform {

namespace {

struct FaceSource {
    const char* setting;
    std::vector<const char*> candidates;
    long index;  // face inside a collection file
};

// The rows stand in FontFace order, because the same number indexes this table, the paths, the
// probes and the coverage bits.
const FaceSource kSources[kFontFaceCount] = {
    {"fonts.latin", {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/TTF/DejaVuSans.ttf"}, 0},
    {"fonts.cjk", {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", "/usr/share/fonts/wenquanyi/wqy-microhei/wqy-microhei.ttc"}, 0},
    {"fonts.thai", {"/usr/share/fonts/truetype/tlwg/Loma.ttf", "/usr/share/fonts/opentype/tlwg/Loma.otf"}, 0},
};

bool is_space(char32_t c) { return c == ' ' || c == '\t' || c == 0xA0 || c == 0x3000 || c == '\n' || c == '\r'; }

// Accents, Thai vowel signs and tone marks, variation selectors and zero-width characters; moved
// to another face, they would part from their base character.
bool is_combining(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || c == 0x0E31 || (c >= 0x0E34 && c <= 0x0E3A) ||
           (c >= 0x0E47 && c <= 0x0E4E) || (c >= 0xFE00 && c <= 0xFE0F) || c == 0x200B || c == 0x200D;
}

}  // namespace

Fonts::Fonts(AppContext& ctx) {
    if (TTF_Init() != 0) {
        log_errorf("fonts: TTF_Init failed: {}", TTF_GetError());
        return;
    }
    // Set only after a successful start, so the destructor quits SDL_ttf only when it was started.
    ttf_ok_ = true;
    for (int f = 0; f < kFontFaceCount; ++f) {
        std::vector<std::string> tries;
        if (auto s = ctx.setting(kSources[f].setting); !s.empty()) tries.push_back(s);
        for (const char* c : kSources[f].candidates) tries.emplace_back(c);
        std::error_code ec;
        for (const auto& p : tries) {
            // The error code overload keeps an unreadable path from throwing; it counts as not
            // found and the next one is tried.
            if (!std::filesystem::is_regular_file(p, ec)) continue;
            TTF_Font* probe = TTF_OpenFontIndex(p.c_str(), 16, kSources[f].index);
            if (!probe) {
                log_warnf("fonts: cannot open {}: {}", p, TTF_GetError());
                continue;
            }
            // Stored only once the file has opened, so a path that is not empty means a usable
            // face.
            paths_[f] = p;
            probe_[f] = probe;
            break;
        }
        if (paths_[f].empty()) log_warnf("fonts: no font file for {} (tried {} paths)", kSources[f].setting, tries.size());
    }
}

Fonts::~Fonts() {
    for (auto& [k, font] : fonts_) TTF_CloseFont(font);
    fonts_.clear();
    for (auto*& p : probe_)
        if (p) TTF_CloseFont(std::exchange(p, nullptr));
    if (ttf_ok_) TTF_Quit();
}

// Coverage is worked out once per code point for all faces: a glyph in faces 0 and 2 gives bits
// 101, and asking for face 2 shifts them to 1. The answers stay valid because the probes do not
// change after construction.
bool Fonts::provides(FontFace f, char32_t cp) const {
    auto it = coverage_.find(cp);
    if (it == coverage_.end()) {
        uint8_t bits = 0;
        for (int i = 0; i < kFontFaceCount; ++i)
            if (probe_[i] && TTF_GlyphIsProvided32(probe_[i], static_cast<Uint32>(cp))) bits |= uint8_t(1u << i);
        it = coverage_.emplace(cp, bits).first;
    }
    return (it->second >> static_cast<int>(f)) & 1u;
}

FontFace Fonts::face_for(char32_t cp, FontFace current, bool has_current) const {
    if (has_current && (is_space(cp) || is_combining(cp)) && provides(current, cp)) return current;
    for (int i = 0; i < kFontFaceCount; ++i)
        if (provides(static_cast<FontFace>(i), cp)) return static_cast<FontFace>(i);
    return has_current ? current : FontFace::Latin;
}

// With the Latin and CJK faces present, "A 中" gives "A " and "中": the space stays in the Latin
// run, the ideograph opens a new one.
std::vector<FontRun> Fonts::split(std::string_view utf8) const {
    std::vector<FontRun> runs;
    for (char32_t cp : decode(utf8)) {
        bool has = !runs.empty();
        FontFace f = face_for(cp, has ? runs.back().face : FontFace::Latin, has);
        if (!has || runs.back().face != f) runs.push_back({f, {}});
        append_utf8(runs.back().text, cp);
    }
    return runs;
}

TTF_Font* Fonts::font(FontFace f, int px, bool bold) {
    int fi = static_cast<int>(f);
    if (paths_[fi].empty()) return nullptr;
    // Clamped before the key is built, so sizes 600 and 512 share one font.
    px = std::clamp(px, 1, 512);
    auto key = std::make_tuple(fi, px, bold);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    TTF_Font* font = TTF_OpenFontIndex(paths_[fi].c_str(), px, kSources[fi].index);
    if (!font) {
        log_errorf("fonts: cannot open {} at {} px: {}", paths_[fi], px, TTF_GetError());
        return nullptr;
    }
    if (bold) TTF_SetFontStyle(font, TTF_STYLE_BOLD);
    fonts_.emplace(key, font);
    return font;
}

Vec2 Fonts::measure(FontFace f, int px, std::string_view utf8, bool bold) {
    TTF_Font* font = this->font(f, px, bold);
    // Empty text still has the height of the font, so an empty line keeps its place in a layout.
    if (!font || utf8.empty()) return {0, font ? static_cast<float>(TTF_FontHeight(font)) : 0.0f};
    int w = 0, h = 0;
    std::string s(utf8);
    if (TTF_SizeUTF8(font, s.c_str(), &w, &h) != 0) return {0, 0};
    return {static_cast<float>(w), static_cast<float>(h)};
}

FontMetrics Fonts::metrics(FontFace f, int px) {
    TTF_Font* font = this->font(f, px);
    // Without a font the line skip is the pixel size, so lines still advance.
    if (!font) return {px, 0, px};
    // SDL_ttf gives the descent as a negative number; the sign is turned here.
    return {TTF_FontAscent(font), -TTF_FontDescent(font), TTF_FontLineSkip(font)};
}

std::u32string Fonts::decode(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the length, 0 for a stray continuation byte. C3 A9 has
        // length 2: 3 from the lead, then 3 << 6 | 0x29 = U+00E9.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = len > 0 && i + static_cast<size_t>(len) <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            auto cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((cc >> 6) != 2) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
                   (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF))
            ok = false;
        // Only one byte is skipped, so decoding picks up again at the next valid character: E2 82
        // 41 gives two U+FFFD and then "A".
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(len);
    }
    return out;
}

// Six bits go into each continuation byte: U+20AC becomes E2 82 AC.
void Fonts::append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace platform
