// What the tests of d88info's --cuts, --extract and --map share: a scratch folder to run the
// built programs in, and disks with known damage.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/d88_builder.h"
#include "tests/support/scratch.h"

namespace d88test {

// The text up to each line end as one line, without the line end.
inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    const std::string end = kConsoleLineEnd;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t stop = text.find(end, start);
        if (stop == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, stop - start));
        start = stop + end.size();
    }
    return lines;
}

// A scratch folder in which the built d88info and d88cut run.
class ModesTest : public testing::Test {
  protected:
    static constexpr const char* kInput = "disks.d88";

    void WriteInput(const Bytes& file, const std::string& name = kInput) {
        ASSERT_TRUE(WriteFile((dir_ / name).string(), file));
    }

    // Runs d88info with `args` (after the program name) in the scratch folder.
    ChildResult D88Info(const std::vector<std::string>& args) { return Run(D88INFO_EXE, args); }
    ChildResult D88Cut(const std::vector<std::string>& args) { return Run(D88CUT_EXE, args); }

    ChildResult Run(const char* program, const std::vector<std::string>& args) {
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), args.begin(), args.end());
        ChildOptions options;
        options.workDir = dir_.path();
        ChildResult result = RunChild(program, argv, options);
        EXPECT_TRUE(result.started) << program;
        return result;
    }

    Bytes Output(const std::string& name) const { return ReadWholeFile(dir_ / name); }

    ScratchDir dir_;
};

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

// Disk 1 with a short sector (100 bytes) and, after it, a missing one inside DATA (track 139
// sector 6 to track 141 sector 12): the run breaks off at the short one.
inline Image ShortAndMissingInData() {
    Image image = CleanDisk1();
    ShortenSector(image, 140, 3, 100);
    RemoveSector(image, 141, 5);
    return image;
}

// Disk 1 whose sector C 25 H 0 R 26 N 1, inside MUS03, was recorded with a data CRC error.
inline Image DataCrcErrorInMus03() {
    Image image = CleanDisk1();
    SectorOf(image, 50, 26).status = 0xB0;
    return image;
}

}  // namespace d88test
