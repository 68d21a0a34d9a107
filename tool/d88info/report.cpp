#include "tool/d88info/report.h"

#include <cstdio>

#include "tool/common/platform.h"
#include "tool/d88cut/identification.h"

namespace d88info {
namespace {

constexpr auto kHeaderSize = static_cast<std::int64_t>(d88::kImageHeaderSize);
constexpr auto kRecordHeaderSize = static_cast<std::int64_t>(d88::kRecordHeaderSize);

std::string Hex(std::uint8_t byte) {
    char text[8];
    (void)std::snprintf(text, sizeof text, "\\x%02X", byte);  // always fits
    return text;
}

// Whether the UTF-8 text of one decoded character is something to show as it is: not a
// control character, and not in the private-use area where the user-defined characters of
// Shift_JIS land (their glyphs were the owner's own).
bool IsShowable(const std::string& utf8) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    if (utf8.size() == 1) {
        return bytes[0] >= 0x20 && bytes[0] != 0x7F;
    }
    if (utf8.size() == 2 && bytes[0] == 0xC2 && bytes[1] < 0xA0) {
        return false;  // U+0080 to U+009F
    }
    if (utf8.size() == 3 && bytes[0] == 0xEE) {
        return false;  // U+E000 to U+EFFF
    }
    if (utf8.size() == 3 && bytes[0] == 0xEF && bytes[1] < 0xA4) {
        return false;  // U+F000 to U+F8FF
    }
    return !utf8.empty();
}

// The decoded text of the character at the start of `bytes` and how many bytes it took (1 or
// 2); 0 when none decodes there, or it is not showable. Only a byte that does not decode on
// its own can start a two-byte character.
std::size_t DecodeOneCharacter(std::string_view bytes, std::string& text) {
    // Printable ASCII reads the same in code page 932; no need to ask the converter.
    if (bytes.front() >= 0x20 && bytes.front() < 0x7F) {
        text.assign(1, bytes.front());
        return 1;
    }
    if (d88cut::platform::ShiftJisToUtf8(bytes.substr(0, 1), text)) {
        return IsShowable(text) ? 1 : 0;
    }
    if (bytes.size() >= 2 && d88cut::platform::ShiftJisToUtf8(bytes.substr(0, 2), text)) {
        return IsShowable(text) ? 2 : 0;
    }
    return 0;
}

// "track 5", or "tracks 3, 7 to 9" for runs of consecutive tracks (`tracks` is ascending).
std::string TrackList(const std::vector<int>& tracks) {
    std::string text = tracks.size() == 1 ? "track " : "tracks ";
    for (std::size_t first = 0; first < tracks.size();) {
        std::size_t last = first;
        while (last + 1 < tracks.size() && tracks[last + 1] == tracks[last] + 1) {
            ++last;
        }
        text += (first == 0 ? "" : ", ") + std::to_string(tracks[first]);
        if (last > first) {
            text += (last == first + 1 ? ", " : " to ") + std::to_string(tracks[last]);
        }
        first = last + 1;
    }
    return text;
}

void NoteDiskSize(ImageReport& image, std::int64_t fileSize) {
    if (image.diskSize == 0) {
        image.notes.push_back("disk size is 0: the next image is read from the same offset");
    } else if (image.diskSize < 0) {
        image.notes.push_back("disk size is negative");
    } else if (image.diskSize < kHeaderSize) {
        image.notes.push_back("disk size is smaller than the 688-byte header");
    }
    const std::int64_t end = image.offset + image.diskSize;
    if (end > fileSize) {
        image.notes.push_back("the file ends " + std::to_string(end - fileSize) +
                              " bytes before the end that the disk size gives");
    }
}

// Counts the present tracks and says which table entries point where no track can be.
void NoteTrackTable(d88::D88Image& reader, ImageReport& image, std::int64_t fileSize) {
    std::vector<int> outside;
    std::vector<int> inHeader;
    std::vector<int> pastFileEnd;
    for (int track = 0; track < d88::kTrackCount; ++track) {
        const std::int32_t offset = reader.TrackOffset(track);
        if (!reader.HasTrack(track)) {
            if (offset != 0) {
                outside.push_back(track);
            }
            continue;
        }
        ++image.tracksPresent;
        if (offset < kHeaderSize) {
            inHeader.push_back(track);
        } else if (image.offset + offset >= fileSize) {
            pastFileEnd.push_back(track);
        }
    }
    if (!outside.empty()) {
        image.notes.push_back(TrackList(outside) +
                              ": the track table points outside the image; taken as absent");
    }
    if (!inHeader.empty()) {
        image.notes.push_back(TrackList(inHeader) + ": the track table points into the header");
    }
    if (!pastFileEnd.empty()) {
        image.notes.push_back(TrackList(pastFileEnd) +
                              ": the track starts past the end of the file");
    }
}

// Reads the identification sector as d88cut does and takes the disk from its signature byte.
void Identify(d88::D88Image& reader, ImageReport& image) {
    std::uint8_t sector[d88cut::kIdReadLength] = {};
    image.idBytes =
        reader.ReadSector(d88cut::kIdTrack, d88cut::kIdCylinder, d88cut::kIdHead, d88cut::kIdSector,
                          d88cut::kIdSizeCode, sector, d88cut::kIdReadLength);
    if (image.idBytes > d88cut::kSignatureOffset) {
        image.signature = sector[d88cut::kSignatureOffset];
        image.disk = d88cut::IdentifyDisk(*image.signature, d88cut::kNoForcedDisk);
    }
    if (!reader.HasTrack(d88cut::kIdTrack)) {
        image.notes.push_back("track 1 is absent: no identification sector");
    } else if (image.idBytes == 0) {
        image.notes.push_back("track 1 has no sector C 0 H 1 R 1 N 1 (the identification sector)");
    } else if (!image.signature) {
        image.notes.push_back("the identification sector holds only " +
                              std::to_string(image.idBytes) + " bytes: no signature byte");
    } else if (image.idBytes < d88cut::kIdReadLength) {
        image.notes.push_back("the identification sector holds only " +
                              std::to_string(image.idBytes) + " of 256 bytes");
    }
}

void NoteRecords(TrackReport& track, std::int64_t trackStart, std::int64_t imageEnd,
                 std::int64_t fileSize) {
    const auto& records = track.records;
    if (records.empty()) {
        track.notes.push_back("no record header can be read: the file ends first");
        return;
    }
    bool countsDisagree = false;
    bool countZero = false;
    std::int64_t end = trackStart;
    for (const d88::RecordInfo& record : records) {
        countsDisagree = countsDisagree || record.sectorCount != records.front().sectorCount;
        countZero = countZero || record.sectorCount == 0;
        end += kRecordHeaderSize + record.dataLength;
    }
    const auto listed = static_cast<int>(records.size());
    if (records.back().sectorCount != listed && listed < d88::kMaxRecordsPerTrack) {
        track.notes.push_back("the file ends after " + std::to_string(listed) +
                              " records, before the track does");
    } else if (end > fileSize) {
        track.notes.push_back("the file ends inside the data of the last record");
    }
    if (countsDisagree) {
        track.notes.push_back("the records disagree on the track's sector count");
    }
    if (countZero) {
        track.notes.push_back("a record gives a sector count of 0, which ends a sector search");
    }
    if (end > imageEnd) {
        track.notes.push_back("the records run past the end of the image");
    }
}

// `records` is room for the longest walk, kMaxRecordsPerTrack records.
void ListTracks(d88::D88Image& reader, ImageReport& image, std::int64_t fileSize,
                std::vector<d88::RecordInfo>& records) {
    image.tracksListed = true;
    for (int index = 0; index < d88::kTrackCount; ++index) {
        if (!reader.HasTrack(index)) {
            continue;
        }
        TrackReport track;
        track.track = index;
        track.offset = reader.TrackOffset(index);
        const int count = reader.ListRecords(index, records.data(), d88::kMaxRecordsPerTrack);
        track.records.assign(records.begin(), records.begin() + count);
        NoteRecords(track, image.offset + track.offset, image.offset + image.diskSize, fileSize);
        image.tracks.push_back(std::move(track));
    }
}

// Lists the image's tracks too when given `records`, the room for a track walk.
ImageReport DescribeImage(d88::D88Image& reader, int index, std::int64_t fileSize,
                          std::vector<d88::RecordInfo>* records) {
    ImageReport image;
    image.index = index;
    image.offset = reader.ImageOffset(index);
    if (!reader.SelectImage(index)) {
        image.notes.push_back("the header can no longer be read");
        return image;
    }
    image.nameBytes = reader.DiskName().data();
    image.mediaType = reader.MediaType();
    image.diskSize = reader.DiskSize();
    NoteDiskSize(image, fileSize);
    NoteTrackTable(reader, image, fileSize);
    Identify(reader, image);
    if (records != nullptr) {
        ListTracks(reader, image, fileSize, *records);
    }
    return image;
}

// Why the chain of images ends where it does, when that says something is wrong.
void NoteChainEnd(FileReport& report, const d88::D88Image& reader) {
    std::int64_t chainEnd = 0;
    if (!report.images.empty()) {
        const ImageReport& last = report.images.back();
        chainEnd = last.offset + last.diskSize;
    }
    const std::string where = "offset " + std::to_string(chainEnd);
    if (reader.ImageCount() == d88::kMaxImages) {
        if (chainEnd >= 0 && chainEnd + kHeaderSize <= report.fileSize) {
            report.notes.push_back("only the first 64 images are read; another header follows at " +
                                   where);
        }
    } else if (chainEnd < 0) {
        report.notes.push_back("the disk sizes lead to " + where +
                               ", before the start of the file");
    } else if (chainEnd < report.fileSize) {
        report.notes.push_back(std::to_string(report.fileSize - chainEnd) + " bytes at " + where +
                               " are too few for an image header (688 bytes); they are ignored");
    }
}

}  // namespace

