// D88Image: the reader of one D88 file and of one image in it at a time.
//
// Open indexes the images of the file; SelectImage loads one image's header and track table;
// the sector operations then act on that selected image. Nothing here prints: every outcome
// is a return value (false, or a byte count of 0).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "d88/d88_format.h"
#include "d88/image_file.h"

namespace d88 {

// One sector record of a track as it is stored: its ID, the sector count it claims for the
// track, what the dump recorded of reading it, and how many data bytes follow its header.
struct RecordInfo {
    std::uint8_t c = 0;
    std::uint8_t h = 0;
    std::uint8_t r = 0;
    std::uint8_t n = 0;
    std::uint16_t sectorCount = 0;
    std::uint8_t density = 0;
    std::uint8_t deleted = 0;
    std::uint8_t status = 0;
    std::uint16_t dataLength = 0;
};

// One sector that a run read from, and the track it was found on.
struct RunSector {
    int track = 0;
    RecordInfo record;
};

// How a run of sectors went (see ReadSectors): how far it got, and when it broke off, at
// which sector and why.
struct RunReport {
    enum class End {
        kComplete,  // every byte asked for was read
        kMissing,   // the sector `stop` is not on its track (or the track is absent)
        kShort,     // the sector `stop` delivered fewer bytes than its step
    };
    End end = End::kComplete;
    int done = 0;        // bytes of the whole steps read, as ReadSectors returns
    SectorAddress stop;  // the sector at which the run broke off
    int stepLength = 0;  // bytes that the failed step asked for
    int arrived = 0;     // bytes of that step that a short sector delivered (left in dest)
    // Every sector the run found, in order, the short one included.
    std::vector<RunSector> sectors;
};

// Records that a sector search of D88Image walked, following one another a fixed step apart and
// claiming the same sector count, as the records of a formatted track do: the reader keeps
// where its walked records lie and what they claim as such runs rather than record by record.
struct WalkRun {
    std::int64_t position = 0;  // where the header of its first record lies
    std::uint32_t first = 0;    // the place of that record in the walk
    std::uint32_t step = 0;     // from each of its records to the next; 0 while it has one
    std::uint16_t count = 0;    // the sector count that each of them claims
};

class D88Image {
  public:
    // With a path: opens the file (closing any file open before) and indexes its images by
    // walking the disk-size chain, up to kMaxImages. False only when the file cannot be opened;
    // the image count and offsets then keep their values. A file that holds no whole image
    // header opens with an image count of 0.
    // With a null path: closes the file, drops the selection and returns true.
    //
    // An input that cannot be read by position is read whole into memory here (see
    // ImageFile); Error() then tells whether that failed.
    bool Open(const char* path);

    // Why the last Open with a path failed.
    std::error_code OpenError() const { return file_.OpenError(); }

    // The first error the system reported in reading the file since it was opened (not the end
    // of the file, which is no error). When it is set, results read since may be wrong: a
    // failed read looks like a missing sector or a short file.
    std::error_code Error() const { return file_.Error(); }

    int ImageCount() const { return imageCount_; }

    // Loads the header of image `index` as the selected image. On failure (no file open makes
    // no change at all) nothing is selected: the disk size is 0, so every sector read fails.
    bool SelectImage(int index);

    // The sector numbers at which ReadSectors wraps to the next track: after `last` it goes on
    // with `first` on the following track. No check is made on the values.
    void SetSectorRange(int first, int last);

    // Finds the first record with ID (c, h, r, n) on `track` of the selected image and copies
    // up to `maxLen` of its data bytes into `dest`. Returns the number of bytes that arrived;
    // 0 when the sector is not found.
    int ReadSector(int track, int c, int h, int r, int n, std::uint8_t* dest, int maxLen);

    // Reads `total` bytes from consecutive sectors, starting at (c, h, r, n) on `track` and
    // wrapping from the last sector of the range to the first sector of the next track (side 0
    // of a cylinder is followed by side 1, then by side 0 of the next cylinder). Each step is
    // one sector of 128 << n bytes, the last one possibly shorter. Returns the bytes of the
    // whole steps read before the first missing or short sector.
    int ReadSectors(int track, int c, int h, int r, int n, std::uint8_t* dest, int total);

    // The same run from the sector `first`, which also tells in `report` how it went.
    int ReadSectors(const SectorAddress& first, std::uint8_t* dest, int total, RunReport& report);

    // Writes the ID (C, H, R, N) of each record of `track`, in stored order, to `out`, four
    // bytes a record, as many whole entries as fit in `outLen`. Returns the bytes written.
    int ListSectorIds(int track, std::uint8_t* out, int outLen);

    // Media-type byte of the selected image (0 to 255), -1 when none is selected.
    int MediaType() const { return mediaType_; }

    // Write-protect byte of the selected image (0x00 writable, 0x10 protected), -1 when none is
    // selected.
    int WriteProtect() const { return writeProtect_; }

    // Name of the selected image: the header's name bytes up to the first NUL, NUL-padded; the
    // 17th byte is always NUL. Empty when nothing is selected.
    const std::array<char, kDiskNameSize + 1>& DiskName() const { return diskName_; }

    // Index of the selected image, -1 when none is selected.
    int CurrentImage() const { return currentImage_; }

    // Read-only views for tools that describe a file rather than read sectors from it.

    // The size of the open file in bytes (see ImageFile::Size); -1 when it cannot be known.
    std::int64_t FileSize() const { return file_.Size(); }

