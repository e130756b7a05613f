#pragma once
// Read-only application files shipped under assets/: text and JSON by resource path
// ("Configs/OrvaneLevel", "Maps/Level1"). Paths are relative to the assets folder; absolute paths and
// ".." components are refused, so data can never make the game read outside its own files.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform {

/// Loader of shipped files.
class Resources {
public:
    /// `root`: the assets folder.
    explicit Resources(std::filesystem::path root) : root_(std::move(root)) {}
    /// The assets folder.
    const std::filesystem::path& root() const { return root_; }
    /// The file for a resource path, trying the path as given and with ".json", ".txt", ".bytes"
    /// appended; nothing when absent or when the path is refused.
    std::optional<std::filesystem::path> locate(std::string_view resource_path) const;
    /// Whole text of a resource, or nothing (logged).
    std::optional<std::string> text(std::string_view resource_path) const;
    /// A resource parsed as JSON in document order, or nothing (logged with the parse error).
    std::optional<nlohmann::ordered_json> json(std::string_view resource_path) const;

    /// The default assets folder: $VELMORA_ASSETS, else the build's source assets, else
    /// <executable>/../share/velmora/assets.
    static std::filesystem::path default_root();

private:
    std::filesystem::path root_;
};

}  // namespace platform
