#pragma once
// The painter: draws textured and coloured triangles, pictures and text runs onto one SDL renderer
// whose logical size is the reference canvas. Keeps the textures it makes for that renderer: one per
// picture, and text runs that are dropped after some frames unused.
//
// Depends on SDL2, the font service and the picture library. Does not own the renderer. Knows no
// scene: the UI toolkit and other layers call it from their paint callbacks.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/render/fonts.hpp"
#include "platform/render/pictures.hpp"

struct SDL_Renderer;
struct SDL_Texture;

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
    /// Number of draw calls since `begin`.
    int draw_calls() const { return draw_calls_; }

private:
    struct TextEntry {
        PaintTexture tex;
        uint64_t last_used = 0;
    };
    SDL_Renderer* renderer_;
    Fonts& fonts_;
    Pictures& pictures_;
    std::unordered_map<uint64_t, PaintTexture> picture_textures_;  // by Picture::serial
    std::unordered_map<std::string, TextEntry> text_textures_;
    std::vector<int> scratch_indices_;
    uint64_t frame_ = 0;
    int draw_calls_ = 0;
};

}  // namespace platform
