#include "tool/d88info/verdict.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "d88/d88_format.h"
#include "d88/record_fields.h"
#include "tool/common/text.h"
#include "tool/common/translate.h"

namespace d88info {
namespace {

using namespace std::string_view_literals;

constexpr std::int64_t kHeaderSize = d88::kImageHeaderBytes;
// No floppy disk image comes near this size: the largest formats hold under 3 MiB.
constexpr std::int64_t kLargestDiskImage = std::int64_t{4} * 1024 * 1024;

// ---- Packed files, told by the bytes they start with

struct Packing {
    const char* kind;        // the packer's name, for scripts: "gzip"
    const char* shown;       // "a gzip file"
    std::size_t at;          // where its magic bytes lie in the file
    std::string_view magic;  // '?' stands for any byte
    const char* command;     // what unpacks it
    // The ending of the name of a file that holds one packed file, which the unpacked file's name
    // leaves off; null for an archive, whose files are unpacked under their own names.
    const char* suffix;
};

constexpr Packing kPackings[] = {
    {"gzip", common::TrMark("a gzip file"), 0, "\x1F\x8B"sv, "gunzip -c", ".gz"},
    {"bzip2", common::TrMark("a bzip2 file"), 0, "BZh"sv, "bunzip2 -c", ".bz2"},
    {"xz", common::TrMark("an xz file"), 0,
     "\xFD"
     "7zXZ\0"sv,
     "unxz -c", ".xz"},
    {"zstd", common::TrMark("a Zstandard file"), 0, "\x28\xB5\x2F\xFD"sv, "unzstd -c", ".zst"},
    {"zip", common::TrMark("a zip archive"), 0, "PK\x03\x04"sv, "unzip", nullptr},
    {"zip", common::TrMark("a zip archive"), 0, "PK\x05\x06"sv, "unzip",
     nullptr},  // one that holds no file
    {"7z", common::TrMark("a 7z archive"), 0, "7z\xBC\xAF\x27\x1C"sv, "7z x", nullptr},
    {"rar", common::TrMark("a RAR archive"), 0, "Rar!\x1A\x07"sv, "unrar x", nullptr},
    {"lzh", common::TrMark("an LZH archive"), 2,
     "-l?"
     "?-"sv,
     "lha x", nullptr},  // "-lh5-" and the like
    {"tar", common::TrMark("a tar archive"), 257, "ustar"sv, "tar -xf", nullptr},
};

// The first image header's bytes, as far as the file holds them.
struct FirstHeader {
    std::array<std::uint8_t, d88::kImageHeaderSize> bytes{};
    std::size_t held = 0;

    std::int32_t DiskSize() const {
        return d88::ReadLe32Signed(bytes.data() + d88::kDiskSizeOffset);
    }

    // The entries of the track table that the file holds whole and that are not 0.
    std::vector<std::int32_t> Entries() const {
        std::vector<std::int32_t> entries;
        for (std::size_t at = d88::kTrackTableOffset; at + d88::kTrackEntrySize <= held;
             at += d88::kTrackEntrySize) {
            const std::int32_t entry = d88::ReadLe32Signed(bytes.data() + at);
            if (entry != 0) {
                entries.push_back(entry);
            }
        }
        return entries;
    }

