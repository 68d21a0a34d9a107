#include "tool/d88info/report.h"

#include "d88/record_fields.h"
#include "tool/common/platform.h"
#include "tool/common/text.h"

namespace d88info {
namespace {

constexpr auto kHeaderSize = static_cast<std::int64_t>(d88::kImageHeaderSize);
constexpr auto kRecordHeaderSize = static_cast<std::int64_t>(d88::kRecordHeaderSize);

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
    if (common::platform::ShiftJisToUtf8(bytes.substr(0, 1), text)) {
        return IsShowable(text) ? 1 : 0;
    }
    if (bytes.size() >= 2 && common::platform::ShiftJisToUtf8(bytes.substr(0, 2), text)) {
        return IsShowable(text) ? 2 : 0;
    }
    return 0;
}

void NoteDiskSize(ImageReport& image, std::int64_t fileSize) {
    if (image.diskSize < 0) {
        image.notes.push_back("disk size is negative");
    } else if (image.diskSize < kHeaderSize) {
        image.notes.push_back("disk size is smaller than the 688-byte header");
    }
    const std::int64_t end = image.offset + image.diskSize;
    if (end > fileSize) {
        std::string note = "the file ends " + std::to_string(end - fileSize) +
                           " bytes before the end that the disk size gives";
        if (image.tracksCutOff > 0) {
            note += ": " + std::to_string(image.tracksCutOff) + " of its " +
                    std::to_string(image.tracksInTable) + " tracks are cut off";
        }
        image.notes.push_back(note);
    }
}

// Counts the tracks and says in `notes` which table entries point where no track can be.
void NoteTrackTable(d88::D88Image& reader, ImageReport& image, std::int64_t fileSize,
                    std::vector<std::string>& notes) {
    std::vector<int> outside;
    std::vector<int> inHeader;
    std::vector<int> atImageEnd;
    std::vector<int> pastFileEnd;
    std::vector<int> inLastBytes;
    for (int track = 0; track < d88::kTrackCount; ++track) {
        const std::int32_t offset = reader.TrackOffset(track);
        if (!reader.HasTrack(track)) {
            if (offset != 0) {
                outside.push_back(track);
            }
            continue;
        }
        ++image.tracksInTable;
        const std::int64_t start = image.offset + offset;
        if (start + kRecordHeaderSize <= fileSize) {
            ++image.tracksPresent;
        } else {
            ++image.tracksCutOff;
            (start >= fileSize ? pastFileEnd : inLastBytes).push_back(track);
        }
        if (offset < kHeaderSize) {
            inHeader.push_back(track);
        } else if (offset == image.diskSize) {
            atImageEnd.push_back(track);
        }
    }
    if (!outside.empty()) {
        notes.push_back(TrackList(outside) +
                        ": the track table points outside the image; taken as absent");
    }
    if (!inHeader.empty()) {
        notes.push_back(TrackList(inHeader) + ": the track table points into the header");
    }
    if (!atImageEnd.empty()) {
        // Some tools write this for the tracks a disk does not have.
        notes.push_back(TrackList(atImageEnd) +
                        ": the track table points at the very end of the image; taken as "
                        "present, as d88cut takes it, with whatever follows as its records");
    }
    if (!pastFileEnd.empty()) {
        notes.push_back(TrackList(pastFileEnd) + ": the track starts past the end of the file");
    }
    if (!inLastBytes.empty()) {
        notes.push_back(TrackList(inLastBytes) +
                        ": the file ends inside the track's first record header");
    }
}

// Reads the identification sector as d88cut does and takes the disk from its signature byte.
void Identify(d88::D88Image& reader, diskset::WorkBuffer& buffer, ImageReport& image) {
    image.id = diskset::ReadIdentification(reader, buffer);
    image.disk = diskset::DiskBySignature(image.id.signature);
    if (!reader.HasTrack(diskset::kIdentificationSector.track)) {
        image.notes.push_back("track 1 is absent: no identification sector");
    } else if (image.id.bytes == 0) {
        image.notes.push_back("track 1 has no sector C 0 H 1 R 1 N 1 (the identification sector)");
    } else if (!image.id.signature) {
        image.notes.push_back("the identification sector holds only " +
                              std::to_string(image.id.bytes) + " bytes: no signature byte");
    } else if (image.id.bytes < diskset::kIdReadLength) {
        image.notes.push_back("the identification sector holds only " +
                              std::to_string(image.id.bytes) + " of 256 bytes");
    }
}

ImageReport DescribeImage(d88::D88Image& reader, diskset::WorkBuffer& buffer, int index,
                          std::int64_t fileSize) {
    ImageReport image;
    image.index = index;
    image.offset = reader.ImageOffset(index);
    if (!reader.SelectImage(index)) {
        image.notes.push_back("the header can no longer be read");
        return image;
    }
    image.nameBytes = reader.DiskName().data();
    image.mediaType = reader.MediaType();
    image.writeProtect = reader.WriteProtect();
    image.diskSize = reader.DiskSize();
    // The disk size's notes come first, but need the counts of tracks.
    std::vector<std::string> tableNotes;
    NoteTrackTable(reader, image, fileSize, tableNotes);
    NoteDiskSize(image, fileSize);
    image.notes.insert(image.notes.end(), tableNotes.begin(), tableNotes.end());
    Identify(reader, buffer, image);
    if (image.diskSize == 0) {
        // Everything else that is wrong with the image follows from this.
        image.notes = {
            "disk size is 0: no track lies inside the image, so it has no identification "
            "sector, and the next image is read from the same offset: the chain stays here"};
    }
    return image;
}

// Where the chain of images goes after the last one listed, when that says something is wrong:
// back to an image it has been through, before the start of the file, to a few stray bytes, or
// on past the 64th image. `loopsTo` is the image the chain comes back to, or -1.
void NoteChainEnd(FileReport& report, const d88::D88Image& reader, int loopsTo) {
    std::int64_t chainEnd = 0;
    if (!report.images.empty()) {
        const ImageReport& last = report.images.back();
        chainEnd = last.offset + last.diskSize;
    }
    const std::string where = "offset " + std::to_string(chainEnd);
    if (loopsTo >= 0) {
        // A disk size of 0 is noted on its image already.
        if (report.images.back().diskSize != 0) {
            report.notes.push_back("the disk sizes lead back to " + where + ", where image " +
                                   std::to_string(loopsTo) +
                                   " starts: the chain goes round from there, and d88cut "
                                   "reads the same images again, up to 64 in all");
        }
    } else if (reader.ImageCount() == d88::kMaxImages) {
        if (chainEnd >= 0 && chainEnd + kHeaderSize <= report.fileSize) {
            report.moreThan64Images = true;
            report.notes.push_back("only the first 64 images are read; another header follows at " +
                                   where);
        }
    } else if (chainEnd < 0) {
        report.notes.push_back("the disk sizes lead to " + where +
                               ", before the start of the file");
    } else if (report.images.empty() && !report.verdict.cutOffNote.empty()) {
        report.notes.push_back(report.verdict.cutOffNote);
    } else if (chainEnd < report.fileSize) {
        report.notes.push_back(std::to_string(report.fileSize - chainEnd) + " bytes at " + where +
                               " are too few for an image header (688 bytes); they are ignored");
    }
}

// The first image listed so far that starts at `offset`; -1 when none does.
int EarlierImageAt(const FileReport& report, std::int64_t offset) {
    for (const ImageReport& image : report.images) {
        if (image.offset == offset) {
            return image.index;
        }
    }
    return -1;
}

}  // namespace

