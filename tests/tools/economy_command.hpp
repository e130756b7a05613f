#pragma once
// Runs the velmora-economy command of the build (VELMORA_ECONOMY_TOOL) with a shell argument text.

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <utility>

namespace economy_test {

/// Runs `velmora-economy <args>` (a shell text; quote paths); its exit status and its standard
/// output and error, merged.
inline std::pair<int, std::string> run_economy_command(const std::string& args) {
    const std::string command = std::string("'") + VELMORA_ECONOMY_TOOL + "' " + args + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return {-1, ""};
    std::string out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    const int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

}  // namespace economy_test
