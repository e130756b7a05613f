#pragma once
// The picture library: PNG and SVG art loaded from the shipped resources by key
// ("Imgs/En/P1/Coin", with or without the file extension) into memory, once per key. Localized art
// lives in "Imgs/<Language>/<name>"; `localized` falls back to the English folder. Headless: only
// pixels in memory; the painter makes textures from them per renderer.
//
// Depends on SDL_image and platform/core's Resources (which refuses paths outside the assets).
// Never renders; never reads outside the assets folder.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

struct SDL_Surface;

namespace platform {

class AppContext;

/// One loaded picture. Owned by the library; valid while the library lives.
struct Picture {
    std::string key;            ///< the key it was loaded under
    int width = 0;              ///< native size in pixels
    int height = 0;
    SDL_Surface* surface = nullptr;  ///< pixels (ARGB8888), owned by the library
    uint64_t serial = 0;             ///< unique per load, so renderers can key their textures
};

/// The pictures of one application context.
class Pictures {
public:
    explicit Pictures(AppContext& ctx);
    ~Pictures();
    Pictures(const Pictures&) = delete;
    Pictures& operator=(const Pictures&) = delete;

    /// The picture under a resource key, loading it on first use (tries the key as given, then with
    /// ".png" and ".svg"); nullptr (logged once per key) when missing or unreadable. "" gives nullptr.
    const Picture* find(std::string_view key);
    /// The picture "Imgs/<language>/<name>", else "Imgs/En/<name>"; nullptr when neither exists.
    const Picture* localized(std::string_view language, std::string_view name);
    /// Adds a picture made in code (e.g. a generated texture); takes ownership of `surface`.
    const Picture* add(std::string key, SDL_Surface* surface);
    /// Number of pictures loaded.
    size_t size() const;

private:
    const Picture* load(const std::string& key, bool quiet);

    AppContext& ctx_;
    std::unordered_map<std::string, std::unique_ptr<Picture>> cache_;  // nullptr: known missing
    uint64_t next_serial_ = 1;
};

}  // namespace platform
