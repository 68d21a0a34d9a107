// Files and folders that a test makes for itself and that vanish with it.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/d88_builder.h"

namespace d88test {

// A new, empty folder in the system's temporary folder, removed with everything in it.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// A file holding `bytes`, in a scratch folder of its own.
class ScratchFile {
  public:
    explicit ScratchFile(const Bytes& bytes, const std::string& name = "image.d88");
    std::string path() const { return (dir_ / name_).string(); }

  private:
    ScratchDir dir_;
    std::string name_;
};

// The whole contents of a file; empty when it cannot be read.
Bytes ReadWholeFile(const std::filesystem::path& path);

}  // namespace d88test
