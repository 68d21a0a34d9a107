/*
 * Makes uniquely named folders under the system's temporary folder and ties their removal to the
 * objects that own them.
 */
#include "tests/support/scratch.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace d88test {
namespace {

std::filesystem::path NewScratchPath() {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        auto candidate = base / ("d88test-" + std::to_string(stamp) + "-" +
                                 std::to_string(counter.fetch_add(1)));
        // False means that the name is already taken, so the next count is tried; other errors
        // throw.
        if (std::filesystem::create_directory(candidate)) {
            return candidate;
        }
    }
    throw std::runtime_error("cannot make a scratch folder");
}

}  // namespace

ScratchDir::ScratchDir() : path_(NewScratchPath()) {}

ScratchDir::~ScratchDir() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

ScratchFile::ScratchFile(const Bytes& bytes, const std::string& name) : name_(name) {
    if (!WriteFile(path(), bytes)) {
        // The folder member is already built, so it is still removed when this throws.
        throw std::runtime_error("cannot write " + path());
    }
}

Bytes ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace d88test
