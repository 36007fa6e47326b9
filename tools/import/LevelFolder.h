#pragma once
// Writing a level folder that appears whole or not at all: the files go into
// a temporary folder beside the destination, which is renamed into place at
// the end; a failure (or an exception passing through) removes it.
#include <string>


namespace vx::import {

class StagingFolder {
public:
    // Refuses (std::runtime_error) a destination that exists and is not an
    // empty folder, and a parent folder that cannot be made or written.
    explicit StagingFolder(const std::string& destination);
    ~StagingFolder();  // removes the temporary folder unless committed
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    const std::string& Path() const { return path_; }
    // Renames the temporary folder to the destination.
    void Commit();

private:
    std::string destination_, path_;
    bool committed_ = false;
};

// Writes bytes to a file (std::runtime_error naming it on failure).
void WriteFileBytes(const std::string& path, const std::string& bytes);
std::string ReadFileBytes(const std::string& path);

}  // namespace vx::import
