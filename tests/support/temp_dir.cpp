#include "support/temp_dir.hpp"

#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

namespace testing_support {

TempDir::TempDir(const std::string& tag) {
    std::random_device rd;
    for (;;) {
        auto candidate = std::filesystem::temp_directory_path() / (tag + "-" + std::to_string(rd()));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace testing_support
