#pragma once
// The painter: draws textured and coloured triangles, pictures and text runs onto one SDL renderer
// whose logical size is the reference canvas. Keeps the textures it makes for that renderer: one per
// picture, and text runs that are dropped after some frames unused.
//
// Depends on SDL2, the font service and the picture library. Does not own the renderer. Knows no
// scene: the UI toolkit and other layers call it from their paint callbacks.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/render/fonts.hpp"
#include "platform/render/pictures.hpp"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace platform {

/// A vertex in screen pixels (origin top-left) with texture coordinates and colour.
struct PaintVertex {
    Vec2 position{};
    Vec2 uv{};
    Color color{};
};

/// A texture of the painter's renderer with its size in pixels.
struct PaintTexture {
    SDL_Texture* texture = nullptr;  ///< owned by the painter
    int width = 0;
    int height = 0;
};

/// A texture whose pixels its caller draws itself, kept by the painter under the caller's key.
struct PaintCanvas {
    SDL_Texture* texture = nullptr;  ///< owned by the painter; null when it cannot be made
    int width = 0;                   ///< pixels
    int height = 0;
};

/// Draws a canvas's pixels: `pixels` holds `height` rows of `pitch` 32-bit ARGB values (straight
/// alpha), of which the first `width` are the canvas's; every pixel must be written.
using CanvasDraw = void (*)(void* user, uint32_t* pixels, int pitch, int width, int height);
/// Paints a layer with the painter's own calls.
using LayerDraw = void (*)(void* user);

/// Drawing on one renderer.
class Painter {
public:
    /// `renderer` must outlive the painter.
    Painter(SDL_Renderer* renderer, Fonts& fonts, Pictures& pictures);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    SDL_Renderer* renderer() const { return renderer_; }
    Fonts& fonts() const { return fonts_; }
    Pictures& pictures() const { return pictures_; }

    /// Starts a frame: clears to `background`.
    void begin(Color background);
    /// Ends a frame: forgets text textures unused for a while.
    void end();

    /// The texture of a picture (made on first use); empty on failure.
    PaintTexture texture(const Picture& picture);
    /// The texture of a run of text drawn in `color`'s red, green and blue (draw it with a white
    /// colour and the wanted alpha: the software renderer's colour modulation is slow); empty for "".
    PaintTexture text(FontFace face, int px, bool bold, std::string_view utf8, Color color = {1, 1, 1, 1});
    /// Draws triangles (every three indices one triangle); `texture` may be null for plain colour.
    void triangles(SDL_Texture* texture, const std::vector<PaintVertex>& vertices, const std::vector<int>& indices);
    /// Draws a quad with corners in order top-left, top-right, bottom-right, bottom-left, mapping the
    /// texture rectangle uv0 (top-left) … uv1 (bottom-right).
    void quad(SDL_Texture* texture, const Vec2 corners[4], Vec2 uv0, Vec2 uv1, Color color);
    /// Fills an axis-aligned screen rectangle (x, y top-left).
    void fill_rect(float x, float y, float w, float h, Color color);

