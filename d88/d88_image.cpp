#include "d88/d88_image.h"

#include <algorithm>
#include <cstring>

namespace d88 {
namespace {

RecordInfo DecodeRecordHeader(const std::uint8_t* bytes) {
    RecordInfo record;
    record.c = bytes[kRecordCylinderOffset];
    record.h = bytes[kRecordHeadOffset];
    record.r = bytes[kRecordSectorOffset];
    record.n = bytes[kRecordSizeCodeOffset];
    record.sectorCount = ReadLe16(bytes + kRecordCountOffset);
    record.density = bytes[kRecordDensityOffset];
    record.deleted = bytes[kRecordDeletedOffset];
    record.status = bytes[kRecordStatusOffset];
    record.dataLength = ReadLe16(bytes + kRecordDataLengthOffset);
    return record;
}

// Where the record after the one at `position` begins.
std::int64_t NextRecord(std::int64_t position, const RecordInfo& record) {
    return position + static_cast<std::int64_t>(kRecordHeaderSize) + record.dataLength;
}

}  // namespace

void D88Image::DropSelection() {
    currentImage_ = -1;
    mediaType_ = -1;
    writeProtect_ = -1;
    diskSize_ = 0;
    selectedOffset_ = -1;
    diskName_.fill('\0');
}

bool D88Image::Open(const char* path) {
    walk_ = TrackWalk{};
    if (path == nullptr) {
        // Nothing selected in the closed file may apply to a file opened later.
        file_.Close();
        imageCount_ = 0;
        DropSelection();
        return true;
    }
    if (file_.IsOpen()) {
        // Nothing selected in the old file applies to the new one.
        file_.Close();
        DropSelection();
    }
    if (!file_.Open(path)) {
        return false;
    }
    imageCount_ = 0;
    std::int64_t runningOffset = 0;
    std::uint8_t header[kImageHeaderSize];
    while (imageCount_ < kMaxImages) {
        imageOffsets_[imageCount_] = runningOffset;
        if (file_.ReadAt(runningOffset, header, sizeof header) < sizeof header) {
            break;
        }
        // A negative disk size can move the chain before the start of the file; the next
        // read then fails and indexing stops there.
        runningOffset += ReadLe32Signed(header + kDiskSizeOffset);
        ++imageCount_;
    }
    return true;
}

bool D88Image::SelectImage(int index) {
    if (!file_.IsOpen()) {
        return false;
    }
    DropSelection();
    if (index < 0 || index >= imageCount_) {
        return false;
    }
    std::uint8_t header[kImageHeaderSize];
    // Open read this header whole; it can only fall short if the file shrank since.
    if (file_.ReadAt(imageOffsets_[index], header, sizeof header) < sizeof header) {
        return false;
    }
    selectedOffset_ = imageOffsets_[index];
    for (int i = 0; i < kTrackCount; ++i) {
        trackOffsets_[i] = ReadLe32Signed(header + kTrackTableOffset + kTrackEntrySize * i);
    }
    mediaType_ = header[kMediaTypeOffset];
    writeProtect_ = header[kWriteProtectOffset];
    diskSize_ = ReadLe32Signed(header + kDiskSizeOffset);
    const auto* name = header + kDiskNameOffset;
    const auto nameLength = std::find(name, name + kDiskNameSize, 0) - name;
    std::memcpy(diskName_.data(), name, static_cast<std::size_t>(nameLength));
    currentImage_ = index;
    return true;
}

void D88Image::SetSectorRange(int first, int last) {
    firstSector_ = first;
    lastSector_ = last;
}

std::int64_t D88Image::TrackStart(int track) const {
    if (!file_.IsOpen() || track < 0 || track >= kTrackCount) {
        return -1;
    }
    const std::int32_t offset = trackOffsets_[track];
    // 0 marks an absent track. An offset that is negative or past the disk size would point
    // outside the selected image, so such a track is taken as absent too.
    if (offset <= 0 || offset > diskSize_) {
        return -1;
    }
    return selectedOffset_ + offset;
}

const D88Image::WalkedRecord* D88Image::FindSector(int track, int c, int h, int r, int n) {
    const std::int64_t start = TrackStart(track);
    if (start < 0) {
        return nullptr;
    }
    if (walk_.start != start) {
        walk_.start = start;
        walk_.records.clear();
        walk_.nextPosition = start;
        walk_.ended = false;
    }
    for (std::size_t i = 0; i < walk_.records.size() || ExtendWalk(); ++i) {
        const WalkedRecord& walked = walk_.records[i];
        const RecordInfo& record = walked.record;
        if (record.c == c && record.h == h && record.r == r && record.n == n) {
            return &walked;
        }
    }
    return nullptr;
}

int D88Image::ReadSector(int track, int c, int h, int r, int n, std::uint8_t* dest, int maxLen) {
    const WalkedRecord* found = FindSector(track, c, h, r, n);
    if (found == nullptr) {
        return 0;
    }
    const int wanted = std::min(int{found->record.dataLength}, std::max(maxLen, 0));
    return static_cast<int>(
        file_.ReadAt(found->dataPosition, dest, static_cast<std::size_t>(wanted)));
}

bool D88Image::ExtendWalk() {
    // The walk ends at a record whose sector count is 0 (which no search returns), after the
    // record whose place is the last one its own count names, or at the end of the file.
    //
    // Cost bound: a walk holds at most kMaxRecordsPerTrack records (1 MiB) and reads each
    // header once, from the file's block cache; a search scans at most that many records. A
    // run of the tool searches from at most 64 + 17 track starts (the identification sectors,
    // then the tracks of the cuts, one after another) with 64 + 375 searches, so it reads at
    // most 5.3 million headers and scans at most 28.8 million records, whatever the file holds.
    if (walk_.ended || walk_.records.size() >= static_cast<std::size_t>(kMaxRecordsPerTrack)) {
        return false;
    }
    std::uint8_t bytes[kRecordHeaderSize];
    const std::int64_t position = walk_.nextPosition;
    if (file_.ReadAt(position, bytes, sizeof bytes) < sizeof bytes) {
        walk_.ended = true;
        return false;
    }
    const RecordInfo record = DecodeRecordHeader(bytes);
    if (record.sectorCount == 0) {
        walk_.ended = true;
        return false;
    }
    walk_.records.push_back({record, position + static_cast<std::int64_t>(kRecordHeaderSize)});
    walk_.nextPosition = NextRecord(position, record);
    walk_.ended = walk_.records.size() == record.sectorCount;
    return true;
}

int D88Image::ReadSectors(int track, int c, int h, int r, int n, std::uint8_t* dest, int total) {
    RunReport report;
    return ReadSectors(track, c, h, r, n, dest, total, report);
}

int D88Image::ReadSectors(int track, int c, int h, int r, int n, std::uint8_t* dest, int total,
                          RunReport& report) {
    report = RunReport{};
    // No record has a negative size code. A code past 23 makes a sector larger than any run
    // can be, so the run is one step.
    const int fullStep = n < 0 ? 0 : n > 23 ? total : 128 << n;
    int done = 0;
    while (done < total) {
        const int step = std::min(fullStep, total - done);
        const WalkedRecord* found = n < 0 ? nullptr : FindSector(track, c, h, r, n);
        int arrived = 0;
        if (found != nullptr) {
            report.sectors.push_back({track, found->record});
            const int wanted = std::min(int{found->record.dataLength}, step);
            arrived = static_cast<int>(
                file_.ReadAt(found->dataPosition, dest + done, static_cast<std::size_t>(wanted)));
        }
        if (found == nullptr || arrived < step) {
            report.end = found == nullptr ? RunReport::End::kMissing : RunReport::End::kShort;
            report.stopTrack = track;
            report.stopC = c;
            report.stopH = h;
            report.stopR = r;
            report.stopN = n;
            report.stepLength = step;
            report.arrived = arrived;
            break;
        }
        done += step;
        if (r == lastSector_) {
            ++track;
            if (h == 0) {
                h = 1;
            } else {
                h = 0;
                ++c;
            }
            r = firstSector_;
        } else {
            ++r;
        }
    }
    report.done = done;
    return done;
}

template <typename Visit>
int D88Image::WalkListing(int track, int maxEntries, Visit visit) {
    std::int64_t position = TrackStart(track);
    if (position < 0) {
        return 0;
    }
    // Unlike a sector search, a count of 0 does not end the listing.
    const int limit = std::min(maxEntries, kMaxRecordsPerTrack);
    int entries = 0;
    while (entries < limit) {
        std::uint8_t bytes[kRecordHeaderSize];
        if (file_.ReadAt(position, bytes, sizeof bytes) < sizeof bytes) {
            break;
        }
        visit(entries, bytes);
        const RecordInfo record = DecodeRecordHeader(bytes);
        position = NextRecord(position, record);
        ++entries;
        if (entries == record.sectorCount) {
            break;
        }
    }
    return entries;
}

int D88Image::ListSectorIds(int track, std::uint8_t* out, int outLen) {
    const int entries = WalkListing(
        track, std::max(outLen, 0) / kSectorIdSize, [out](int place, const std::uint8_t* bytes) {
            std::memcpy(out + static_cast<std::ptrdiff_t>(kSectorIdSize) * place, bytes,
                        kSectorIdSize);
        });
    return kSectorIdSize * entries;
}

std::int64_t D88Image::ImageOffset(int index) const {
    if (index < 0 || index >= imageCount_) {
        return -1;
    }
    return imageOffsets_[index];
}

std::int32_t D88Image::TrackOffset(int track) const {
    if (track < 0 || track >= kTrackCount) {
        return 0;
    }
    return trackOffsets_[track];
}

int D88Image::ListRecords(int track, RecordInfo* out, int maxRecords) {
    return WalkListing(track, std::max(maxRecords, 0), [out](int place, const std::uint8_t* bytes) {
        out[place] = DecodeRecordHeader(bytes);
    });
}

}  // namespace d88
