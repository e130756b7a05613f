#pragma once
// The game's command line and settings: what a run is asked to do, where its data lives, and the
// named settings (redeem server address and key, ...) from the settings file, the environment and
// the command line, later sources overriding earlier ones.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace app {

/// Everything the command line decides.
struct AppOptions {
    bool headless = false;
    bool automation = false;
    std::filesystem::path data_dir;         ///< default: $XDG_DATA_HOME/velmora or ~/.local/share/velmora
    std::optional<std::string> clock;       ///< "yyyy-MM-dd HH:mm:ss" device time at the first frame
    uint64_t seed = 0;
    std::optional<int> autoplay;            ///< levels to play automatically (0: until stopped)
    std::optional<int64_t> frames;          ///< stop after this many frames
    std::vector<std::string> settings;      ///< "key=value", in increasing priority
};

/// Result of parsing: options, or an exit code with the text already printed.
struct ParseResult {
    std::optional<AppOptions> options;
    int exit_code = 0;
};

/// Parses the command line. `--help`/`--version` print and exit 0; bad flags print an error and exit 2.
ParseResult parse_command_line(int argc, char** argv);

/// The default data directory.
std::filesystem::path default_data_dir();

}  // namespace app
