#pragma once
// The font service: three faces that together cover the game's languages (Latin and Cyrillic, CJK,
// Thai). SDL_ttf has no fallback of its own, so text is split into runs by glyph coverage before it
// is measured or drawn. Font files come from the Debian packages fonts-dejavu-core,
// fonts-wqy-microhei and fonts-tlwg-loma-ttf; the settings "fonts.latin", "fonts.cjk" and
// "fonts.thai" name other files.
//
// Depends on SDL_ttf and platform/core. Owns every TTF_Font it opens and closes them before TTF_Quit.
// Never draws: the painter turns runs into textures.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/core/math.hpp"

typedef struct _TTF_Font TTF_Font;

namespace platform {

class AppContext;

/// The faces, in fallback order.
enum class FontFace : uint8_t { Latin = 0, Cjk = 1, Thai = 2 };
/// Number of faces.
inline constexpr int kFontFaceCount = 3;

/// A piece of text that one face draws.
struct FontRun {
    FontFace face = FontFace::Latin;
    std::string text;  ///< UTF-8
};

/// Vertical metrics of a face at a pixel size.
struct FontMetrics {
    int ascent = 0;     ///< pixels above the baseline
    int descent = 0;    ///< pixels below the baseline (positive)
    int line_skip = 0;  ///< recommended distance between baselines
};

/// Fonts of one application context.
class Fonts {
public:
    explicit Fonts(AppContext& ctx);
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    /// Whether the face's file was found and opens.
    bool has_face(FontFace f) const { return !paths_[static_cast<int>(f)].empty(); }
    /// The file of a face ("" when missing).
    const std::string& path(FontFace f) const { return paths_[static_cast<int>(f)]; }
    /// The face that draws a code point: the run's current face keeps spaces and combining marks,
    /// otherwise the first face (in fallback order) that has the glyph; Latin when none has it.
    FontFace face_for(char32_t cp, FontFace current, bool has_current) const;
    /// Splits UTF-8 text into runs by glyph coverage (invalid bytes become U+FFFD).
    std::vector<FontRun> split(std::string_view utf8) const;
    /// The font of a face at `px` pixels (clamped to 1…512), owned by this service; nullptr when the
    /// face is missing.
    TTF_Font* font(FontFace f, int px, bool bold = false);
    /// Width and height of one run in pixels (0, 0 when the face is missing).
    Vec2 measure(FontFace f, int px, std::string_view utf8, bool bold = false);
    /// Vertical metrics of a face at a size.
    FontMetrics metrics(FontFace f, int px);

    /// Decodes UTF-8 into code points (invalid sequences become U+FFFD).
    static std::u32string decode(std::string_view utf8);
    /// Encodes one code point as UTF-8 and appends it.
    static void append_utf8(std::string& out, char32_t cp);

private:
    bool provides(FontFace f, char32_t cp) const;

    std::string paths_[kFontFaceCount];
    TTF_Font* probe_[kFontFaceCount] = {};  // one size per face for coverage questions
    std::map<std::tuple<int, int, bool>, TTF_Font*> fonts_;
    mutable std::map<char32_t, uint8_t> coverage_;  // bit f set: face f has the glyph
    bool ttf_ok_ = false;
};

}  // namespace platform
