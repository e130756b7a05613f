#include "platform/core/resources.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include <unistd.h>

#include "platform/json/json.hpp"
#include "platform/log/log.hpp"

#ifndef VELMORA_ASSET_DIR
#define VELMORA_ASSET_DIR ""
#endif
#ifndef VELMORA_GENERATED_DIR
#define VELMORA_GENERATED_DIR ""
#endif

namespace platform {

namespace {
bool safe_relative(std::string_view p) {
    if (p.empty() || p.front() == '/' || p.find('\0') != std::string_view::npos) return false;
    for (const auto& part : std::filesystem::path(std::string(p)))
        if (part == "..") return false;
    return true;
}
}  // namespace

std::optional<std::filesystem::path> Resources::locate(std::string_view resource_path) const {
    if (!safe_relative(resource_path)) {
        log_errorf("resources: refused path '{}'", resource_path);
        return std::nullopt;
    }
    std::error_code ec;
    for (const auto* base : {&root_, &generated_}) {
        if (base->empty()) continue;
        for (const char* ext : {"", ".json", ".txt", ".bytes"}) {
            auto p = *base / (std::string(resource_path) + ext);
            if (std::filesystem::is_regular_file(p, ec)) return p;
        }
    }
    return std::nullopt;
}

std::optional<std::string> Resources::text(std::string_view resource_path) const {
    auto p = locate(resource_path);
    if (!p) {
        log_warnf("resources: '{}' not found under {}", resource_path, root_.string());
        return std::nullopt;
    }
    std::ifstream in(*p, std::ios::binary);
    if (!in) {
        log_errorf("resources: cannot read {}", p->string());
        return std::nullopt;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::optional<nlohmann::ordered_json> Resources::json(std::string_view resource_path) const {
    auto t = text(resource_path);
    if (!t) return std::nullopt;
    std::string error;
    auto doc = platform::json::parse_strict(*t, {}, &error);
    if (!doc) log_errorf("resources: '{}' is not valid JSON: {}", resource_path, error);
    return doc;
}

namespace {
// An installed program finds its data in <prefix>/share/velmora next to <prefix>/bin (or games),
// wherever the prefix is; that wins over the build tree's folders compiled in for development, so
// that an installed copy never reads a source tree that happens to be on the same machine. A build
// tree has no share/ beside its programs and falls through to the compiled-in folders.
std::filesystem::path find_root(const char* env_name, std::string_view built_in, const char* installed) {
    if (const char* env = std::getenv(env_name); env && *env) return env;
    std::error_code ec;
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        buf[n] = 0;
        auto p = std::filesystem::path(buf).parent_path().parent_path() / "share/velmora" / installed;
        if (std::filesystem::is_directory(p, ec)) return p;
    }
    if (!built_in.empty() && std::filesystem::is_directory(std::string(built_in), ec)) return std::string(built_in);
    return {};
}
}  // namespace

std::filesystem::path Resources::default_root() {
    auto p = find_root("VELMORA_ASSETS", VELMORA_ASSET_DIR, "assets");
    return p.empty() ? std::filesystem::path("assets") : p;
}

std::filesystem::path Resources::default_generated_root() {
    return find_root("VELMORA_GENERATED", VELMORA_GENERATED_DIR, "generated");
}

}  // namespace platform