FileReport DescribeFile(d88::D88Image& reader, const std::string& path, std::int64_t fileSize) {
    FileReport report;
    report.path = path;
    report.fileSize = fileSize;
    const auto buffer = diskset::MakeZeroedWorkBuffer();
    int loopsTo = -1;
    for (int index = 0; index < reader.ImageCount(); ++index) {
        // The chain is the same from a given offset on, so an image that starts where an
        // earlier one does begins the same images again.
        loopsTo = EarlierImageAt(report, reader.ImageOffset(index));
        if (loopsTo >= 0) {
            break;
        }
        report.images.push_back(DescribeImage(reader, *buffer, index, fileSize));
    }
    report.verdict = JudgeFile(reader, path, fileSize);
    // The images after a chain goes round are those before it again: they change nothing here.
    const auto identification = [&report](int image) {
        return std::optional(report.images[static_cast<std::size_t>(image)].id);
    };
    report.d88cut = diskset::TakeImage(static_cast<int>(report.images.size()),
                                       diskset::kNoForcedDisk, identification, true);
    if (loopsTo < 0 && !report.images.empty() && reader.ImageCount() == d88::kMaxImages) {
        const ImageReport& last = report.images.back();
        loopsTo = EarlierImageAt(report, last.offset + last.diskSize);
    }
    NoteChainEnd(report, reader, loopsTo);
    return report;
}

const char* MediaName(int mediaType) {
    const char* name = d88::MediaName(static_cast<std::uint8_t>(mediaType));
    return name != nullptr ? name : "unknown";
}

std::string MediaText(int mediaType) {
    return common::HexByte(mediaType) + " " + MediaName(mediaType);
}

std::string DensityText(std::uint8_t density) {
    const char* name = d88::DensityName(density);
    return name != nullptr ? name : common::HexByte(density);
}

std::string DeletedDataText(std::uint8_t deleted) {
    return deleted == d88::kDataMarkDeleted ? "deleted data"
                                            : "deleted-data byte " + common::HexByte(deleted);
}

bool DataLengthMatchesSizeCode(const d88::RecordInfo& record) {
    return record.dataLength == d88::SectorBytes(record.n);
}

std::string DisplayName(std::string_view nameBytes) {
    std::string shown;
    std::string character;
    while (!nameBytes.empty()) {
        // Escaped, so that the name between double quotes reads one way only.
        if (nameBytes.front() == '\\' || nameBytes.front() == '"') {
            shown += std::string("\\") + nameBytes.front();
            nameBytes.remove_prefix(1);
            continue;
        }
        const std::size_t decoded = DecodeOneCharacter(nameBytes, character);
        if (decoded != 0) {
            shown += character;
        } else {
            shown += common::EscapedByte(static_cast<std::uint8_t>(nameBytes.front()));
        }
        nameBytes.remove_prefix(decoded != 0 ? decoded : 1);
    }
    return shown;
}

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

}  // namespace d88info
