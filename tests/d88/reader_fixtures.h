// Small building blocks for the reader's tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "d88/d88_image.h"
#include "tests/support/case_name.h"
#include "tests/support/d88_builder.h"
#include "tests/support/scratch.h"

namespace d88test {

// `size` bytes, each telling its own place and the seed.
inline Bytes Filled(std::size_t size, int seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = PatternByte(static_cast<std::int64_t>(seed) * 100003 + static_cast<int>(i));
    }
    return bytes;
}

inline Record Sector(int c, int h, int r, Bytes data, int n = 1) {
    Record record;
    record.c = static_cast<std::uint8_t>(c);
    record.h = static_cast<std::uint8_t>(h);
    record.r = static_cast<std::uint8_t>(r);
    record.n = static_cast<std::uint8_t>(n);
    record.data = std::move(data);
    return record;
}

// `record` claiming `count` sector records for its track.
inline Record WithCount(Record record, int count) {
    record.sectorCount = static_cast<std::uint16_t>(count);
    return record;
}

// A reader with a file of its own open; the file lives as long as the fixture.
class OpenedReader {
  public:
    explicit OpenedReader(const Bytes& bytes) : file_(bytes) {
        EXPECT_TRUE(reader.Open(file_.path().c_str()));
    }
    std::string path() const { return file_.path(); }

    d88::D88Image reader;

  private:
    ScratchFile file_;
};

// A reader with the only image of `image` selected.
inline std::unique_ptr<OpenedReader> SelectedReader(const Image& image) {
    auto opened = std::make_unique<OpenedReader>(BuildImage(image));
    EXPECT_TRUE(opened->reader.SelectImage(0));
    return opened;
}

}  // namespace d88test
