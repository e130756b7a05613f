/*
 * Draws quads, triangles, text and cached canvases through one SDL renderer, choosing the cheapest
 * route for each shape. Work is counted in frames: begin advances the counter, each cache look-up
 * stamps its entry with it, and end destroys text, canvas and scaled entries left unused too long,
 * while picture textures stay until the painter goes. Positions are in screen pixels and have the
 * current origin subtracted, which is how the same calls can paint into a layer. Between calls the
 * renderer's draw blend mode is left at blending, and code that changes it puts it back.
 */
#include "platform/render/painter.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <SDL.h>
#include <SDL_ttf.h>

#include "platform/log/log.hpp"

namespace platform {

namespace {
constexpr uint64_t kTextKeepFrames = 240;  // a text not drawn for 4 s at 60 fps is dropped

// Clamping comes first so that a value outside 0…1 cannot wrap: 0.5 gives 128 and 1.2 gives 255.
Uint8 byte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
SDL_Color sdl(Color c) { return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)}; }
}  // namespace

Painter::Painter(SDL_Renderer* renderer, Fonts& fonts, Pictures& pictures)
    : renderer_(renderer), fonts_(fonts), pictures_(pictures) {
    VM_ASSERT(renderer_, "Painter needs a renderer");
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

// The surfaces in picture_sources_ are only borrowed from the pictures, so they are not freed
// here.
Painter::~Painter() {
    for (auto& [k, t] : picture_textures_)
        if (t.texture) SDL_DestroyTexture(t.texture);
    for (auto& [k, e] : text_textures_)
        if (e.tex.texture) SDL_DestroyTexture(e.tex.texture);
    for (auto& [k, e] : canvases_)
        if (e.canvas.texture) SDL_DestroyTexture(e.canvas.texture);
    for (auto& [k, e] : text_surfaces_) SDL_FreeSurface(e.surface);
    for (auto& [k, e] : scaled_)
        if (e.texture) SDL_DestroyTexture(e.texture);
}

// The background's alpha is ignored and the screen is cleared opaque. The counter moves before any
// drawing, so the first frame is number 1.
void Painter::begin(Color bg) {
    ++frame_;
    draw_calls_ = 0;
    SDL_Color c = sdl(bg);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, 255);
    SDL_RenderClear(renderer_);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

// An entry last used in frame 10 survives the end of frame 250 (a difference of 240) and is
// dropped at the end of frame 251. Textures and surfaces handed out earlier are invalid once their
// entry is dropped, so callers ask again for each frame instead of keeping them.
void Painter::end() {
    for (auto it = text_textures_.begin(); it != text_textures_.end();) {
        if (frame_ - it->second.last_used > kTextKeepFrames) {
            if (it->second.tex.texture) SDL_DestroyTexture(it->second.tex.texture);
            it = text_textures_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = canvases_.begin(); it != canvases_.end();) {
        if (frame_ - it->second.last_used > kTextKeepFrames) {
            if (it->second.canvas.texture) SDL_DestroyTexture(it->second.canvas.texture);
            it = canvases_.erase(it);
        } else {
            ++it;
        }
    }
    // This also clears entries that never got a texture, such as the passing sizes of a scale
    // animation.
    for (auto it = scaled_.begin(); it != scaled_.end();) {
        if (frame_ - it->second.last_used > kTextKeepFrames) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            it = scaled_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = text_surfaces_.begin(); it != text_surfaces_.end();) {
        if (frame_ - it->second.last_used > kTextKeepFrames) {
            SDL_FreeSurface(it->second.surface);
            it = text_surfaces_.erase(it);
        } else {
            ++it;
        }
    }
}

// The result is cached under the picture's serial even when it is empty, so a failure is logged
// once and not retried on each draw.
PaintTexture Painter::texture(const Picture& picture) {
    if (auto it = picture_textures_.find(picture.serial); it != picture_textures_.end()) return it->second;
    PaintTexture t;
    if (picture.surface) {
        t.texture = SDL_CreateTextureFromSurface(renderer_, picture.surface);
        if (!t.texture) {
            log_errorf("painter: cannot make a texture of '{}': {}", picture.key, SDL_GetError());
        } else {
            SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
            t.width = picture.width;
            t.height = picture.height;
            // Remembered for scaled_copy, which reads these pixels later; the surface must
            // therefore outlive its use here. Picture textures are not destroyed before the
            // painter is, so their pointers can serve as keys.
            picture_sources_[t.texture] = picture.surface;
        }
    }
    picture_textures_.emplace(picture.serial, t);
    return t;
}

// Alpha is left out, so a text that fades keeps one entry. Regular Latin text at 24 pixels in
// white gives "0r24", three FF bytes, "|" and the text. Both the textures and the surfaces are
// looked up by this key, each in its own map.
std::string Painter::text_key(FontFace face, int px, bool bold, std::string_view utf8, Color color) {
    SDL_Color rgb = sdl(color);
    std::string key;
    key.reserve(utf8.size() + 12);
    key += static_cast<char>('0' + static_cast<int>(face));
    key += bold ? 'b' : 'r';
    key += std::to_string(px);
    key += static_cast<char>(rgb.r);
    key += static_cast<char>(rgb.g);
    key += static_cast<char>(rgb.b);
    key += '|';
    key += utf8;
    return key;
}

PaintTexture Painter::text(FontFace face, int px, bool bold, std::string_view utf8, Color color) {
    if (utf8.empty()) return {};
    SDL_Color rgb = sdl(color);
    std::string key = text_key(face, px, bold, utf8, color);
    if (auto it = text_textures_.find(key); it != text_textures_.end()) {
        it->second.last_used = frame_;
        return it->second.tex;
    }
    TextEntry e;
    e.last_used = frame_;
    if (TTF_Font* font = fonts_.font(face, px, bold)) {
        // A string view need not end in a zero byte, which SDL_ttf relies on, hence the copy.
        std::string s(utf8);
        // Rendered fully opaque; the wanted alpha is applied when the texture is drawn.
        SDL_Surface* surf = TTF_RenderUTF8_Blended(font, s.c_str(), SDL_Color{rgb.r, rgb.g, rgb.b, 255});
        if (surf) {
            e.tex.texture = SDL_CreateTextureFromSurface(renderer_, surf);
            e.tex.width = surf->w;
            e.tex.height = surf->h;
            SDL_FreeSurface(surf);
            if (e.tex.texture) SDL_SetTextureBlendMode(e.tex.texture, SDL_BLENDMODE_BLEND);
        }
    }
    // An empty result is stored too, so a text that cannot be rendered is not tried again while it
    // keeps being asked for.
    text_textures_.emplace(std::move(key), e);
    return e.tex;
}

// Null tells the caller to draw the original texture scaled. The copy is made from the picture's
// surface, not from its texture, so only textures made by texture() qualify.
SDL_Texture* Painter::scaled_copy(SDL_Texture* texture, int sx, int sy, int sw, int sh, int width, int height) {
    auto source = picture_sources_.find(texture);
    if (source == picture_sources_.end() || !source->second) return nullptr;  // a text or a canvas
    // Pictures drawn far larger than the screen are not worth keeping.
    if (width > 4 * 1334 || height > 4 * 1334) return nullptr;
    ScaledEntry& e = scaled_[ScaledKey{texture, sx, sy, sw, sh, width, height}];
    // A size first asked for in frame 10 gets an entry but no texture; asked for again in frame
    // 11, 10 + 1 equals the frame and the copy is made. A gap of one frame starts the count again.
    const bool steady = e.last_used + 1 == frame_;
    e.last_used = frame_;
    if (e.texture || !steady) return e.texture;  // a size seen once (a scale animation) is drawn scaled
    SDL_Surface* pixels = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!pixels) return nullptr;
    // The same stretch the renderer would apply while drawing, done once, without blending.
    SDL_ScaleMode mode = SDL_ScaleModeNearest;
    SDL_GetTextureScaleMode(texture, &mode);
    SDL_Surface* from = source->second;
    SDL_BlendMode saved = SDL_BLENDMODE_NONE;
    SDL_GetSurfaceBlendMode(from, &saved);
    // With blending on, the stretch would mix the picture with the empty surface instead of
    // copying its alpha. The surface belongs to the picture, so its mode is put back afterwards.
    SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
    SDL_Rect s{sx, sy, sw, sh}, d{0, 0, width, height};
    const int ok = mode == SDL_ScaleModeNearest ? SDL_BlitScaled(from, &s, pixels, &d) : SDL_SoftStretchLinear(from, &s, pixels, &d);
    SDL_SetSurfaceBlendMode(from, saved);
    if (ok == 0) {
        e.texture = SDL_CreateTextureFromSurface(renderer_, pixels);
        if (e.texture) SDL_SetTextureBlendMode(e.texture, SDL_BLENDMODE_BLEND);
    }
    SDL_FreeSurface(pixels);
    return e.texture;
}

// The vertices carry the colour, so the texture's own modulation is reset first; otherwise a tint
// left by quad or blit would be multiplied in. With no indices, each three vertices in sequence
// form a triangle.
void Painter::triangles(SDL_Texture* texture, const std::vector<PaintVertex>& vertices, const std::vector<int>& indices) {
    if (vertices.empty()) return;
    std::vector<SDL_Vertex> v(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) {
        v[i].position = {vertices[i].position.x - origin_.x, vertices[i].position.y - origin_.y};
        v[i].tex_coord = {vertices[i].uv.x, vertices[i].uv.y};
        v[i].color = sdl(vertices[i].color);
    }
    if (texture) {
        SDL_SetTextureColorMod(texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(texture, 255);
    }
    SDL_RenderGeometry(renderer_, texture, v.data(), static_cast<int>(v.size()), indices.empty() ? nullptr : indices.data(),
                       static_cast<int>(indices.size()));
    ++draw_calls_;
}

// Upright, unmirrored rectangles take the fill or copy route, and all other shapes are cut into
// triangles. The tests run on positions relative to the origin, but triangles subtracts the origin
// itself, so the second route passes on the original corners.
void Painter::quad(SDL_Texture* texture, const Vec2 corners[4], Vec2 uv0, Vec2 uv1, Color color) {
    if (color.a <= 0) return;
    SDL_Color col = sdl(color);
    const Vec2 c[4] = {corners[0] - origin_, corners[1] - origin_, corners[2] - origin_, corners[3] - origin_};
    // The comparisons are exact: a corner off by a fraction of a pixel, or a negative width or
    // height, sends the quad to the triangles.
    bool axis = c[0].y == c[1].y && c[2].y == c[3].y && c[0].x == c[3].x && c[1].x == c[2].x && c[1].x >= c[0].x &&
                c[3].y >= c[0].y;
    if (axis) {
        SDL_FRect dst{c[0].x, c[0].y, c[1].x - c[0].x, c[3].y - c[0].y};
        if (!texture) {
            // An opaque fill needs no blending; the software renderer's blended fill is much slower.
            SDL_SetRenderDrawBlendMode(renderer_, col.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
            SDL_SetRenderDrawColor(renderer_, col.r, col.g, col.b, col.a);
            SDL_RenderFillRectF(renderer_, &dst);
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
            ++draw_calls_;
            return;
        }
        int tw = 0, th = 0;
        SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
        // Texture coordinates become whole source pixels: 0.25 to 0.75 of a texture 200 wide
        // starts at 50 and is 100 wide. A part that rounds to nothing is not drawn.
        SDL_Rect src{static_cast<int>(std::lround(uv0.x * tw)), static_cast<int>(std::lround(uv0.y * th)),
                     static_cast<int>(std::lround((uv1.x - uv0.x) * tw)), static_cast<int>(std::lround((uv1.y - uv0.y) * th))};
        if (src.w <= 0 || src.h <= 0) return;
        // The fraction is cut off, so a target 100.6 wide counts as 100. When a scaled copy
        // exists, the target takes that whole size too, and the copy is drawn one to one.
        const int w = static_cast<int>(dst.w), h = static_cast<int>(dst.h);
        if ((w != src.w || h != src.h) && w > 0 && h > 0)
            if (SDL_Texture* scaled = scaled_copy(texture, src.x, src.y, src.w, src.h, w, h)) {
                texture = scaled;
                src = {0, 0, w, h};
                dst.w = static_cast<float>(w);
                dst.h = static_cast<float>(h);
            }
        // Only set what changes: each change of modulation costs the software renderer a re-map.
        Uint8 r = 0, g = 0, b = 0, a = 0;
        // By now the texture may be the scaled copy, which has its own modulation, so the values
        // are read from the one that is about to be drawn.
        SDL_GetTextureColorMod(texture, &r, &g, &b);
        if (r != col.r || g != col.g || b != col.b) SDL_SetTextureColorMod(texture, col.r, col.g, col.b);
        SDL_GetTextureAlphaMod(texture, &a);
        if (a != col.a) SDL_SetTextureAlphaMod(texture, col.a);
        SDL_RenderCopyF(renderer_, texture, &src, &dst);
        ++draw_calls_;
        return;
    }
    // A turned quad goes through the triangle rasteriser, whose cost follows each triangle's bounding
    // box (and, blended, a scratch surface of that size) rather than its area: a long thin quad at
    // an angle (a cue stick) is cut across its length into pieces about twice as long as wide.
    const Vec2 a = corners[1] - corners[0], b = corners[3] - corners[0];
    const float la = std::hypot(a.x, a.y), lb = std::hypot(b.x, b.y);
    const bool along_a = la >= lb;
    // The short side counts as at least 8 pixels, which keeps a hairline from being cut into very
    // many pieces: 400 by 10 gives 400 / 20 = 20 pieces, 400 by 3 gives 400 / 16 = 25.
    const float longer = along_a ? la : lb, shorter = std::max(along_a ? lb : la, 8.0f);
    const int pieces = std::clamp(static_cast<int>(std::ceil(longer / (2.0f * shorter))), 1, 64);
    // Each piece reaches one pixel into the next: the rasteriser leaves the shared edge of two
    // separately blended triangles uncovered, which shows as a seam across an opaque stick.
    const float overlap = 1.0f / std::max(longer, 1.0f);
    std::vector<PaintVertex> v;
    std::vector<int> idx;
    v.reserve(4 * static_cast<size_t>(pieces));
    idx.reserve(6 * static_cast<size_t>(pieces));
    auto at = [&](float t, bool far_side) {
        if (along_a)  // from the left edge (0, 3) to the right edge (1, 2)
            return far_side ? PaintVertex{corners[3] + (corners[2] - corners[3]) * t, {uv0.x + (uv1.x - uv0.x) * t, uv1.y}, color}
                            : PaintVertex{corners[0] + a * t, {uv0.x + (uv1.x - uv0.x) * t, uv0.y}, color};
        // from the top edge (0, 1) to the bottom edge (3, 2)
        return far_side ? PaintVertex{corners[1] + (corners[2] - corners[1]) * t, {uv1.x, uv0.y + (uv1.y - uv0.y) * t}, color}
                        : PaintVertex{corners[0] + b * t, {uv0.x, uv0.y + (uv1.y - uv0.y) * t}, color};
    };
    for (int i = 0; i < pieces; ++i) {
        const float t0 = static_cast<float>(i) / static_cast<float>(pieces);
        // The last piece ends exactly at 1, so the overlap does not lengthen the quad.
        const float t1 = i + 1 == pieces ? 1.0f : static_cast<float>(i + 1) / static_cast<float>(pieces) + overlap;
        const int p = static_cast<int>(v.size());
        v.insert(v.end(), {at(t0, false), at(t0, true), at(t1, false), at(t1, true)});
        // The four corners are near start, far start, near end, far end; the two triangles share
        // the diagonal from near start to far end.
        idx.insert(idx.end(), {p, p + 2, p + 3, p, p + 3, p + 1});
    }
    triangles(texture, v, idx);
}

// Finds or makes the texture behind canvas and layer. Both use the same map and `access` counts
// only when a texture is created, so a key must not serve both kinds. The pointer stays good while
// other entries are added, since an unordered_map does not move its elements, but not once this
// entry is erased.
Painter::CanvasEntry* Painter::canvas_entry(uint64_t key, int width, int height, int access) {
    VM_ASSERT(width > 0 && height > 0, "a canvas needs a size");
    CanvasEntry& e = canvases_[key];
    e.last_used = frame_;
    if (e.canvas.texture && (e.canvas.width != width || e.canvas.height != height)) {
        SDL_DestroyTexture(e.canvas.texture);
        // Starting from a fresh entry also forgets the stamp and the opaque inset, which described
        // the old size.
        e = CanvasEntry{.last_used = frame_};
    }
    if (!e.canvas.texture) {
        e.canvas.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, access, width, height);
        if (!e.canvas.texture) {
            if (!canvas_failure_logged_) log_errorf("painter: cannot make a {}x{} canvas: {}", width, height, SDL_GetError());
            canvas_failure_logged_ = true;
            // No broken entry is left behind, so the next call tries again; the flag keeps the log
            // to one line.
            canvases_.erase(key);
            return nullptr;
        }
        SDL_SetTextureBlendMode(e.canvas.texture, SDL_BLENDMODE_BLEND);
        e.canvas.width = width;
        e.canvas.height = height;
        e.drawn = false;
    }
    return &e;
}

PaintCanvas Painter::canvas(uint64_t key, int width, int height, uint64_t stamp, CanvasDraw draw, void* user) {
    CanvasEntry* e = canvas_entry(key, width, height, SDL_TEXTUREACCESS_STREAMING);
    if (!e) return {};
    // The drawn flag is needed beside the stamp because a new entry's stamp is 0, which a caller
    // may also pass.
    if (e->drawn && e->stamp == stamp) return e->canvas;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(e->canvas.texture, nullptr, &pixels, &pitch) != 0) {
        log_errorf("painter: cannot draw a canvas: {}", SDL_GetError());
        e->drawn = false;
        return e->canvas;
    }
    // SDL gives the pitch in bytes, while the callback counts 32-bit values.
    draw(user, static_cast<uint32_t*>(pixels), pitch / 4, width, height);
    SDL_UnlockTexture(e->canvas.texture);
    // The stamp is recorded only after the pixels are written, so a failed lock leads to another
    // try at the next call.
    e->stamp = stamp;
    e->drawn = true;
    return e->canvas;
}

PaintCanvas Painter::layer(uint64_t key, Vec2 origin, int width, int height, uint64_t stamp, LayerDraw draw, void* user,
                           int* opaque_inset) {
    CanvasEntry* e = canvas_entry(key, width, height, SDL_TEXTUREACCESS_TARGET);
    if (!e) return {};
    if (!e->drawn || e->stamp != stamp) {
        // Kept so that a layer drawn while another is being painted returns to that one rather
        // than to the screen.
        SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
        if (SDL_SetRenderTarget(renderer_, e->canvas.texture) != 0) {
            // The caller draws directly instead; said once, not every frame.
            if (!canvas_failure_logged_) log_errorf("painter: cannot draw into a layer: {}", SDL_GetError());
            canvas_failure_logged_ = true;
            if (opaque_inset) *opaque_inset = -1;
            return {};
        }
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
        SDL_RenderClear(renderer_);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        // With an origin of (100, 200), a point painted at (130, 210) lands on (30, 10) of the
        // texture. The old origin returns afterwards, so nested layers work.
        const Vec2 saved = std::exchange(origin_, origin);
        draw(user);
        origin_ = saved;
        // Read the layer back once: blending onto its transparent start leaves the colour of a partly
        // covered pixel multiplied by its alpha, which a blended copy would apply a second time, so
        // such pixels are divided back; and the opaque middle is found so that copies skip blending it.
        std::vector<uint32_t> px(static_cast<size_t>(width) * static_cast<size_t>(height));
        e->opaque_inset = -1;
        // This reads from the current target, so it must come before the previous target is
        // restored.
        if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), width * 4) == 0) {
            int inset = 0;
            bool fixed = false;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    uint32_t& p = px[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
                    uint32_t alpha = p >> 24;
                    if (alpha == 255) continue;
                    // Each pixel that is not opaque pushes the inset past its distance from the
                    // nearest edge. In a 100 by 50 layer, one at (3, 10) is 3 from the left, so
                    // the inset becomes at least 4. Fully transparent pixels count here too, but
                    // are skipped below, where their alpha would be a zero divisor.
                    inset = std::max(inset, 1 + std::min({x, y, width - 1 - x, height - 1 - y}));
                    if (alpha == 0) continue;
                    // Red 200 painted at alpha 128 is stored as about 100, and (100 * 255 + 64) /
                    // 128 gives 199. The cap keeps a rounding excess from spilling into the next
                    // channel.
                    auto un = [alpha](uint32_t c) { return std::min(255u, (c * 255u + alpha / 2) / alpha); };
                    p = (alpha << 24) | (un((p >> 16) & 255) << 16) | (un((p >> 8) & 255) << 8) | un(p & 255);
                    fixed = true;
                }
            }
            if (fixed) SDL_UpdateTexture(e->canvas.texture, nullptr, px.data(), width * 4);
            // An inset that leaves no middle stays -1: with a height of 50, 24 leaves two rows and
            // 25 leaves none. A fully opaque layer gets 0.
            if (2 * inset < std::min(width, height)) e->opaque_inset = inset;
        } else {
            log_warnf("painter: cannot read a layer back ({}); it is copied blended", SDL_GetError());
        }
        SDL_SetRenderTarget(renderer_, previous);
        e->stamp = stamp;
        e->drawn = true;
    }
    // Reported on cached calls as well, from the value measured at the last redraw.
    if (opaque_inset) *opaque_inset = e->opaque_inset;
    return e->canvas;
}

