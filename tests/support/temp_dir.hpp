#pragma once
// A temporary folder that is removed with its contents when the test ends.

#include <filesystem>
#include <string>

namespace testing_support {

/// A fresh, empty folder under the system's temporary folder; removed by the destructor.
class TempDir {
public:
    /// Creates the folder; `tag` becomes part of its name, to tell test leftovers apart.
    explicit TempDir(const std::string& tag = "velmora");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    /// The folder's path.
    const std::filesystem::path& path() const { return path_; }
    /// `path() / name`.
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

/// Whole contents of a file as bytes ("" when it cannot be read).
std::string read_file(const std::filesystem::path& path);
/// Replaces a file's contents with `bytes`.
void write_file(const std::filesystem::path& path, const std::string& bytes);

}  // namespace testing_support
