/*
 * Converts a byte-string file name to a filesystem path, with one of two definitions of the same
 * function chosen at compile time by platform.
 */
#include "d88/native_path.h"

#include <string>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace d88 {

#ifdef _WIN32

std::filesystem::path NativePath(std::string_view name) {
    if (name.empty()) {
        return {};
    }
    // Without MB_ERR_INVALID_CHARS, a byte that is not UTF-8 becomes U+FFFD instead of failing.
    const int length = static_cast<int>(name.size());
    // With no buffer this call only counts UTF-16 units: 6 bytes of "é.d88" give 5. The explicit
    // length is needed because a string_view need not end in a null, so no terminator is counted
    // either.
    const int wideLength = MultiByteToWideChar(CP_UTF8, 0, name.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wideLength > 0 ? wideLength : 0), L'\0');
    // A count of 0 means the conversion failed, and the result is then an empty path.
    if (wideLength > 0) {
        MultiByteToWideChar(CP_UTF8, 0, name.data(), length, wide.data(), wideLength);
    }
    return std::filesystem::path(wide);
}

#else

std::filesystem::path NativePath(std::string_view name) {
    return std::filesystem::path(name);
}

#endif

}  // namespace d88
