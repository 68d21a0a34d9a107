// D88Image: the reader of one D88 file and of one image in it at a time.
//
// Open indexes the images of the file and decodes their headers, at most kMaxImages of them;
// SelectImage takes one of them as the selected image; the sector operations then act on its
// tracks. Nothing here prints: every outcome is a return value (false, or a byte count of 0).
//
// Every sector operation reads the track's walk (see Walk): the records from the track's first
// one, each followed by the one that lies right after its data, until the walk's rule ends it
// (WalkOn, the one place where the rule is written). A sector search goes through the walk's
// records in order, up to the first with a sector count of 0, and takes the first with the ID.
//
// It holds the open file (ImageFile: at most 1 MiB of it cached, or the whole of an input that
// cannot be read by position), the decoded headers, the walk of the track last asked for and the
// walk expected next (at most kMaxRecordsPerTrack records each, 1 MiB), and the records that
// walks have read, kept by where they lie (KnownRecords, at most 7 MiB), so that a walk reaching
// one of them goes on without reading the file. Whatever the file holds, a walk costs at most
// kMaxRecordsPerTrack records and a search a scan of them; nothing is keyed by a hash of what
// the file holds.
//
// Where a caller asks for the same track of one image after another (ExpectTrackOfEachImage),
// the next image's walk is taken along while one is read: from the bytes the walk has in view,
// from the kept records, and from its first record, read ahead once the walk has gone far. Two
// walks that run through the same bytes then read them once.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <system_error>
#include <vector>

#include "d88/d88_format.h"
#include "d88/image_file.h"
#include "d88/known_records.h"

namespace d88 {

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

// Why a track's walk ended.
enum class WalkEnd {
    kOwnCount,     // after the record whose sector count, less one, is its place in the walk
    kRecordBound,  // after kMaxRecordsPerTrack records
    kLimit,        // after the most records the caller asked for
    kFileEnd,      // the file ends before a whole record header
    kReadError,    // reading the next record header failed (Error() says why)
    kNoTrack,      // the track is absent from the selected image: no records
};

// The walk over a track: from its first record, each record followed by the one that lies right
// after its data, until one of the ends of WalkEnd.
struct TrackWalk {
    std::vector<WalkRecord> records;  // in stored order
    WalkEnd end = WalkEnd::kNoTrack;
    // Records a sector search goes through: up to the first whose sector count is 0 (never
    // returned); records.size() when none.
    std::size_t searchEnd = 0;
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

    int ImageCount() const { return static_cast<int>(images_.size()); }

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
    // one sector of SectorBytes(n) bytes, the last one possibly shorter. Returns the bytes of
    // the whole steps read before the first missing or short sector.
    int ReadSectors(int track, int c, int h, int r, int n, std::uint8_t* dest, int total);

    // The same run from the sector `first`, which also tells in `report` how it went.
    int ReadSectors(const SectorAddress& first, std::uint8_t* dest, int total, RunReport& report);

    // Writes the ID (C, H, R, N) of each record of `track`, in stored order, to `out`, four
    // bytes a record, as many whole entries as fit in `outLen`. Returns the bytes written.
    int ListSectorIds(int track, std::uint8_t* out, int outLen);

    // Media-type byte of the selected image (0 to 255), -1 when none is selected.
    int MediaType() const { return selected_ >= 0 ? Selected().mediaType : -1; }

    // Write-protect byte of the selected image (0x00 writable, 0x10 protected), -1 when none is
    // selected.
    int WriteProtect() const { return selected_ >= 0 ? Selected().writeProtect : -1; }

    // Name of the selected image: the header's name bytes up to the first NUL, NUL-padded; the
    // 17th byte is always NUL. Empty when nothing is selected.
    const std::array<char, kDiskNameSize + 1>& DiskName() const;

    // Index of the selected image, -1 when none is selected.
    int CurrentImage() const { return selected_; }

    // Read-only views for tools that describe a file rather than read sectors from it.

    // The size of the open file in bytes (see ImageFile::Size); -1 when it cannot be known.
    std::int64_t FileSize() const { return file_.Size(); }

