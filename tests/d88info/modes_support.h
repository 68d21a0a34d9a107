// What the tests of d88info's --cuts, --extract and --map share: a scratch folder to run the
// built programs in, and disks with known damage.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/d88_builder.h"
#include "tests/support/damaged_disk.h"
#include "tests/support/listed_table.h"
#include "tests/support/scratch.h"

namespace d88test {

// A scratch folder in which the built d88info and d88cut run.
class ModesTest : public testing::Test {
  protected:
    static constexpr const char* kInput = "disks.d88";

    void WriteInput(const Bytes& file, const std::string& name = kInput) {
        ASSERT_TRUE(WriteFile((dir_ / name).string(), file));
    }

    // Runs d88info with `args` (after the program name) in the scratch folder; its notes each
    // on one line again (see UnwrappedNotes).
    ChildResult D88Info(const std::vector<std::string>& args) {
        ChildResult result = Run(D88INFO_EXE, args);
        result.out = UnwrappedNotes(result.out);
        return result;
    }
    ChildResult D88Cut(const std::vector<std::string>& args) { return Run(D88CUT_EXE, args); }

    ChildResult Run(const char* program, const std::vector<std::string>& args) {
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), args.begin(), args.end());
        ChildOptions options;
        options.workDir = dir_.path();
        options.environment = {"LANGUAGE=en"};  // the texts compared are the English ones
        ChildResult result = RunChild(program, argv, options);
        EXPECT_TRUE(result.started) << program;
        return result;
    }

    Bytes Output(const std::string& name) const { return ReadWholeFile(dir_ / name); }

    ScratchDir dir_;
};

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
