#include "platform/render/painter.hpp"

#include <algorithm>
#include <cmath>

#include <SDL.h>
#include <SDL_ttf.h>

#include "platform/log/log.hpp"

namespace platform {

namespace {
constexpr uint64_t kTextKeepFrames = 240;  // a text not drawn for 4 s at 60 fps is dropped

Uint8 byte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
SDL_Color sdl(Color c) { return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)}; }
}  // namespace

Painter::Painter(SDL_Renderer* renderer, Fonts& fonts, Pictures& pictures)
    : renderer_(renderer), fonts_(fonts), pictures_(pictures) {
    VM_ASSERT(renderer_, "Painter needs a renderer");
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

Painter::~Painter() {
    for (auto& [k, t] : picture_textures_)
        if (t.texture) SDL_DestroyTexture(t.texture);
    for (auto& [k, e] : text_textures_)
        if (e.tex.texture) SDL_DestroyTexture(e.tex.texture);
}

void Painter::begin(Color bg) {
    ++frame_;
    draw_calls_ = 0;
    SDL_Color c = sdl(bg);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, 255);
    SDL_RenderClear(renderer_);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

void Painter::end() {
    for (auto it = text_textures_.begin(); it != text_textures_.end();) {
        if (frame_ - it->second.last_used > kTextKeepFrames) {
            if (it->second.tex.texture) SDL_DestroyTexture(it->second.tex.texture);
            it = text_textures_.erase(it);
        } else {
            ++it;
        }
    }
}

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
        }
    }
    picture_textures_.emplace(picture.serial, t);
    return t;
}

PaintTexture Painter::text(FontFace face, int px, bool bold, std::string_view utf8, Color color) {
    if (utf8.empty()) return {};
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
    if (auto it = text_textures_.find(key); it != text_textures_.end()) {
        it->second.last_used = frame_;
        return it->second.tex;
    }
    TextEntry e;
    e.last_used = frame_;
    if (TTF_Font* font = fonts_.font(face, px, bold)) {
        std::string s(utf8);
        SDL_Surface* surf = TTF_RenderUTF8_Blended(font, s.c_str(), SDL_Color{rgb.r, rgb.g, rgb.b, 255});
        if (surf) {
            e.tex.texture = SDL_CreateTextureFromSurface(renderer_, surf);
            e.tex.width = surf->w;
            e.tex.height = surf->h;
            SDL_FreeSurface(surf);
            if (e.tex.texture) SDL_SetTextureBlendMode(e.tex.texture, SDL_BLENDMODE_BLEND);
        }
    }
    text_textures_.emplace(std::move(key), e);
    return e.tex;
}

void Painter::triangles(SDL_Texture* texture, const std::vector<PaintVertex>& vertices, const std::vector<int>& indices) {
    if (vertices.empty()) return;
    std::vector<SDL_Vertex> v(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) {
        v[i].position = {vertices[i].position.x, vertices[i].position.y};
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

void Painter::quad(SDL_Texture* texture, const Vec2 c[4], Vec2 uv0, Vec2 uv1, Color color) {
    if (color.a <= 0) return;
    SDL_Color col = sdl(color);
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
        SDL_Rect src{static_cast<int>(std::lround(uv0.x * tw)), static_cast<int>(std::lround(uv0.y * th)),
                     static_cast<int>(std::lround((uv1.x - uv0.x) * tw)), static_cast<int>(std::lround((uv1.y - uv0.y) * th))};
        if (src.w <= 0 || src.h <= 0) return;
        // Only set what changes: each change of modulation costs the software renderer a re-map.
        Uint8 r = 0, g = 0, b = 0, a = 0;
        SDL_GetTextureColorMod(texture, &r, &g, &b);
        if (r != col.r || g != col.g || b != col.b) SDL_SetTextureColorMod(texture, col.r, col.g, col.b);
        SDL_GetTextureAlphaMod(texture, &a);
        if (a != col.a) SDL_SetTextureAlphaMod(texture, col.a);
        SDL_RenderCopyF(renderer_, texture, &src, &dst);
        ++draw_calls_;
        return;
    }
    std::vector<PaintVertex> v{{c[0], {uv0.x, uv0.y}, color}, {c[1], {uv1.x, uv0.y}, color},
                               {c[2], {uv1.x, uv1.y}, color}, {c[3], {uv0.x, uv1.y}, color}};
    triangles(texture, v, {0, 1, 2, 0, 2, 3});
}

void Painter::fill_rect(float x, float y, float w, float h, Color color) {
    Vec2 c[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    quad(nullptr, c, {0, 0}, {1, 1}, color);
}

}  // namespace platform
