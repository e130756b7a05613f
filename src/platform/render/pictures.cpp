#include "platform/render/pictures.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include "platform/core/context.hpp"
#include "platform/log/log.hpp"

namespace platform {

Pictures::Pictures(AppContext& ctx) : ctx_(ctx) {}

Pictures::~Pictures() {
    for (auto& [k, p] : cache_)
        if (p && p->surface) SDL_FreeSurface(p->surface);
}

size_t Pictures::size() const {
    size_t n = 0;
    for (auto& [k, p] : cache_) n += p ? 1 : 0;
    return n;
}

const Picture* Pictures::find(std::string_view key) {
    if (key.empty()) return nullptr;
    return load(std::string(key), false);
}

const Picture* Pictures::localized(std::string_view language, std::string_view name) {
    if (name.empty()) return nullptr;
    std::string own = "Imgs/" + std::string(language) + "/" + std::string(name);
    if (language != "En")
        if (const Picture* p = load(own, true)) return p;
    return load("Imgs/En/" + std::string(name), false);
}

const Picture* Pictures::add(std::string key, SDL_Surface* surface) {
    VM_ASSERT(surface, "Pictures::add needs a surface");
    auto pic = std::make_unique<Picture>();
    pic->key = key;
    pic->width = surface->w;
    pic->height = surface->h;
    pic->surface = surface;
    pic->serial = next_serial_++;
    auto& slot = cache_[key];
    if (slot && slot->surface) SDL_FreeSurface(slot->surface);
    slot = std::move(pic);
    return slot.get();
}

const Picture* Pictures::load(const std::string& key, bool quiet) {
    if (auto it = cache_.find(key); it != cache_.end()) return it->second.get();
    std::optional<std::filesystem::path> file;
    {
        // Resources logs refused paths; a lookup of an absent extension is no error.
        for (const char* ext : {"", ".png", ".svg"}) {
            file = ctx_.resources().locate(key + ext);
            if (file) break;
        }
    }
    std::unique_ptr<Picture> pic;
    if (file) {
        SDL_Surface* raw = IMG_Load(file->c_str());
        if (!raw) {
            log_errorf("pictures: cannot read {}: {}", file->string(), IMG_GetError());
        } else {
            SDL_Surface* conv = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
            SDL_FreeSurface(raw);
            if (!conv) {
                log_errorf("pictures: cannot convert {}: {}", file->string(), SDL_GetError());
            } else {
                pic = std::make_unique<Picture>();
                pic->key = key;
                pic->width = conv->w;
                pic->height = conv->h;
                pic->surface = conv;
                pic->serial = next_serial_++;
            }
        }
    } else if (!quiet) {
        log_warnf("pictures: no picture '{}'", key);
    }
    auto& slot = cache_[key];
    slot = std::move(pic);
    return slot.get();
}

}  // namespace platform
