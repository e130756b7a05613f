#include "support/bench_support.hpp"

#include "platform/render/display.hpp"
#include "platform/render/display_size.hpp"
#include "platform/render/pictures.hpp"

namespace bench_support {

platform::ContextOptions quiet_options(uint64_t seed) {
    platform::ContextOptions o;
    o.seed = seed;
    o.log_to_stderr = false;
    o.log_to_file = false;
    return o;
}

void paint_offscreen(platform::AppContext& ctx) {
    auto& display = ctx.service<platform::Display>();
    platform::Painter& p = display.offscreen_painter();
    p.begin({0.08f, 0.09f, 0.11f, 1});
    display.paint_layers(p);
    p.end();
}

std::vector<SDL_Surface*> copy_pictures(platform::Pictures& pictures, std::initializer_list<const char*> keys) {
    std::vector<SDL_Surface*> out;
    for (const char* key : keys) {
        const platform::Picture* p = pictures.find(key);
        if (!p || !p->surface) {
            for (SDL_Surface* s : out) SDL_FreeSurface(s);
            return {};
        }
        out.push_back(SDL_DuplicateSurface(p->surface));
    }
    return out;
}

SDL_Surface* resized(SDL_Surface* picture, int w, int h) {
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);
    SDL_BlitScaled(picture, nullptr, out, nullptr);
    SDL_FreeSurface(picture);
    return out;
}

BareSdl::BareSdl(const std::vector<SDL_Surface*>& pictures) {
    target_ = SDL_CreateRGBSurfaceWithFormat(0, platform::kCanvasWidth, platform::kCanvasHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer_ = SDL_CreateSoftwareRenderer(target_);
    for (SDL_Surface* s : pictures) {
        textures_.push_back(SDL_CreateTextureFromSurface(renderer_, s));
        SDL_SetTextureBlendMode(textures_.back(), SDL_BLENDMODE_BLEND);
        SDL_FreeSurface(s);
    }
}

BareSdl::~BareSdl() {
    for (SDL_Texture* t : textures_) SDL_DestroyTexture(t);
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(target_);
}

void BareSdl::clear() {
    SDL_SetRenderDrawColor(renderer_, 20, 23, 28, 255);
    SDL_RenderClear(renderer_);
}

void BareSdl::copy_centred(size_t i) {
    int w = 0, h = 0;
    SDL_QueryTexture(textures_.at(i), nullptr, nullptr, &w, &h);
    copy(i, {(platform::kCanvasWidth - w) / 2, (platform::kCanvasHeight - h) / 2, w, h});
}

void BareSdl::copy(size_t i, SDL_Rect dst) {
    SDL_Texture* t = textures_.at(i);
    if (dst.w == 0 && dst.h == 0) SDL_QueryTexture(t, nullptr, nullptr, &dst.w, &dst.h);
    SDL_RenderCopy(renderer_, t, nullptr, &dst);
}

}  // namespace bench_support