FileReport DescribeFile(d88::D88Image& reader, const std::string& path, std::int64_t fileSize,
                        int tracksOf) {
    FileReport report;
    report.path = path;
    report.fileSize = fileSize;
    std::vector<d88::RecordInfo> records;  // the room for a track walk, made once
    for (int index = 0; index < reader.ImageCount(); ++index) {
        const bool listTracks = tracksOf == kAllImages || tracksOf == index;
        if (listTracks) {
            records.resize(d88::kMaxRecordsPerTrack);
        }
        report.images.push_back(
            DescribeImage(reader, index, fileSize, listTracks ? &records : nullptr));
        if (report.d88cutImage < 0 && report.images.back().disk != 0) {
            report.d88cutImage = index;
        }
    }
    NoteChainEnd(report, reader);
    return report;
}

const char* MediaName(int mediaType) {
    switch (mediaType) {
        case 0x00:
            return "2D";
        case 0x10:
            return "2DD";
        case 0x20:
            return "2HD";
        default:
            return "unknown";
    }
}

bool DataLengthMatchesSizeCode(const d88::RecordInfo& record) {
    // A size code above 8 gives more bytes than the 16-bit length field can hold.
    return record.n <= 8 && record.dataLength == (128 << record.n);
}

std::string DisplayName(std::string_view nameBytes) {
    std::string shown;
    std::string character;
    while (!nameBytes.empty()) {
        if (nameBytes.front() == '\\') {
            shown += "\\\\";
            nameBytes.remove_prefix(1);
            continue;
        }
        const std::size_t decoded = DecodeOneCharacter(nameBytes, character);
        if (decoded != 0) {
            shown += character;
        } else {
            shown += Hex(static_cast<std::uint8_t>(nameBytes.front()));
        }
        nameBytes.remove_prefix(decoded != 0 ? decoded : 1);
    }
    return shown;
}

}  // namespace d88info