    bool AllZero() const {
        return std::all_of(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(held),
                           [](std::uint8_t byte) { return byte == 0; });
    }
};

const Packing* PackingOf(const FirstHeader& header) {
    for (const Packing& packing : kPackings) {
        if (packing.at + packing.magic.size() > header.held) {
            continue;
        }
        bool matches = true;
        for (std::size_t i = 0; i < packing.magic.size() && matches; ++i) {
            const char expected = packing.magic[i];
            matches = expected == '?' ||
                      header.bytes[packing.at + i] == static_cast<std::uint8_t>(expected);
        }
        if (matches) {
            return &packing;
        }
    }
    return nullptr;
}

// Whether `name` ends with `ending` (lower case), in either case.
bool EndsWith(std::string_view name, std::string_view ending) {
    return name.size() >= ending.size() &&
           std::equal(ending.begin(), ending.end(), name.end() - ending.size(),
                      [](char lower, char ch) {
                          return (ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch) == lower;
                      });
}

// The name for the file that unpacking `path` makes: "x.d88" for "x.d88.gz", and otherwise the
// name with ".d88" after it ("x.gz.d88"), so that it never names the packed file itself, nor most
// likely any other file there.
std::string UnpackedName(const std::string& path, std::string_view suffix) {
    const std::string_view stem = std::string_view(path).substr(0, path.size() - suffix.size());
    if (EndsWith(path, suffix) && EndsWith(stem, ".d88") && stem.size() > 4) {
        return std::string(stem);
    }
    return path + ".d88";
}

std::string UnpackCommand(const Packing& packing, const std::string& path) {
    std::string command = std::string(packing.command) + " " + common::CommandWord(path);
    if (packing.suffix != nullptr) {
        command += " > " + common::CommandWord(UnpackedName(path, packing.suffix));
    }
    return command;
}

// ---- The structure of a D88 image header

bool DiskSizeIsPlausible(std::int32_t diskSize) {
    return diskSize >= kHeaderSize && diskSize <= kLargestDiskImage;
}

// Whether every entry can be that of a track of an image of `diskSize` bytes: past the header
// and inside the image, or at its very end.
bool EntriesFit(const std::vector<std::int32_t>& entries, std::int32_t diskSize) {
    return std::all_of(entries.begin(), entries.end(), [diskSize](std::int32_t entry) {
        return entry >= kHeaderSize && entry <= diskSize;
    });
}

// Where the record header lies that the table leads to first in the file: the lowest entry past
// the header whose record header the file holds whole; -1 where there is none.
std::int64_t FirstRecordAt(const std::vector<std::int32_t>& entries, std::int64_t fileSize) {
    std::int64_t first = -1;
    for (const std::int32_t entry : entries) {
        if (entry >= kHeaderSize && entry + d88::kRecordHeaderBytes <= fileSize &&
            (first < 0 || entry < first)) {
            first = entry;
        }
    }
    return first;
}

// What keeps a record header from being the first of a D88 track: what no sector has.
std::vector<std::string> FirstRecordFaults(const d88::RecordInfo& record) {
    std::vector<std::string> faults;
    if (!d88::SizeCodeCanBeReal(record.n)) {
        faults.push_back(common::Tr("N {n}", {{"n", record.n}}));
    }
    if (record.sectorCount == 0) {
        faults.push_back(common::Tr("a sector count of 0"));
    }
    if (record.dataLength > d88::SectorBytes(d88::kLargestRealSizeCode)) {
        faults.push_back(common::Tr("a data length of {length}", {{"length", record.dataLength}}));
    }
    if (d88::DensityName(record.density) == nullptr) {
        faults.push_back(
            common::Tr("density byte {byte}", {{"byte", common::HexByte(record.density)}}));
    }
    return faults;
}

std::string DiskSizeFault(std::int32_t diskSize) {
    if (diskSize > kLargestDiskImage) {
        return common::Tr(
            "the disk size in its first header, {size} bytes, is more than any floppy disk holds",
            {{"size", diskSize}});
    }
    if (diskSize == 0) {
        return common::Tr("the disk size in its first header is 0");
    }
    if (diskSize < 0) {
        return common::Tr("the disk size in its first header is negative");
    }
    return common::Tr(
        "the disk size in its first header, {size} bytes, is less than the header's {header}",
        {{"size", diskSize}, {"header", kHeaderSize}});
}

// Where the entries of the track table point that no track can start at, as "its track table
// points into the header and past the end of the file"; empty when they all can.
std::string TableFault(const std::vector<std::int32_t>& entries, std::int64_t end,
                       bool endOfImage) {
    const auto any = [&entries](auto condition) {
        return std::any_of(entries.begin(), entries.end(), condition);
    };
    std::vector<std::string> places;
    if (any([](std::int32_t entry) { return entry < 0; })) {
        places.push_back(common::Tr("before the image"));
    }
    if (any([](std::int32_t entry) { return entry > 0 && entry < kHeaderSize; })) {
        places.push_back(common::Tr("into the header"));
    }
    if (any([end](std::int32_t entry) { return entry > end; })) {
        places.push_back(endOfImage ? common::Tr("past the end of the image")
                                    : common::Tr("past the end of the file"));
    }
    return places.empty() ? ""
                          : common::Tr("its track table points {places}",
                                       {{"places", common::ListText(places)}});
}

// Why the first image header, whole in `header`, cannot be that of a D88 image; empty when it
// can. It can when its track table leads first to a record header that a track can start with,
// or, where it leads to none, when its disk size is one that a disk has and every entry of its
// table fits inside it (a file cut off after its header, an image of a blank disk).
std::string StructureFaults(d88::D88Image& reader, const FirstHeader& header,
                            std::int64_t fileSize) {
    const std::vector<std::int32_t> entries = header.Entries();
    const std::int32_t diskSize = header.DiskSize();
    const std::int64_t recordAt = FirstRecordAt(entries, fileSize);
    std::vector<std::string> recordFaults;
    std::array<std::uint8_t, d88::kRecordHeaderSize> record{};
    if (recordAt >= 0 &&
        reader.ReadFileBytes(recordAt, record.data(), record.size()) == record.size()) {
        recordFaults = FirstRecordFaults(d88::DecodeRecordHeader(record.data()));
        if (recordFaults.empty()) {
            return {};
        }
    }
    const bool sizePlausible = DiskSizeIsPlausible(diskSize);
    if (sizePlausible && EntriesFit(entries, diskSize)) {
        return {};
    }
    if (header.AllZero()) {
        return common::Tr("its first header is all zero bytes: no disk size and no track");
    }
    std::vector<std::string> reasons;
    if (!sizePlausible) {
        reasons.push_back(DiskSizeFault(diskSize));
    }
    const std::string table =
        sizePlausible ? TableFault(entries, diskSize, true) : TableFault(entries, fileSize, false);
    if (entries.empty()) {
        reasons.push_back(common::Tr("its track table is empty"));
    } else if (!table.empty()) {
        reasons.push_back(table);
    }
    if (!recordFaults.empty()) {
        reasons.push_back(
            common::Tr("the first record header that its track table leads to, at offset "
                       "{offset}, cannot be one ({faults})",
                       {{"offset", recordAt}, {"faults", common::ListText(recordFaults)}}));
    } else if (!entries.empty() && table.empty() && recordAt < 0) {
        reasons.push_back(common::Tr("its track table leads to no record header in the file"));
    }
    return common::ClauseList(reasons);
}

// Whether the bytes of a file that ends inside its first image header begin as a D88 header
// does: a disk size that a disk has, and a track table that gives a track, all of whose entries
// fit inside it, as far as they go.
bool BeginsAsAD88Header(const FirstHeader& header) {
    const std::vector<std::int32_t> entries = header.Entries();
    return !entries.empty() && DiskSizeIsPlausible(header.DiskSize()) &&
           EntriesFit(entries, header.DiskSize());
}

}  // namespace

Verdict JudgeFile(d88::D88Image& reader, const std::string& path, std::int64_t fileSize) {
    Verdict verdict;
    if (fileSize <= 0) {
        verdict.notD88Reason = common::Tr("it is empty");
        return verdict;
    }
    FirstHeader header;
    header.held = reader.ReadFileBytes(0, header.bytes.data(),
                                       static_cast<std::size_t>(std::min(fileSize, kHeaderSize)));
    // The structure of a whole header outweighs the few bytes of a packer's mark (a disk may
    // be named "BZh9"); in a file shorter than a header, the mark is what there is to go by.
    const bool whole = header.held == header.bytes.size();
    const Packing* packing = PackingOf(header);
    if (!whole && packing == nullptr && BeginsAsAD88Header(header)) {
        verdict.cutOffNote = common::TrPlural(
            "the file ends after {n} byte, inside the first image header ({header} bytes), which "
            "gives a disk size of {size} bytes: a D88 file cut off",
            "the file ends after {n} bytes, inside the first image header ({header} bytes), which "
            "gives a disk size of {size} bytes: a D88 file cut off",
            static_cast<std::int64_t>(header.held),
            {{"header", kHeaderSize}, {"size", header.DiskSize()}});
        return verdict;
    }
    const std::string faults =
        whole ? StructureFaults(reader, header, fileSize)
              : common::Tr("it is shorter than one image header ({header} bytes)",
                           {{"header", kHeaderSize}});
    if (faults.empty()) {
        return verdict;
    }
    if (packing != nullptr) {
        verdict.notD88Reason = common::Tr("it is {packed}, to be unpacked first",
                                          {{"packed", common::Tr(packing->shown)}});
        verdict.archive = packing->kind;
        verdict.unpackCommand = UnpackCommand(*packing, path);
        return verdict;
    }
    verdict.notD88Reason = faults;
    return verdict;
}

}  // namespace d88info