void Painter::blit(const PaintCanvas& canvas, Vec2 top_left, int opaque_inset, Color tint) {
    if (!canvas.texture || tint.a <= 0) return;
    // Only set what changes: each change of modulation costs the software renderer a re-map.
    const SDL_Color mod = sdl(tint);
    Uint8 r = 0, g = 0, b = 0, a = 0;
    SDL_GetTextureColorMod(canvas.texture, &r, &g, &b);
    if (r != mod.r || g != mod.g || b != mod.b) SDL_SetTextureColorMod(canvas.texture, mod.r, mod.g, mod.b);
    SDL_GetTextureAlphaMod(canvas.texture, &a);
    if (a != mod.a) SDL_SetTextureAlphaMod(canvas.texture, mod.a);
    // A see-through tint must blend the middle too, so the unblended shortcut is turned off.
    if (mod.a < 255) opaque_inset = -1;
    const int x = static_cast<int>(std::lround(top_left.x - origin_.x)), y = static_cast<int>(std::lround(top_left.y - origin_.y));
    const int w = canvas.width, h = canvas.height, k = opaque_inset;
    auto copy = [&](int sx, int sy, int sw, int sh) {
        if (sw <= 0 || sh <= 0) return;
        SDL_Rect src{sx, sy, sw, sh}, dst{x + sx, y + sy, sw, sh};
        SDL_RenderCopy(renderer_, canvas.texture, &src, &dst);
        ++draw_calls_;
    };
    if (k < 0 || 2 * k >= std::min(w, h)) {
        copy(0, 0, w, h);
        return;
    }
    // The opaque middle as it is (the software renderer then copies rows), the frame around it blended.
    SDL_SetTextureBlendMode(canvas.texture, SDL_BLENDMODE_NONE);
    copy(k, k, w - 2 * k, h - 2 * k);
    SDL_SetTextureBlendMode(canvas.texture, SDL_BLENDMODE_BLEND);
    copy(0, 0, w, k);
    copy(0, h - k, w, k);
    copy(0, k, k, h - 2 * k);
    copy(w - k, k, k, h - 2 * k);
}