    /// The canvas kept under `key` (a size change makes a new one). When the pixels it holds were not
    /// drawn for `stamp` (a hash of everything they show), `draw` runs first to draw them; a caller
    /// whose look did not change since the last frame so costs one look-up. Canvases unused for a
    /// while are dropped like texts. Empty when the texture cannot be made (logged once per painter).
    PaintCanvas canvas(uint64_t key, int width, int height, uint64_t stamp, CanvasDraw draw, void* user);
    /// The same for a texture drawn with this painter's own calls: `draw` paints in screen pixels as
    /// usual, and what falls into the `width` × `height` rectangle at `origin` (whole screen pixels)
    /// lands in the texture, which starts transparent. `opaque_inset` (when not null) receives how
    /// many pixels in from every edge the texture is fully opaque (-1: nowhere), measured once per
    /// redraw, so that a copy can skip blending there.
    PaintCanvas layer(uint64_t key, Vec2 origin, int width, int height, uint64_t stamp, LayerDraw draw, void* user,
                      int* opaque_inset = nullptr);
    /// `canvas` with a callable `draw(pixels, pitch, width, height)`.
    template <class F>
    PaintCanvas canvas(uint64_t key, int width, int height, uint64_t stamp, F&& draw) {
        auto call = [](void* u, uint32_t* px, int pitch, int w, int h) { (*static_cast<std::remove_reference_t<F>*>(u))(px, pitch, w, h); };
        return canvas(key, width, height, stamp, call, &draw);
    }
    /// `layer` with a callable `draw()`.
    template <class F>
    PaintCanvas layer(uint64_t key, Vec2 origin, int width, int height, uint64_t stamp, F&& draw, int* opaque_inset = nullptr) {
        auto call = [](void* u) { (*static_cast<std::remove_reference_t<F>*>(u))(); };
        return layer(key, origin, width, height, stamp, call, &draw, opaque_inset);
    }
    /// Copies a canvas to the screen rectangle at `top_left` (whole pixels, its own size), blended,
    /// except for the middle `opaque_inset` pixels in from every edge, which are copied as they are;
    /// `tint` multiplies its colours (a tint with alpha below 1 blends the whole copy).
    void blit(const PaintCanvas& canvas, Vec2 top_left, int opaque_inset = -1, Color tint = {1, 1, 1, 1});
    /// The pixels of a run of text (as `text` draws it) for callers that draw canvases; null for ""
    /// or when the face is missing. Owned by the painter; dropped like the text textures.
    const SDL_Surface* text_pixels(FontFace face, int px, bool bold, std::string_view utf8, Color color);
    /// Number of draw calls since `begin`.
    int draw_calls() const { return draw_calls_; }

private:
    struct TextEntry {
        PaintTexture tex;
        uint64_t last_used = 0;
    };
    struct CanvasEntry {
        PaintCanvas canvas;
        uint64_t stamp = 0;
        bool drawn = false;
        int opaque_inset = -1;
        uint64_t last_used = 0;
    };
    struct SurfaceEntry {
        SDL_Surface* surface = nullptr;
        uint64_t last_used = 0;
    };
    // A picture stretched to a size it keeps from frame to frame, drawn at that size once: the
    // software renderer's scaled, blended copy costs several times a copy at the picture's own size.
    struct ScaledEntry {
        SDL_Texture* texture = nullptr;  // made on the second frame in a row the size is asked for
        uint64_t last_used = 0;
    };
    using ScaledKey = std::tuple<SDL_Texture*, int, int, int, int, int, int>;  // picture, source rect, size
    SDL_Texture* scaled_copy(SDL_Texture* texture, int sx, int sy, int sw, int sh, int width, int height);
    CanvasEntry* canvas_entry(uint64_t key, int width, int height, int access);
    static std::string text_key(FontFace face, int px, bool bold, std::string_view utf8, Color color);
    SDL_Renderer* renderer_;
    Fonts& fonts_;
    Pictures& pictures_;
    std::unordered_map<uint64_t, PaintTexture> picture_textures_;  // by Picture::serial
    std::unordered_map<std::string, TextEntry> text_textures_;
    std::unordered_map<uint64_t, CanvasEntry> canvases_;
    std::unordered_map<std::string, SurfaceEntry> text_surfaces_;
    std::unordered_map<SDL_Texture*, SDL_Surface*> picture_sources_;  // a picture texture's pixels
    std::map<ScaledKey, ScaledEntry> scaled_;
    bool canvas_failure_logged_ = false;
    Vec2 origin_{};  // screen pixel that lands on (0, 0) of the target (a layer being drawn)
    std::vector<int> scratch_indices_;
    uint64_t frame_ = 0;
    int draw_calls_ = 0;
};

}  // namespace platform