    // Copies up to `length` bytes of the file from byte `position` on into `dest`, as they are
    // stored, for a tool that copies a part of the file; returns how many arrived (fewer at the
    // end of the file, or when a read fails, which Error() then tells).
    std::size_t ReadFileBytes(std::int64_t position, std::uint8_t* dest, std::size_t length) {
        return file_.Copy(position, dest, length);
    }

    // Byte offset of image `index` in the file (0 <= index < ImageCount()), -1 otherwise.
    std::int64_t ImageOffset(int index) const;

    // Disk-size field of the selected image: the image's length, header included, as the
    // header gives it (possibly 0 or negative in a damaged file). 0 when nothing is selected.
    std::int32_t DiskSize() const { return selected_ >= 0 ? Selected().diskSize : 0; }

    // Track-table entry of `track` in the selected image, as stored (0: no track); 0 for an
    // index outside 0 to kTrackCount - 1.
    std::int32_t TrackOffset(int track) const;

    // Whether the sector operations can find `track`: it has a table entry that points inside
    // the selected image.
    bool HasTrack(int track) const { return TrackStart(track) >= 0; }

    // Describes the records of `track` in stored order, walking them exactly as ListSectorIds
    // does, into `out`, at most `maxRecords` of them. Returns how many were written.
    int ListRecords(int track, RecordInfo* out, int maxRecords);

    // The walk of `track` of the selected image: at most `maxRecords` records.
    TrackWalk Walk(int track, int maxRecords = kMaxRecordsPerTrack);

    // Says that the walks of `track` of one image after another are likely asked for in turn (as
    // a search of each image's identification sector asks for them); -1 says nothing is. While
    // the walk of `track` of one image is read, the reader then takes the next image's along,
    // from the bytes of the file that the walk brings into memory and from the records kept, so
    // that where two such walks run through the same bytes, those bytes are read once. For the
    // walk it takes along it reads at most the first record, ahead of need (a failure there is
    // left for that walk to meet, if it is ever asked for). It changes no result: it only saves
    // reading.
    void ExpectTrackOfEachImage(int track);

  private:
    // An image that Open found: where it lies in the file, and its header.
    struct FoundImage {
        std::int64_t offset = 0;
        ImageHeader header;
    };

    const ImageHeader& Selected() const {
        return images_[static_cast<std::size_t>(selected_)].header;
    }

    // Absolute file position of the first record of `track` of image `image`, or -1 when the
    // track is absent from it (no entry, or one that points outside the image).
    std::int64_t TrackStartIn(int image, int track) const;
    // The same for the selected image.
    std::int64_t TrackStart(int track) const;
    // The same for `track` (0 to kTrackCount - 1) of `image`.
    static std::int64_t TrackStartOf(const FoundImage& image, int track);

    // How far a walk has got: what the walk's rule works from.
    struct WalkProgress {
        static constexpr std::size_t kNoCountOfZero = static_cast<std::size_t>(-1);
        std::size_t walked = 0;  // records so far
        // The place of the first of them whose sector count is 0; kNoCountOfZero while none is.
        std::size_t firstCountOfZero = kNoCountOfZero;
        std::int64_t next = 0;  // where the record after the last one lies
        bool ended = false;     // then `end` says why
        WalkEnd end = WalkEnd::kNoTrack;

        // As TrackWalk::searchEnd, of the records so far.
        std::size_t SearchEnd() const { return std::min(firstCountOfZero, walked); }
    };

    // The walk's rule, the one place where it is written: takes the record whose fields are
    // `fields` as the next of the walk `progress`, and ends the walk after it where the rule
    // says so.
    static void WalkOn(WalkProgress& progress, const KeptFields& fields);