// Kept apart from the texture cache, because canvas callbacks need pixels they can read. The
// pointer is good until end drops the entry.
const SDL_Surface* Painter::text_pixels(FontFace face, int px, bool bold, std::string_view utf8, Color color) {
    if (utf8.empty()) return nullptr;
    std::string key = text_key(face, px, bold, utf8, color);
    if (auto it = text_surfaces_.find(key); it != text_surfaces_.end()) {
        it->second.last_used = frame_;
        return it->second.surface;
    }
    SurfaceEntry e{nullptr, frame_};
    if (TTF_Font* font = fonts_.font(face, px, bold)) {
        SDL_Color rgb = sdl(color);
        std::string s(utf8);
        if (SDL_Surface* surf = TTF_RenderUTF8_Blended(font, s.c_str(), SDL_Color{rgb.r, rgb.g, rgb.b, 255})) {
            // Converted to the canvases' own pixel format, so a callback can combine the values
            // directly.
            e.surface = SDL_ConvertSurfaceFormat(surf, SDL_PIXELFORMAT_ARGB8888, 0);
            SDL_FreeSurface(surf);
        }
    }
    text_surfaces_.emplace(std::move(key), e);
    return e.surface;
}

// With a positive size this takes quad's plain fill; without a texture the coordinates passed here
// have no effect.
void Painter::fill_rect(float x, float y, float w, float h, Color color) {
    Vec2 c[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    quad(nullptr, c, {0, 0}, {1, 1}, color);
}

}  // namespace platform
