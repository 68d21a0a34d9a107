// File and folder names beyond ASCII, for the tests of how the programs take them. They are
// UTF-8, written as escapes; std::filesystem::u8path makes them paths on every system.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/d88_builder.h"

namespace d88test {

// "ディスク1.d88": Japanese (katakana).
inline const std::string kJapaneseName =
    "\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF"
    "1.d88";
// "disquette été Łódź.d88": accented Latin letters and blanks; Ł and ź are in no Western code
// page, é and ó are in most.
inline const std::string kAccentedName =
    "disquette \xC3\xA9t\xC3\xA9 \xC5\x81\xC3\xB3"
    "d\xC5\xBA.d88";
// "𠮷田.d88": 𠮷 (U+20BB7, a form of 吉 in family names) lies outside the Basic Multilingual
// Plane, so it is a surrogate pair in UTF-16.
inline const std::string kAstralName = "\xF0\xA0\xAE\xB7\xE7\x94\xB0.d88";
// "ゲーム": a folder.
inline const std::string kJapaneseFolder = "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0";

// The path `name` (UTF-8) in `dir`.
inline std::filesystem::path PathIn(const std::filesystem::path& dir, const std::string& name) {
    return dir / std::filesystem::u8path(name);
}

// A path as the programs take it on their command line: UTF-8.
inline std::string Utf8(const std::filesystem::path& path) {
    return path.u8string();
}

// Writes `bytes` to `path`, however it is named.
inline bool WriteFileAt(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    file.close();
    return !file.fail();
}

}  // namespace d88test
