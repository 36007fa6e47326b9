/*
 * Builds a folder under a dot-prefixed sibling name and gives it its final name with one rename.
 * The constructor vets the destination and makes the sibling, callers write below Path(), and
 * Commit renames it; committed_ tells the destructor whether path_ is still its to delete.
 */
#include "tools/import/LevelFolder.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace vx::import {

namespace fs = std::filesystem;

StagingFolder::StagingFolder(const std::string& destination) : destination_(destination) {
    std::error_code ec;
    const fs::path dest(destination);
    // symlink_status does not follow links, so a link at the destination is refused even when it
    // dangles or leads to an empty folder.
    if (fs::exists(fs::symlink_status(dest, ec))) {
        if (!fs::is_directory(fs::symlink_status(dest, ec)) || !fs::is_empty(dest, ec))
            throw std::runtime_error(destination + " exists and is not an empty folder");
    }
    fs::path parent = dest.parent_path();
    if (parent.empty()) parent = ".";
    fs::create_directories(parent, ec);  // a failure shows at mkdtemp
    // "levels/cave" gives "levels/.cave.partial-" and six characters that mkdtemp fills in.
    std::string pattern = (parent / ("." + dest.filename().string() + ".partial-XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data()))
        throw std::runtime_error("cannot create a folder in " + parent.string() + ": " + std::strerror(errno));
    path_ = name.data();
}

StagingFolder::~StagingFolder() {
    if (committed_) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void StagingFolder::Commit() {
    std::error_code ec;
    const fs::path dest(destination_);
    // A destination filled since the constructor's check is left alone, and the rename then fails
    // on it.
    if (fs::is_directory(fs::symlink_status(dest, ec)) && fs::is_empty(dest, ec)) fs::remove(dest, ec);
    fs::rename(path_, dest, ec);
    if (ec) throw std::runtime_error("cannot move the level into " + destination_ + ": " + ec.message());
    committed_ = true;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Closing flushes the buffer, so a write error that shows only then still reaches the test
    // below.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace vx::import