    // The walk of one track start, read as far as it has been needed.
    struct WalkSoFar {
        std::int64_t start = -1;  // where its first record lies; -1: no walk
        WalkProgress progress;
        // Of each record so far, kMaxRecordsPerTrack at the most (1 MiB, made at the first
        // walk), its ID (as IdOf packs it) and its other fields:
        std::unique_ptr<std::uint32_t[]> ids;
        std::unique_ptr<KeptFields[]> fields;
        // The bytes of data of the records before it (under 2^32, as a walk has fewer than
        // 2^16 records of under 2^16 bytes): it lies at start + 16 * index + that.
        std::unique_ptr<std::uint32_t[]> dataBefore;
        // Where the walk went from reading the file to records kept before, or back.
        std::vector<KnownRecords::WalkSegment> segments;
        KnownRecords::Cursor cursor;                    // where it has got to among kept records
        std::uint32_t following = KnownRecords::kNone;  // the kept record at progress.next
        std::size_t readFromFile = 0;                   // of the records so far
        std::uint64_t keptVersion = 0;                  // the kept records' version when it began
        bool readAhead = false;  // whether its first record was read ahead (see TakeAlong)

        // Where record `index` of the walk so far lies.
        std::int64_t PositionOf(std::size_t index) const {
            return start + static_cast<std::int64_t>(kRecordHeaderSize * index) + dataBefore[index];
        }
        // What dataBefore holds for the next record of the walk.
        static std::uint32_t DataBeforeNext(const WalkProgress& progress, std::int64_t start) {
            return static_cast<std::uint32_t>(
                progress.next - start -
                static_cast<std::int64_t>(kRecordHeaderSize * progress.walked));
        }
        WalkRecord Record(std::size_t index) const {
            return {InfoOf(ids[index], fields[index]), PositionOf(index)};
        }
    };

    // Makes walk_ the walk of `track` (keeping the records of the walk before, and taking over
    // what expected_ took along when it is that walk); false when the track is absent.
    bool StartWalk(int track);
    // Makes expected_ the walk of `track` of image `image` (keeping the records of the one it
    // was), unless it is already or that track is absent.
    void Expect(int image, int track);
    // Makes `walk` a walk from `start` with no records yet.
    void StartAt(WalkSoFar& walk, std::int64_t start);
    // Keeps the records of `walk` (see KnownRecords::Keep).
    void KeepWalk(const WalkSoFar& walk);

    // Reads walk_ on until it holds `count` records or ends; whether it holds them.
    bool WalkTo(std::size_t count);

    // The kept record at the next place of `walk`; kNone when none is kept there.
    std::uint32_t KeptAtNext(WalkSoFar& walk) const;

    // Takes `walk` on through the kept records from `kept` on, each the follower of the one
    // before, up to `count` records.
    void FollowKept(WalkSoFar& walk, std::uint32_t kept, std::size_t count);

    // Reads walk_ on from the file at progress.next, up to `count` records; false when no whole
    // header could be read there.
    bool ReadOn(std::size_t count);

    // Takes `walk` on, up to `count` records, through the records whose headers lie whole in
    // the `inPlace` bytes at `bytes`, which hold the file from the walk's next place on.
    void TakeRecords(WalkSoFar& walk, const std::uint8_t* bytes, std::size_t inPlace,
                     std::size_t count);

    // Takes expected_ on as far as the bytes that walk_ has in view and the kept records lead
    // it; once walk_ has gone kFarWalk records, the first record of expected_ is read ahead.
    void TakeAlong();
    static constexpr std::size_t kFarWalk = 1024;

    // The first record with the ID of `sector` on its track that a search finds; false when
    // there is none.
    bool FindSector(const SectorAddress& sector, WalkRecord& found);

    ImageFile file_;
    KnownRecords known_;
    WalkSoFar walk_;
    // The walk that the caller is likely to ask for next (start -1: none), and the track whose
    // walks are asked for image after image (-1: none), see ExpectTrackOfEachImage.
    WalkSoFar expected_;
    int expectedTrack_ = -1;
    std::vector<FoundImage> images_;  // in the order of the chain of disk sizes
    int selected_ = -1;               // the index of the selected image; -1: none
    int firstSector_ = 1;
    int lastSector_ = 16;
};

}  // namespace d88
