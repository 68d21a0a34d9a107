// Disk 1 of the formatted layout, and the damage that tests do to it.
#pragma once

#include <cstddef>
#include <functional>

#include "tests/support/d88_builder.h"

namespace d88test {

// Where the sectors of the formatted layout are: track index t holds C t / 2, H t % 2, R 1 to 26.
inline Record& SectorOf(Image& image, int track, int r) {
    return image.tracks.at(track).at(static_cast<std::size_t>(r - 1));
}

inline void RemoveSector(Image& image, int track, int r) {
    auto& records = image.tracks.at(track);
    records.erase(records.begin() + (r - 1));
}

inline void ShortenSector(Image& image, int track, int r, std::size_t length) {
    SectorOf(image, track, r).data.resize(length);
}

// Disk 1 with its files where d88cut cuts them, and nothing wrong.
inline Image CleanDisk1() {
    return FormattedDisk(kDisk1Signature, "D88CUT SAMPLE");
}

// Disk 1 with `damage` done to it.
inline Image With(const std::function<void(Image&)>& damage) {
    Image image = CleanDisk1();
    damage(image);
    return image;
}

}  // namespace d88test
