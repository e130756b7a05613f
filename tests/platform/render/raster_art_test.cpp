// The build rasterises every drawing to a PNG that the picture library reads instead of the SVG.
// The PNG must be the drawing, pixel for pixel (a channel order or alpha slip would tint the game),
// and it must be what the library actually loads.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <SDL.h>
#include <SDL_image.h>

#include "platform/core/context.hpp"
#include "platform/render/pictures.hpp"
#include "support/test_context.hpp"

namespace fs = std::filesystem;

namespace {

SDL_Surface* load_argb(const fs::path& file) {
    SDL_Surface* raw = IMG_Load(file.c_str());
    if (!raw) return nullptr;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(raw);
    return s;
}

bool same_pixels(SDL_Surface* a, SDL_Surface* b, std::string* where) {
    if (a->w != b->w || a->h != b->h) {
        *where = "size " + std::to_string(a->w) + "x" + std::to_string(a->h) + " vs " + std::to_string(b->w) + "x" +
                 std::to_string(b->h);
        return false;
    }
    for (int y = 0; y < a->h; ++y) {
        auto* ra = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(a->pixels) + y * a->pitch);
        auto* rb = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(b->pixels) + y * b->pitch);
        for (int x = 0; x < a->w; ++x)
            if (ra[x] != rb[x]) {
                *where = "pixel (" + std::to_string(x) + "," + std::to_string(y) + ")";
                return false;
            }
    }
    return true;
}

}  // namespace

class RasterArt : public testing_support::EngineTest {};

TEST_F(RasterArt, EveryDrawingHasAnIdenticalPngThatThePictureLibraryLoads) {
    const char* assets = std::getenv("VELMORA_ASSETS");
    const char* generated = std::getenv("VELMORA_GENERATED");
    ASSERT_TRUE(assets && generated) << "the test runs under ctest, which names the assets and generated folders";
    fs::path in = fs::path(assets) / "Imgs", out = fs::path(generated) / "Imgs";
    auto& pictures = ctx().service<platform::Pictures>();
    int checked = 0;
    for (const auto& e : fs::recursive_directory_iterator(in)) {
        if (!e.is_regular_file() || e.path().extension() != ".svg") continue;
        fs::path rel = fs::relative(e.path(), in);
        fs::path png = out / rel;
        png.replace_extension(".png");
        SCOPED_TRACE(rel.string());
        ASSERT_TRUE(fs::exists(png)) << "no rasterised copy at " << png;
        SDL_Surface* svg = load_argb(e.path());
        ASSERT_NE(svg, nullptr) << IMG_GetError();
        std::string key = (fs::path("Imgs") / rel).replace_extension("").string();
        const platform::Picture* pic = pictures.find(key);
        ASSERT_NE(pic, nullptr);
        std::string where;
        EXPECT_TRUE(same_pixels(svg, pic->surface, &where)) << "differs at " << where;
        SDL_FreeSurface(svg);
        ++checked;
    }
    EXPECT_GT(checked, 50) << "the drawings were not found";
}
