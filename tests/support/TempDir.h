#pragma once
// A temporary folder for a test's files: made fresh (mkdtemp) under the
// system's temporary directory, removed with everything in it when the object
// goes. Files are written byte for byte (CR, Ctrl-Z and NUL included), their
// folders made as needed.
//
//   TempDir dir;
//   dir.Write("gms files/VXktm1.gms", text);
//   level.LoadFromFile(dir.Path("gms files\\VXktm1.gms"), handler);
//
// TempDirTest is the gtest fixture form: every test gets its own folder, and
// its body calls Write and Path directly. ReadFileBytes reads a file back.
#include <stdlib.h>  // mkdtemp

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

namespace vx {

namespace test {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vxtest.XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder " + pattern);
        root_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder itself, without a trailing '/'.
    const std::string& Path() const { return root_; }
    // Path() + "/" + name, the name as given (a '\' in it stays one).
    std::string Path(const std::string& name) const { return root_ + "/" + name; }

    // Writes the bytes to Path(name), making its folders first; returns that
    // path.
    std::string Write(const std::string& name, const std::string& bytes) const {
        return WriteBytes(name, bytes.data(), bytes.size());
    }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        return WriteBytes(name, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

private:
    std::string WriteBytes(const std::string& name, const char* data, std::size_t size) const {
        const std::string path = Path(name);
        std::error_code ec;  // a folder that cannot be made shows as a file that cannot be read
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        std::ofstream out(path, std::ios::binary);
        out.write(data, static_cast<std::streamsize>(size));
        return path;
    }

    std::string root_;
};

class TempDirTest : public ::testing::Test, public TempDir {};

// The whole file ("" when it cannot be read).
inline std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace test

}  // namespace vx
