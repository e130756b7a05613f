// Rasterises the game's vector art once, at build time: every "<name>.svg" under an assets picture
// folder becomes "<name>.png" under the generated folder, where the picture library finds it before
// the SVG. Reading a PNG is several times cheaper than rasterising its SVG, which matters most for
// the full-screen backgrounds that the first frame shows.
//
// Usage: velmora_raster_art <assets/Imgs> <generated/Imgs> <stamp file>
// PNGs in the output without an SVG any more are removed, so a deleted drawing does not live on.
//
// The PNGs are written unfiltered with the fastest compression: they are a cache on the build
// machine, and reading them back is then mostly a copy (about a third of the work of a default PNG).
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>

#include <SDL.h>
#include <SDL_image.h>
#include <png.h>

namespace fs = std::filesystem;

namespace {

// Writes the surface as 8-bit RGBA PNG; false (with a message) on failure.
bool write_png(SDL_Surface* src, const fs::path& file) {
    SDL_Surface* s = SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_RGBA32, 0);
    if (!s) {
        std::fprintf(stderr, "raster_art: cannot convert for %s: %s\n", file.c_str(), SDL_GetError());
        return false;
    }
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "raster_art: cannot create %s\n", file.c_str());
        SDL_FreeSurface(s);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    if (ok && setjmp(png_jmpbuf(png)) != 0) {
        ok = false;
    } else if (ok) {
        png_init_io(png, f);
        png_set_IHDR(png, info, static_cast<png_uint_32>(s->w), static_cast<png_uint_32>(s->h), 8, PNG_COLOR_TYPE_RGBA,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_compression_level(png, 1);
        png_write_info(png, info);
        for (int y = 0; y < s->h; ++y)
            png_write_row(png, static_cast<png_const_bytep>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch);
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    ok = std::fclose(f) == 0 && ok;
    SDL_FreeSurface(s);
    if (!ok) std::fprintf(stderr, "raster_art: cannot write %s\n", file.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <assets Imgs folder> <generated Imgs folder> <stamp file>\n", argv[0]);
        return 2;
    }
    fs::path in = argv[1], out = argv[2], stamp = argv[3];
    std::error_code ec;
    if (!fs::is_directory(in, ec)) {
        std::fprintf(stderr, "raster_art: no folder %s\n", in.c_str());
        return 1;
    }
    std::set<fs::path> wanted;
    int failures = 0;
    for (auto it = fs::recursive_directory_iterator(in, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->path().extension() != ".svg") continue;
        fs::path rel = fs::relative(it->path(), in, ec);
        fs::path dst = out / rel;
        dst.replace_extension(".png");
        wanted.insert(dst);
        // Up to date: nothing to do (the build reruns the tool when any drawing changes).
        if (fs::exists(dst, ec) && fs::last_write_time(dst, ec) >= fs::last_write_time(it->path(), ec)) continue;
        SDL_Surface* s = IMG_Load(it->path().c_str());
        if (!s) {
            std::fprintf(stderr, "raster_art: cannot read %s: %s\n", it->path().c_str(), IMG_GetError());
            ++failures;
            continue;
        }
        fs::create_directories(dst.parent_path(), ec);
        fs::path tmp = dst;
        tmp += ".tmp";
        if (!write_png(s, tmp)) {
            ++failures;
        } else {
            fs::rename(tmp, dst, ec);
            if (ec) {
                std::fprintf(stderr, "raster_art: cannot move %s into place: %s\n", dst.c_str(), ec.message().c_str());
                ++failures;
            }
        }
        SDL_FreeSurface(s);
    }
    if (ec) {
        std::fprintf(stderr, "raster_art: cannot list %s: %s\n", in.c_str(), ec.message().c_str());
        return 1;
    }
    if (fs::is_directory(out, ec)) {
        std::set<fs::path> stale;
        for (auto it = fs::recursive_directory_iterator(out, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file(ec) && it->path().extension() == ".png" && !wanted.count(it->path())) stale.insert(it->path());
        for (const auto& p : stale) fs::remove(p, ec);
    }
    if (failures) return 1;
    std::ofstream(stamp) << wanted.size() << " pictures\n";
    return 0;
}
