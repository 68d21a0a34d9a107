// What d88info makes of a file: whether it looks like a D88 file at all (from the structure of
// its first header, not from one byte), what a packed file is and how to unpack it, the names of
// the media types; record headers that look damaged, named as such; regular tracks in one line
// of --tracks; and the offset inside the first sector in the --cuts text. The built programs, run
// on files made in code.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>
#include <functional>
#include <ostream>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "tests/d88info/modes_support.h"
#include "tests/support/case_name.h"

namespace {

using d88test::Bytes;
using d88test::Image;
using d88test::Line;
using d88test::ListedTable;
using d88test::ModesTest;
using d88test::Record;
using d88test::SectorOf;
using d88test::With;
using Json = nlohmann::json;
using namespace std::string_view_literals;

constexpr std::size_t kHeaderSize = 688;
constexpr std::size_t kTrackBytes = 26 * (16 + 256);

bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

void Put(Bytes& bytes, std::size_t at, std::string_view text) {
    std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

void PutLe(Bytes& bytes, std::size_t at, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// `size` bytes that look like packed data, with `magic` at `at`.
Bytes Starting(std::string_view magic, std::size_t at = 0, std::size_t size = 4000) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = d88test::PatternByte(static_cast<std::int64_t>(i) + 12345);
    }
    Put(bytes, at, magic);
    return bytes;
}

// The start of a 64-bit ELF program: its header, four program headers, the name of the
// interpreter, and code.
Bytes ElfProgram() {
    Bytes elf = Starting(
        "\x7F"
        "ELF\x02\x01\x01",
        0, 16384);
    std::fill(elf.begin() + 7, elf.begin() + 0x300, std::uint8_t{0});
    PutLe(elf, 0x10, 3, 2);       // a shared object (a position-independent program)
    PutLe(elf, 0x12, 0x3E, 2);    // x86-64
    PutLe(elf, 0x14, 1, 4);       // version
    PutLe(elf, 0x18, 0x1040, 8);  // entry point
    PutLe(elf, 0x20, 64, 8);      // program headers
    PutLe(elf, 0x28, 14000, 8);   // section headers
    PutLe(elf, 0x34, 64, 2);
    PutLe(elf, 0x36, 56, 2);
    PutLe(elf, 0x38, 4, 2);
    PutLe(elf, 0x3A, 64, 2);
    PutLe(elf, 0x3C, 30, 2);
    PutLe(elf, 0x3E, 29, 2);
    const std::array<std::array<std::uint64_t, 4>, 4> headers = {
        {{6, 4, 64, 224}, {3, 4, 0x120, 28}, {1, 5, 0, 0x2000}, {2, 6, 0x2DE0, 0x1F0}}};
    for (std::size_t i = 0; i < headers.size(); ++i) {
        const std::size_t at = 64 + 56 * i;
        PutLe(elf, at, headers[i][0], 4);       // type
        PutLe(elf, at + 4, headers[i][1], 4);   // flags
        PutLe(elf, at + 8, headers[i][2], 8);   // offset
        PutLe(elf, at + 16, headers[i][2], 8);  // address
        PutLe(elf, at + 24, headers[i][2], 8);
        PutLe(elf, at + 32, headers[i][3], 8);  // size in the file
        PutLe(elf, at + 40, headers[i][3], 8);  // size in memory
        PutLe(elf, at + 48, 8, 8);              // alignment
    }
    Put(elf, 0x120, "/lib64/ld-linux-x86-64.so.2");
    return elf;
}

// The start of a Windows program: its MS-DOS header and stub, and the PE header after them.
Bytes PeProgram() {
    Bytes pe(8192, 0);
    Put(pe, 0, "MZ");
    PutLe(pe, 0x02, 0x90, 2);
    PutLe(pe, 0x04, 3, 2);
    PutLe(pe, 0x08, 4, 2);
    PutLe(pe, 0x0C, 0xFFFF, 2);
    PutLe(pe, 0x10, 0xB8, 2);
    PutLe(pe, 0x18, 0x40, 2);
    PutLe(pe, 0x3C, 0x80, 4);  // where the PE header starts
    Put(pe, 0x40,
        "\x0E\x1F\xBA\x0E\x00\xB4\x09\xCD\x21\xB8\x01\x4C\xCD\x21"
        "This program cannot be run in DOS mode.\r\r\n$"sv);
    Put(pe, 0x80, "PE\0\0"sv);
    PutLe(pe, 0x84, 0x8664, 2);  // x86-64
    PutLe(pe, 0x86, 12, 2);      // sections
    PutLe(pe, 0x94, 0xF0, 2);    // optional header's size
    PutLe(pe, 0x96, 0x22, 2);
    PutLe(pe, 0x98, 0x20B, 2);  // PE32+
    Put(pe, 0x188, ".text\0\0\0"sv);
    PutLe(pe, 0x190, 0x1A2B0, 4);
    PutLe(pe, 0x194, 0x1000, 4);
    return pe;
}

std::uint32_t Crc32(const Bytes& bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// `data` as a gzip file whose deflate stream stores it in blocks as it is, which any gunzip
// unpacks.
Bytes Gzipped(const Bytes& data) {
    Bytes gz = {0x1F, 0x8B, 0x08, 0x00, 0, 0, 0, 0, 0x00, 0x03};
    constexpr std::size_t kBlock = 0xFFFF;
    std::size_t at = 0;
    do {
        const std::size_t length = std::min(kBlock, data.size() - at);
        gz.push_back(at + length == data.size() ? 1 : 0);  // the last block, or not; stored
        const std::size_t header = gz.size();
        gz.resize(header + 4);
        PutLe(gz, header, length, 2);
        PutLe(gz, header + 2, ~length & 0xFFFF, 2);
        gz.insert(gz.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                  data.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    } while (at < data.size());
    const std::size_t trailer = gz.size();
    gz.resize(trailer + 8);
    PutLe(gz, trailer, Crc32(data), 4);
    PutLe(gz, trailer + 4, data.size(), 4);
    return gz;
}

// The local header of a zip archive's first file, and the start of its packed data.
Bytes ZipArchive() {
    Bytes zip = Starting("PK\x03\x04"sv);
    PutLe(zip, 4, 20, 2);     // version
    PutLe(zip, 6, 0, 2);      // flags
    PutLe(zip, 8, 8, 2);      // deflated
    PutLe(zip, 18, 3000, 4);  // packed size
    PutLe(zip, 22, 1089776, 4);
    PutLe(zip, 26, 8, 2);  // the name's length
    PutLe(zip, 28, 0, 2);
    Put(zip, 30, "DISK.D88");
    return zip;
}

Bytes SampleDisk() {
    return d88test::BuildImage(d88test::CleanDisk1());
}

// The sample disk, changed by `change`, cut off after `size` bytes.
Bytes CutOffAt(
    std::size_t size, const std::function<void(Image&)>& change = [](Image&) {}) {
    Bytes bytes = d88test::BuildImage(With(change));
    bytes.resize(size);
    return bytes;
}

// The sample disk as older tools wrote it, with a header of 672 bytes: a track table of 160
// entries, the first track's records where a longer one has its last four.
Bytes ShortHeaderDisk() {
    const Bytes disk = SampleDisk();
    constexpr std::size_t kShortHeader = 672;
    Bytes bytes(disk.begin(), disk.begin() + kShortHeader);
    bytes.insert(bytes.end(), disk.begin() + kHeaderSize, disk.end());
    const auto offset = [&bytes](std::size_t at) {
        return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                          bytes[at + 3] << 24);
    };
    PutLe(bytes, 0x1C, bytes.size(), 4);
    for (std::size_t at = 0x20; at < kShortHeader; at += 4) {
        if (offset(at) != 0) {
            PutLe(bytes, at, offset(at) - 16, 4);
        }
    }
    return bytes;
}

Bytes Disk(const std::function<void(Image&)>& change) {
    return d88test::BuildImage(With(change));
}

// ---- Verdicts: the lines that start the listing, and what the JSON document says

struct VerdictCase {
    const char* what;
    Bytes file;
    std::string name;
    // The lines before the file's line, after the name and ": " (none: the file looks like a
    // D88 file); the first one says why it does not, the second, for a packed file, how to
    // unpack it.
    std::vector<std::string> verdict;
    std::string archive;  // what packed it, as the JSON document names it
    std::string note;     // a note the listing holds, if any

    friend std::ostream& operator<<(std::ostream& os, const VerdictCase& c) { return os << c.what; }
};

class VerdictTest : public ModesTest, public testing::WithParamInterface<VerdictCase> {};

const char* const kNotD88 = "does not look like a D88 file: ";

TEST_P(VerdictTest, IsTheFirstLineAndTheDocumentsToo) {
    const VerdictCase& c = GetParam();
    WriteInput(c.file, c.name);
    const auto result = D88Info({"--", c.name});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    const std::vector<std::string> lines = d88test::SplitLines(result.out);
    ASSERT_GT(lines.size(), c.verdict.size());
    for (std::size_t i = 0; i < c.verdict.size(); ++i) {
        EXPECT_EQ(lines[i], (i == 0 ? c.name + ": " : "") + c.verdict[i]);
    }
    EXPECT_EQ(lines[c.verdict.size()].rfind(
                  c.name + ": " + std::to_string(c.file.size()) + " bytes, ", 0),
              0u)
        << result.out;
    if (!c.note.empty()) {
        EXPECT_TRUE(Holds(result.out, Line("note: " + c.note))) << result.out;
    }

    const auto json = D88Info({"--json", "--", c.name});
    const Json document = Json::parse(json.out, nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << json.out;
    EXPECT_EQ(document["looks_like_d88"], c.verdict.empty());
    if (c.verdict.empty()) {
        EXPECT_EQ(document["not_d88_reason"], nullptr);
    } else {
        std::string reason = c.verdict[0].substr(std::string(kNotD88).size());
        if (c.verdict.size() > 1) {
            reason.pop_back();  // the colon before the command
        }
        EXPECT_EQ(document["not_d88_reason"], reason);
    }
    EXPECT_EQ(document["archive"], c.archive.empty() ? Json(nullptr) : Json(c.archive));
    EXPECT_EQ(document["unpack_command"],
              c.verdict.size() > 1 ? Json(c.verdict[1].substr(2)) : Json(nullptr));
}

// A file that is no D88 file, for `reason`.
VerdictCase NotD88(const char* what, Bytes file, const std::string& name,
                   const std::string& reason) {
    return {what, std::move(file), name, {kNotD88 + reason}, "", ""};
}

// A packed file: `shown` as the line names it, `kind` as the document does.
VerdictCase PackedFile(const char* what, Bytes file, const std::string& name,
                       const std::string& shown, const std::string& command,
                       const std::string& kind) {
    return {what, std::move(file),
            name, {kNotD88 + ("it is " + shown + ", to be unpacked first:"), "  " + command},
            kind, ""};
}

// A D88 file, and a note the listing holds, if any.
VerdictCase D88File(const char* what, Bytes file, const std::string& note = "") {
    return {what, std::move(file), "disks.d88", {}, "", note};
}

// The command that unpacks "my disks.d88", its names quoted for the shell (on Windows, for cmd).
#ifdef _WIN32
const char* const kUnpackMyDisks = "gunzip -c \"my disks.d88\" > \"my disks.d88.d88\"";
#else
const char* const kUnpackMyDisks = "gunzip -c 'my disks.d88' > 'my disks.d88.d88'";
#endif

INSTANTIATE_TEST_SUITE_P(
    Files, VerdictTest,
    testing::Values(
        // What is no D88 file, by its structure.
        NotD88("all zeros", Bytes(65536, 0), "disks.d88",
               "its first header is all zero bytes: no disk size and no track"),
        NotD88("zeros shorter than a header", Bytes(100, 0), "disks.d88",
               "it is shorter than one image header (688 bytes)"),
        NotD88("a D88 file cut off before its track table gives a track", CutOffAt(0x22),
               "disks.d88", "it is shorter than one image header (688 bytes)"),
        NotD88("an ELF program", ElfProgram(), "program",
               "the disk size in its first header is 0; its track table points into the header "
               "and past the end of the file; the first record header that its track table "
               "leads to, at offset 8192, cannot be one (N 186, a data length of 27218 and density "
               "byte 0xBD)"),
        NotD88("a Windows program", PeProgram(), "program.exe",
               "the disk size in its first header is 0; its track table points before the "
               "image, into the header and past the end of the file; the first record header "
               "that its track table leads to, at offset 4096, cannot be one (a sector count of "
               "0)"),
        NotD88("a text file", Bytes(2000, 'x'), "notes.txt",
               "the disk size in its first header, 2021161080 bytes, is more than any floppy "
               "disk holds; its track table points past the end of the file"),
        // Packed files, named with the command that unpacks them.
        PackedFile("gzip", Gzipped(SampleDisk()), "disks.d88.gz", "a gzip file",
                   "gunzip -c disks.d88.gz > disks.d88", "gzip"),
        PackedFile("gzip without its ending and with a blank in its name", Gzipped(SampleDisk()),
                   "my disks.d88", "a gzip file", kUnpackMyDisks, "gzip"),
        PackedFile("gzip shorter than a header", Gzipped(Bytes(10, 0xE5)), "-x.gz", "a gzip file",
                   "gunzip -c ./-x.gz > ./-x.gz.d88", "gzip"),
        PackedFile("zip", ZipArchive(), "disks.zip", "a zip archive", "unzip disks.zip", "zip"),
        PackedFile("bzip2", Starting("BZh91AY&SY"), "disks.d88.bz2", "a bzip2 file",
                   "bunzip2 -c disks.d88.bz2 > disks.d88", "bzip2"),
        PackedFile("xz",
                   Starting("\xFD"
                            "7zXZ\0"sv),
                   "disks.d88.XZ", "an xz file", "unxz -c disks.d88.XZ > disks.d88", "xz"),
        PackedFile("Zstandard", Starting("\x28\xB5\x2F\xFD"), "disks.zst", "a Zstandard file",
                   "unzstd -c disks.zst > disks.zst.d88", "zstd"),
        PackedFile("7z", Starting("7z\xBC\xAF\x27\x1C"), "disks.7z", "a 7z archive",
                   "7z x disks.7z", "7z"),
        PackedFile("RAR", Starting("Rar!\x1A\x07\x01\x00"sv), "disks.rar", "a RAR archive",
                   "unrar x disks.rar", "rar"),
        PackedFile("LZH", Starting("-lh5-", 2), "disks.lzh", "an LZH archive", "lha x disks.lzh",
                   "lzh"),
        PackedFile("tar", Starting("ustar\0"sv, 257), "disks.tar", "a tar archive",
                   "tar -xf disks.tar", "tar"),
        // D88 files, odd or damaged.
        D88File("a real disk with an odd media byte",
                Disk([](Image& disk) { disk.mediaType = 0x77; })),
        D88File("a real disk named as bzip2 data begins",
                Disk([](Image& disk) { disk.name = "BZh91AY&SY"; })),
        D88File("a real disk cut off inside a track",
                CutOffAt(kHeaderSize + 3 * kTrackBytes + 1000),
                "image 0: the file ends 1066872 bytes before the end that the disk size gives: "
                "150 of its 154 tracks are cut off"),
        D88File("a real disk cut off after its header, its unused tracks at its end",
                CutOffAt(kHeaderSize,
                         [](Image& disk) {
                             for (int track = 154; track < 164; ++track) {
                                 disk.trackOffsets[track] = 1089776;
                             }
                         })),
        D88File("a real disk cut off inside its header", CutOffAt(500),
                "file: the file ends after 500 bytes, inside the first image header (688 bytes), "
                "which gives a disk size of 1089776 bytes: a D88 file cut off"),
        D88File("a disk whose first record header is damaged", Disk([](Image& disk) {
                    Record& first = SectorOf(disk, 0, 1);
                    first.n = 0xFF;
                    first.sectorCount = 0;
                })),
        D88File("a disk whose disk size is 0", Disk([](Image& disk) { disk.diskSize = 0; })),
        // Where the first record header ends exactly at the end of the file, it is whole and
        // tells; one byte less, and there is none to go by.
        D88File("a disk whose disk size is 0, cut off after its first record header",
                CutOffAt(kHeaderSize + 16, [](Image& disk) { disk.diskSize = 0; })),
        NotD88("a disk whose disk size is 0, cut off inside its first record header",
               CutOffAt(kHeaderSize + 15, [](Image& disk) { disk.diskSize = 0; }), "disks.d88",
               "the disk size in its first header is 0; its track table points past the end of "
               "the file"),
        D88File("a disk with a 672-byte header", ShortHeaderDisk()),
        D88File("a blank disk", d88test::BuildImage(Image{}))),
    d88test::CaseName<VerdictCase>);

TEST_F(ModesTest, ARealDiskWithAnOddMediaByteIsCutAndNamedAsTheManualNamesThem) {
    const struct {
        std::uint8_t value;
        const char* name;
        const char* cell;
    } media[] = {{0x00, "2D", "0x00 2D"},   {0x10, "2DD", "0x10 2DD"},
                 {0x20, "2HD", "0x20 2HD"}, {0x30, "1D", "0x30 1D"},
                 {0x40, "1DD", "0x40 1DD"}, {0x77, "unknown", "0x77 unknown"}};
    for (const auto& [value, name, cell] : media) {
        SCOPED_TRACE(name);
        WriteInput(Disk([value = value](Image& disk) { disk.mediaType = value; }));
        const auto listing = D88Info({kInput});
        EXPECT_FALSE(Holds(listing.out, "does not look like")) << listing.out;
        EXPECT_EQ(ListedTable(listing.out, "IMAGE").Cell("0", "MEDIA"), cell);
        const Json json = Json::parse(D88Info({"--json", kInput}).out);
        EXPECT_EQ(json["images"][0]["media_type"], value);
        EXPECT_EQ(json["images"][0]["media"], name);
        const auto cut = D88Cut({kInput});
        EXPECT_EQ(cut.exitStatus, 0) << cut.err;
        EXPECT_EQ(Output("MUS10"), d88test::FlatSlice(51, 23, 201, 1113));
    }
}

#ifndef _WIN32  // a POSIX shell, and gunzip
TEST_F(ModesTest, TheUnpackCommandUnpacksTheFileAndNothingElse) {
    const std::string name = "it's a disk; touch PWNED.d88.gz";
    WriteInput(Gzipped(SampleDisk()), name);
    const std::vector<std::string> lines = d88test::SplitLines(D88Info({name}).out);
    ASSERT_GE(lines.size(), 2u);
    ASSERT_EQ(lines[1].rfind("  gunzip -c ", 0), 0u) << lines[1];
    d88test::ChildOptions options;
    options.workDir = dir_.path();
    const auto shell = d88test::RunChild("/bin/sh", {"sh", "-c", lines[1]}, options);
    EXPECT_EQ(shell.exitStatus, 0) << shell.err;
    EXPECT_EQ(Output("it's a disk; touch PWNED.d88"), SampleDisk());
    EXPECT_FALSE(std::filesystem::exists(dir_ / "PWNED.d88"));
    EXPECT_FALSE(Holds(D88Info({"it's a disk; touch PWNED.d88"}).out, "does not look like"));
}
#endif

// ---- Record headers that look damaged

struct DamagedHeaderCase {
    const char* what;
    std::function<void(Image&)> damage;
    int track;
    std::string note;    // after "note: image 0: track T: "; a regular expression
    int damagedRecords;  // records of the track's walk that look damaged
    int place;           // the first of them, in the walk

    friend std::ostream& operator<<(std::ostream& os, const DamagedHeaderCase& c) {
        return os << c.what;
    }
};

class DamagedHeaderTest : public ModesTest,
                          public testing::WithParamInterface<DamagedHeaderCase> {};

// A sector record whose every field is 0xFF, over the 256 bytes of a sector.
void EraseHeader(Record& record) {
    record.c = record.h = record.r = record.n = 0xFF;
    record.sectorCount = 0xFFFF;
    record.density = record.deleted = record.status = 0xFF;
    record.dataLength = 0xFFFF;
}

// `text` with the characters that a regular expression reads as its own escaped.
std::string Literal(const std::string& text) {
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

TEST_P(DamagedHeaderTest, IsNamedAsSuchAndNotReadOutAsAStatus) {
    const DamagedHeaderCase& c = GetParam();
    WriteInput(Disk(c.damage));
    const std::string where = "image 0: track " + std::to_string(c.track) + ": ";
    const std::regex note("note: " + Literal(where) + c.note);
    for (const std::vector<std::string>& options :
         std::vector<std::vector<std::string>>{{}, {"--tracks"}}) {
        SCOPED_TRACE(testing::PrintToString(options));
        std::vector<std::string> args = options;
        args.push_back(kInput);
        const auto result = D88Info(args);
        EXPECT_EQ(result.exitStatus, 0);
        int notes = 0;
        for (const std::string& line : d88test::SplitLines(result.out)) {
            notes += std::regex_match(line, note) ? 1 : 0;
            EXPECT_FALSE(Holds(line, "was recorded with status 0xFF")) << line;
        }
        EXPECT_EQ(notes, 1) << result.out;
    }

    // --tracks marks the record; the document says which records look damaged, and the note.
    const std::string ids = ListedTable(D88Info({"--tracks", kInput}).out, "TRACK")
                                .Cell(std::to_string(c.track), "SECTOR IDS");
    EXPECT_TRUE(Holds(ids, " [looks damaged]")) << ids;
    const Json json = Json::parse(D88Info({"--tracks", "--json", kInput}).out);
    const Json& track = json["images"][0]["tracks"][c.track];
    ASSERT_EQ(track["track"], c.track);
    std::vector<int> damaged;
    for (std::size_t i = 0; i < track["records"].size(); ++i) {
        if (track["records"][i]["looks_damaged"] == true) {
            damaged.push_back(static_cast<int>(i));
        }
    }
    ASSERT_EQ(damaged.size(), static_cast<std::size_t>(c.damagedRecords));
    EXPECT_EQ(damaged[0], c.place);
    int jsonNotes = 0;
    for (const Json& text : track["notes"]) {
        jsonNotes += std::regex_match("note: " + where + text.get<std::string>(), note) ? 1 : 0;
    }
    EXPECT_EQ(jsonNotes, 1) << track["notes"].dump();
}

INSTANTIATE_TEST_SUITE_P(
    Headers, DamagedHeaderTest,
    testing::Values(
        DamagedHeaderCase{
            "all 0xFF", [](Image& disk) { EraseHeader(SectorOf(disk, 40, 6)); }, 40,
            Literal("the record after C 20 H 0 R 5 N 1 looks damaged (all 0xFF: N 255 is above 7 "
                    "and its data length of 65535 runs over tracks 41 to 49); the ") +
                "[0-9]+" +
                Literal(" records that the walk reads after it, from where that length leads, "
                        "are not noted"),
            1, 5},
        DamagedHeaderCase{"N above 7, with a status byte of 0xFF",
                          [](Image& disk) {
                              SectorOf(disk, 40, 6).n = 8;
                              SectorOf(disk, 40, 6).status = 0xFF;
                          },
                          40,
                          Literal("the record after C 20 H 0 R 5 N 1 looks damaged (C 20 H 0 R 6 "
                                  "N 8: N 8 is above 7)"),
                          1, 5},
        DamagedHeaderCase{"N above 7 in the first record and another",
                          [](Image& disk) {
                              SectorOf(disk, 40, 1).n = 200;
                              SectorOf(disk, 40, 9).n = 9;
                          },
                          40,
                          Literal("the first record looks damaged (C 20 H 0 R 1 N 200: N 200 is "
                                  "above 7); 1 more record after it looks damaged too"),
                          2, 0},
        DamagedHeaderCase{
            "data length over the next track",
            [](Image& disk) { SectorOf(disk, 10, 26).dataLength = 3000; }, 10,
            Literal("the record after C 5 H 0 R 25 N 1 looks damaged (C 5 H 0 R 26 N 1: its data "
                    "length of 3000 runs over track 11)"),
            1, 25},
        DamagedHeaderCase{
            "data length past the image",
            [](Image& disk) { SectorOf(disk, 153, 26).dataLength = 32767; }, 153,
            Literal("the record after C 76 H 1 R 25 N 1 looks damaged (C 76 H 1 R 26 N 1: its "
                    "data length of 32767 runs past the end of the image)"),
            1, 25},
        DamagedHeaderCase{
            "sector count of 0 in the middle of the walk",
            [](Image& disk) { SectorOf(disk, 40, 6).sectorCount = 0; }, 40,
            Literal("the record after C 20 H 0 R 5 N 1 looks damaged (C 20 H 0 R 6 N 1: its "
                    "sector count is 0 where the first record's is 26, which ends a sector "
                    "search)"),
            1, 5}),
    d88test::CaseName<DamagedHeaderCase>);

TEST_F(ModesTest, RealErrorStatusesAreStillNotedBesideADamagedHeader) {
    WriteInput(Disk([](Image& disk) {
        SectorOf(disk, 40, 3).status = 0xB0;  // before the damaged header: noted
        EraseHeader(SectorOf(disk, 40, 6));
        SectorOf(disk, 41, 2).status = 0xB0;  // the walk of track 41 is its own: noted
    }));
    const auto result = D88Info({kInput});
    const std::string recorded = " was recorded with status 0xB0 (data CRC error)";
    EXPECT_TRUE(
        Holds(result.out, Line("note: image 0: track 40: sector C 20 H 0 R 3 N 1" + recorded)))
        << result.out;
    EXPECT_TRUE(
        Holds(result.out, Line("note: image 0: track 41: sector C 20 H 1 R 2 N 1" + recorded)))
        << result.out;
    // Of the track's walk, only the damaged header and those after it go unread as statuses.
    int statusNotes = 0;
    for (const std::string& line : d88test::SplitLines(result.out)) {
        statusNotes += Holds(line, " was recorded with status ") ? 1 : 0;
    }
    EXPECT_EQ(statusNotes, 2) << result.out;
    EXPECT_TRUE(Holds(result.out, "looks damaged (all 0xFF")) << result.out;
}

TEST_F(ModesTest, ATrackThatAStrayWalkComesToIsWalkedOnItsOwn) {
    // The damaged length of track 40's 6th record ends where track 42 starts: the walk of track
    // 40 reads on through track 42's records, and says nothing of them.
    WriteInput(Disk([](Image& disk) {
        SectorOf(disk, 40, 6).dataLength = 2 * kTrackBytes - 5 * 272 - 16;
        SectorOf(disk, 42, 2).status = 0xB0;
    }));
    const auto result = D88Info({"--tracks", kInput});
    EXPECT_TRUE(Holds(result.out,
                      Line("note: image 0: track 40: the record after C 20 H 0 R 5 N 1 looks "
                           "damaged (C 20 H 0 R 6 N 1: its data length of 12768 runs over track "
                           "41); the 20 records that the walk reads after it, from where that "
                           "length leads, are not noted")))
        << result.out;
    EXPECT_TRUE(Holds(result.out, Line("note: image 0: track 42: sector C 21 H 0 R 2 N 1 was "
                                       "recorded with status 0xB0 (data CRC error)")))
        << result.out;
    EXPECT_EQ(ListedTable(result.out, "TRACK").Cell("42", "SECTORS"), "26");
}

TEST_F(ModesTest, ALengthThatEndsWhereTheNextTrackStartsLooksNoDamage) {
    // Track 10's 25th record claims its own data and the 26th record: the walk reads on into
    // track 11, which a wrong length may do, but nothing runs over the start of a track.
    WriteInput(Disk([](Image& disk) { SectorOf(disk, 10, 25).dataLength = 256 + 272; }));
    const auto result = D88Info({"--tracks", kInput});
    EXPECT_FALSE(Holds(result.out, "looks damaged (")) << result.out;
    const std::string ids = ListedTable(result.out, "TRACK").Cell("10", "SECTOR IDS");
    EXPECT_TRUE(Holds(ids, "C 5 H 0 R 25 N 1 [528 bytes]  C 5 H 1 R 1 N 1")) << ids;
}

// ---- --tracks: a regular track in one short line, every other one record by record

class TracksTest : public ModesTest {
  protected:
    ListedTable Tracks(const Bytes& file) {
        WriteInput(file);
        const auto result = D88Info({"--tracks", kInput});
        EXPECT_EQ(result.exitStatus, 0);
        tracksText_ = result.out;
        return ListedTable(result.out, "TRACK");
    }

    std::string tracksText_;
};

// "C 20 H 0 R 1-26 N 1, 256 bytes", as a regular track of the sample disk is listed.
std::string RegularLine(int track) {
    return "C " + std::to_string(track / 2) + " H " + std::to_string(track % 2) +
           " R 1-26 N 1, 256 bytes";
}

TEST_F(TracksTest, RegularTracksAreOneShortLineAndTheDocumentHoldsEveryRecord) {
    const ListedTable table = Tracks(SampleDisk());
    ASSERT_EQ(table.Rows().size(), 154u);
    for (int track = 0; track < 154; ++track) {
        SCOPED_TRACE(track);
        EXPECT_EQ(table.Row(std::to_string(track)),
                  (std::vector<std::string>{std::to_string(track),
                                            std::to_string(kHeaderSize + track * kTrackBytes), "26",
                                            "double", RegularLine(track)}));
    }
    const std::vector<std::string> lines = d88test::SplitLines(tracksText_);
    const auto title = std::find(lines.begin(), lines.end(),
                                 "TRACK  OFFSET IN IMAGE  SECTORS  DENSITY  SECTOR IDS");
    ASSERT_NE(title, lines.end());
    for (auto line = title; line != lines.end(); ++line) {
        EXPECT_LE(line->size(), 80u) << *line;
    }

    const Json json = Json::parse(D88Info({"--tracks", "--json", kInput}).out);
    for (const Json& track : json["images"][0]["tracks"]) {
        ASSERT_EQ(track["records"].size(), 26u);
        EXPECT_EQ(track["records"][25]["r"], 26);
    }
}

TEST_F(TracksTest, OtherNumberingsAndSizesAreRegularToo) {
    Image image = d88test::IdentificationOnlyDisk(d88test::kDisk1Signature);
    for (int r = 0; r < 16; ++r) {
        Record record;
        record.c = 3;
        record.r = static_cast<std::uint8_t>(r);
        record.n = 2;
        record.data = Bytes(512, 0x5A);
        image.tracks[6].push_back(record);
    }
    const ListedTable table = Tracks(d88test::BuildImage(image));
    EXPECT_EQ(table.Cell("1", "SECTOR IDS"), "C 0 H 1 R 1 N 1, 256 bytes");
    EXPECT_EQ(table.Cell("6", "SECTOR IDS"), "C 3 H 0 R 0-15 N 2, 512 bytes");
}

struct IrregularCase {
    const char* what;
    std::function<void(Image&)> change;
    std::size_t records;  // in track 40's row
    std::string mark;     // one record's mark, if any

    friend std::ostream& operator<<(std::ostream& os, const IrregularCase& c) {
        return os << c.what;
    }
};

class IrregularTrackTest : public TracksTest, public testing::WithParamInterface<IrregularCase> {};

TEST_P(IrregularTrackTest, IsListedRecordByRecord) {
    const IrregularCase& c = GetParam();
    const ListedTable table = Tracks(Disk(c.change));
    const std::string ids = table.Cell("40", "SECTOR IDS");
    // The IDs, two blanks apart, each perhaps with its marks in brackets.
    const std::regex id(R"(C [0-9]+ H [0-9]+ R [0-9]+ N [0-9]+( \[[^\]]+\])?)");
    std::vector<std::string> listed;
    for (std::size_t at = 0; at <= ids.size();) {
        const std::size_t gap = std::min(ids.find("  ", at), ids.size());
        listed.push_back(ids.substr(at, gap - at));
        at = gap + 2;
    }
    ASSERT_EQ(listed.size(), c.records) << ids;
    int marked = 0;
    for (const std::string& one : listed) {
        EXPECT_TRUE(std::regex_match(one, id)) << one;
        marked += Holds(one, " [") ? 1 : 0;
    }
    EXPECT_EQ(marked, c.mark.empty() ? 0 : 1) << ids;
    if (!c.mark.empty()) {
        EXPECT_TRUE(Holds(ids, " [" + c.mark + "]")) << ids;
    }
    EXPECT_EQ(table.Cell("39", "SECTOR IDS"), RegularLine(39));
    EXPECT_EQ(table.Cell("41", "SECTOR IDS"), RegularLine(41));
}

INSTANTIATE_TEST_SUITE_P(
    Tracks, IrregularTrackTest,
    testing::Values(
        IrregularCase{"a sector missing",
                      [](Image& disk) {
                          d88test::RemoveSector(disk, 40, 7);
                          for (Record& record : disk.tracks.at(40)) {
                              record.sectorCount = 25;
                          }
                      },
                      25, ""},
        IrregularCase{
            "two sectors swapped",
            [](Image& disk) { std::swap(SectorOf(disk, 40, 3).r, SectorOf(disk, 40, 4).r); }, 26,
            ""},
        IrregularCase{"a sector of another cylinder",
                      [](Image& disk) { SectorOf(disk, 40, 9).c = 21; }, 26, ""},
        IrregularCase{"a sector of another head", [](Image& disk) { SectorOf(disk, 40, 9).h = 1; },
                      26, ""},
        IrregularCase{"a sector of another size code",
                      [](Image& disk) { SectorOf(disk, 40, 9).n = 2; }, 26, "256 bytes"},
        IrregularCase{"a short sector",
                      [](Image& disk) { d88test::ShortenSector(disk, 40, 9, 100); }, 26,
                      "100 bytes"},
        IrregularCase{"deleted data", [](Image& disk) { SectorOf(disk, 40, 9).deleted = 0x10; }, 26,
                      "deleted data"},
        IrregularCase{"another density", [](Image& disk) { SectorOf(disk, 40, 9).density = 0x40; },
                      26, "single"},
        IrregularCase{"an error status", [](Image& disk) { SectorOf(disk, 40, 9).status = 0xB0; },
                      26, "status 0xB0 (data CRC error)"},
        IrregularCase{"a sector count the records disagree on",
                      [](Image& disk) { SectorOf(disk, 40, 9).sectorCount = 27; }, 26, ""},
        IrregularCase{"a header that looks damaged",
                      [](Image& disk) { SectorOf(disk, 40, 9).n = 9; }, 26, "looks damaged"}),
    d88test::CaseName<IrregularCase>);

TEST_F(TracksTest, ATrackThatTheFileCutsOffIsNotRegular) {
    // The file ends inside the data of track 2's last sector, after its whole header.
    const ListedTable table = Tracks(CutOffAt(kHeaderSize + 3 * kTrackBytes - 100));
    EXPECT_EQ(table.Cell("1", "SECTOR IDS"), RegularLine(1));
    const std::string ids = table.Cell("2", "SECTOR IDS");
    EXPECT_EQ(ids.rfind("C 1 H 0 R 1 N 1  C 1 H 0 R 2 N 1  ", 0), 0u) << ids;
}

// ---- --cuts: where in its first sector each file starts

TEST_F(ModesTest, CutsTextShowsTheOffsetInsideTheFirstSector) {
    WriteInput(SampleDisk());
    const ListedTable table(D88Info({"--cuts", kInput}).out, "FILE");
    EXPECT_EQ(table.Titles(), (std::vector<std::string>{"FILE", "LENGTH", "FIRST SECTOR", "SKIP",
                                                        "SECTORS", "D88CUT GETS"}));
    EXPECT_EQ(table.Row("DATA"),
              (std::vector<std::string>{"DATA", "14686", "track 139, sector C 69 H 1 R 6 N 1",
                                        "169", "59", "whole"}));
    const Json plan = Json::parse(D88Info({"--cuts", "--json", kInput}).out);
    ASSERT_EQ(plan["files"].size(), 13u);
    for (const Json& file : plan["files"]) {
        EXPECT_EQ(table.Cell(file["name"], "SKIP"), file["skip"].dump()) << file["name"];
    }
}

}  // namespace