    // Copies up to `length` bytes of the file from byte `position` on into `dest`, as they are
    // stored, for a tool that copies a part of the file; returns how many arrived (fewer at the
    // end of the file, or when a read fails, which Error() then tells).
    std::size_t ReadFileBytes(std::int64_t position, std::uint8_t* dest, std::size_t length) {
        return file_.ReadAt(position, dest, length);
    }

    // Byte offset of image `index` in the file (0 <= index < ImageCount()), -1 otherwise.
    std::int64_t ImageOffset(int index) const;

    // Disk-size field of the selected image: the image's length, header included, as the
    // header gives it (possibly 0 or negative in a damaged file). 0 when nothing is selected.
    std::int32_t DiskSize() const { return diskSize_; }

    // Track-table entry of `track` in the selected image, as stored (0: no track); 0 for an
    // index outside 0 to kTrackCount - 1.
    std::int32_t TrackOffset(int track) const;

    // Whether the sector operations can find `track`: it has a table entry that points inside
    // the selected image.
    bool HasTrack(int track) const { return TrackStart(track) >= 0; }

    // Describes the records of `track` in stored order, walking them exactly as ListSectorIds
    // does, into `out`, at most `maxRecords` of them. Returns how many were written.
    int ListRecords(int track, RecordInfo* out, int maxRecords);

  private:
    // Nothing selected: no name, no media type, no track can be read.
    void DropSelection();

    // A sector that a search found: its record, and where its data is.
    struct FoundSector {
        RecordInfo record;
        std::int64_t dataPosition = 0;
    };

    // Finds the first record with ID (c, h, r, n) on `track`, walking on only as far as need be.
    // False when there is none.
    bool FindSector(int track, int c, int h, int r, int n, FoundSector& found);

    // Absolute file position of the first record of `track`, or -1 when the track is absent
    // from the selected image (no entry, or one that points outside the image).
    std::int64_t TrackStart(int track) const;

    // The 16-byte header of the record at `position`: where it lies whole in one block of the
    // cache, the bytes there; otherwise copied into `copy`. Null when the file ends before the
    // header does, or the read fails. `far` tells that the record lies kFarRecordGap bytes or
    // more after the one before it, so that its header is kept as a piece rather than in a
    // block (see ImageFile::ReadPiece).
    const std::uint8_t* RecordHeaderAt(std::int64_t position, bool far, std::uint8_t* copy);

    // The records that searches have walked, one after another, from where the first of these
    // walks started: the chain. The records that follow a given place in the file are always
    // the same, so a walk that starts at a record of the chain is a stretch of it, and only walks
    // on past the chain's end; every search from the same start shares the walk. Cleared with
    // the file.
    struct TrackWalk {
        std::int64_t start = -1;  // where the present walk starts
        // Each chained record's ID, as PackedId makes it; room for kChainRoom, made at the first
        // walk. Only the first `chained` are walked.
        std::unique_ptr<std::uint32_t[]> ids;
        std::vector<WalkRun> runs;  // the chained records, in runs
        std::size_t chained = 0;
        std::int64_t nextPosition = -1;  // where the record after the chain's last lies
        bool nextIsFar = false;   // it lies kFarRecordGap or more after the chain's last record
        bool chainEnded = false;  // nothing follows: a count of 0 there, or the end of the file
        // The present walk: the chain's records `base` to `base` + `count` - 1.
        std::size_t base = 0;
        std::size_t count = 0;
        bool ended = false;           // the walk has ended there
        bool walkedOnBefore = false;  // a search has walked it on before
    };

    // Makes walk_ the walk from `start`: unless it is already, a stretch of the chain where
    // `start` is one of its records, or else the start of a new chain.
    void WalkFrom(std::int64_t start);

    // Makes the present walk the one from the chain's record `first`: as far as the chain and
    // the records' own counts take it.
    void WalkFromRecord(std::size_t first);

    // Drops the records of the chain before the present walk, to make room at its end.
    void DropRecordsBeforeWalk();

    // Walks walk_ on until it walks a record whose ID is `key`, and returns its place; without
    // a key, walks on to the end. kNotWalked (in d88_image.cpp) when the walk ends first. With
    // `ahead`, walks on past that record over the rest of the cached bytes at hand.
    std::size_t WalkOnTo(std::optional<std::uint32_t> key, bool ahead);

    // Walks on over the records whose headers lie whole in the `count` bytes at `bytes`, those of
    // the next position, as WalkOnTo does, and returns the place of the first one with ID `key`
    // that it walked (kNotWalked for none). Stops there unless `ahead`; stops anyway where the
    // walk ends or needs more bytes.
    std::size_t WalkStretch(const std::uint8_t* bytes, std::size_t count,
                            std::optional<std::uint32_t> key, bool ahead);

    // Takes the record whose header is `header`, at the next position, into the walk. False when
    // it ends the walk instead (its sector count is 0).
    bool TakeRecord(const std::uint8_t* header);

    // The walk of a listing: calls visit(place, recordHeaderBytes) for each record of `track`
    // in stored order, at most `maxEntries` of them, and returns how many it visited.
    template <typename Visit>
    int WalkListing(int track, int maxEntries, Visit visit);

    ImageFile file_;
    int currentImage_ = -1;
    int imageCount_ = 0;
    int firstSector_ = 1;
    int lastSector_ = 16;
    std::array<std::int64_t, kMaxImages> imageOffsets_{};
    std::int32_t diskSize_ = 0;
    std::int64_t selectedOffset_ = 0;
    std::array<std::int32_t, kTrackCount> trackOffsets_{};
    int mediaType_ = -1;
    int writeProtect_ = -1;
    std::array<char, kDiskNameSize + 1> diskName_{};
    TrackWalk walk_;
};

}  // namespace d88
