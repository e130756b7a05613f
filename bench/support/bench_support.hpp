#pragma once
// What the frame benchmarks share: a context that logs nothing, the paint of every layer into the
// display's off-screen software renderer (the 720 × 1334 reference canvas), and the bare baseline
// they are set beside: SDL's software renderer on a surface of the canvas's size, no engine.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include <SDL.h>

#include "platform/core/context.hpp"

namespace platform {
class Pictures;
}

namespace bench_support {

/// Options of a benchmark's context: the random seed `seed`, no log output (neither on standard
/// error nor in a file).
platform::ContextOptions quiet_options(uint64_t seed = 7);

/// Paints every layer of `ctx` once into its display's off-screen painter on the dark backdrop.
void paint_offscreen(platform::AppContext& ctx);

/// Copies of the surfaces of the pictures `keys` of `pictures`, in that order (the caller owns them,
/// or hands them to `BareSdl`); empty when one is missing or has no surface.
std::vector<SDL_Surface*> copy_pictures(platform::Pictures& pictures, std::initializer_list<const char*> keys);

/// `picture` made once at `w` × `h` pixels, as a sprite game ships its art; frees `picture`.
SDL_Surface* resized(SDL_Surface* picture, int w, int h);

/// SDL's software renderer on an ARGB surface of the reference canvas's size, with pictures as
/// blended textures: the bare baseline of a frame benchmark.
class BareSdl {
public:
    /// Makes one blended texture of each of `pictures` (texture i is picture i) and frees them.
    explicit BareSdl(const std::vector<SDL_Surface*>& pictures);
    ~BareSdl();
    BareSdl(const BareSdl&) = delete;
    BareSdl& operator=(const BareSdl&) = delete;

    /// The renderer, for draw settings of a baseline's own.
    SDL_Renderer* renderer() { return renderer_; }
    /// Texture `i`.
    SDL_Texture* texture(size_t i) { return textures_.at(i); }
    /// Clears the target to the dark backdrop the engine's paint uses.
    void clear();
    /// Copies texture `i` at its own size, centred on the canvas.
    void copy_centred(size_t i);
    /// Copies texture `i` into `dst` (canvas pixels; a zero size takes the texture's own).
    void copy(size_t i, SDL_Rect dst);
    /// The target's pixels (to keep the optimiser from dropping the frame).
    void* pixels() { return target_->pixels; }

private:
    SDL_Surface* target_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::vector<SDL_Texture*> textures_;
};

}  // namespace bench_support
