// Writes the D88 files that the page's tests give the page, made by the D88 builder, into the
// folder named on the command line (made if need be):
//   sample.d88      the demo's sample disk 1: all thirteen files come out whole
//   no_driver.d88   disk 1 without track 142, where DRIVER starts: DRIVER is not written
//   short_data.d88  disk 1 whose track 140, sector R 3 holds 100 of its 256 bytes: DATA breaks
//                   off there; and MUS03's sector R 26 of track 50 was recorded with a data CRC
//                   error, which the plan notes
//   set.d88         the set as disk 3, disk 2, disk 1, with names in Shift_JIS: disk 1's plain,
//                   the others' with characters that only code page 932 has (NEC's circled
//                   numbers, IBM's small Roman numerals); d88cut stops at disk 3, and disk 1 is
//                   cut from a file of its own
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/d88_builder.h"

namespace {

using d88test::Image;

Image SampleDisk() {
    return d88test::FormattedDisk(d88test::kDisk1Signature, "D88CUT SAMPLE");
}

Image NoDriverDisk() {
    Image image = SampleDisk();
    image.tracks.erase(142);
    return image;
}

Image ShortDataDisk() {
    Image image = SampleDisk();
    image.tracks[140][2].data.resize(100);  // R 3
    image.tracks[50][25].status = 0xB0;     // R 26
    return image;
}

Image NamedDisk(Image image, const std::string& name) {
    image.name = name;
    return image;
}

std::vector<Image> DiskSet() {
    // "DISK ③ ⅲ", "ディスク ②" and "ディスク 1" in code page 932.
    const std::string disk3 = "DISK \x87\x42 \xFA\x42";
    const std::string disk2 = "\x83\x66\x83\x42\x83\x58\x83\x4E \x87\x41";
    const std::string disk1 = "\x83\x66\x83\x42\x83\x58\x83\x4E 1";
    return {NamedDisk(d88test::IdentificationOnlyDisk(d88test::kDisk3Signature), disk3),
            NamedDisk(d88test::IdentificationOnlyDisk(d88test::kDisk2Signature), disk2),
            d88test::FormattedDisk(d88test::kDisk1Signature, disk1)};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << (argc > 0 ? argv[0] : "make_page_test_disks") << " FOLDER\n";
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(argv[1], error);
    const std::string folder = std::string(argv[1]) + "/";
    const bool written = d88test::WriteFile(folder + "sample.d88", {SampleDisk()}) &&
                         d88test::WriteFile(folder + "no_driver.d88", {NoDriverDisk()}) &&
                         d88test::WriteFile(folder + "short_data.d88", {ShortDataDisk()}) &&
                         d88test::WriteFile(folder + "set.d88", DiskSet());
    if (!written) {
        std::cerr << "make_page_test_disks: cannot write the disks in " << argv[1] << '\n';
        return 1;
    }
    return 0;
}
