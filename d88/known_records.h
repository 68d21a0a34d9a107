// The record headers read from a D88 file, kept by where they lie, so that a walk that reaches
// one of them goes on from it without reading the file again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "d88/d88_format.h"

namespace d88 {

// What the reader keeps of a record header beside its ID: every field but the five reserved
// bytes, in one 8-byte value (the whole header takes 16). Header bytes 4 to 8 (the sector count,
// the density, deleted-data and status bytes) lie in its low 40 bits, the data length in its top
// 16, so that it is made and stored without going through memory byte by byte.
class KeptFields {
  public:
    KeptFields() = default;
    static KeptFields Of(const std::uint8_t* header) {
        static_assert(kRecordCountOffset == 4 && kRecordDensityOffset == 6 &&
                          kRecordDeletedOffset == 7 && kRecordStatusOffset == 8,
                      "the fields lie in header bytes 4 to 8");
        KeptFields fields;
        fields.value_ = ReadLe32(header + kRecordCountOffset) |
                        std::uint64_t{header[kRecordStatusOffset]} << 32 |
                        std::uint64_t{ReadLe16(header + kRecordDataLengthOffset)} << 48;
        return fields;
    }
    std::uint16_t SectorCount() const { return static_cast<std::uint16_t>(value_); }
    std::uint8_t Density() const { return static_cast<std::uint8_t>(value_ >> 16); }
    std::uint8_t Deleted() const { return static_cast<std::uint8_t>(value_ >> 24); }
    std::uint8_t Status() const { return static_cast<std::uint8_t>(value_ >> 32); }
    std::uint16_t DataLength() const { return static_cast<std::uint16_t>(value_ >> 48); }

  private:
    // Left unset by the default constructor, so that the walk's array of them is not cleared
    // (and its pages not touched) before it is used.
    std::uint64_t value_;
};

// A sector ID's four bytes (C, H, R, N, in that order) as one value.
inline std::uint32_t IdOf(const std::uint8_t* header) {
    return ReadLe32(header + kRecordCylinderOffset);
}
static_assert(kRecordCylinderOffset + 1 == kRecordHeadOffset &&
                  kRecordHeadOffset + 1 == kRecordSectorOffset &&
                  kRecordSectorOffset + 1 == kRecordSizeCodeOffset,
              "a record's ID is four bytes in a row");

// The header of a record whose ID is `id` (as IdOf gives it) and whose other fields are `fields`.
inline RecordInfo InfoOf(std::uint32_t id, const KeptFields& fields) {
    RecordInfo info;
    info.c = static_cast<std::uint8_t>(id);
    info.h = static_cast<std::uint8_t>(id >> 8);
    info.r = static_cast<std::uint8_t>(id >> 16);
    info.n = static_cast<std::uint8_t>(id >> 24);
    info.sectorCount = fields.SectorCount();
    info.density = fields.Density();
    info.deleted = fields.Deleted();
    info.status = fields.Status();
    info.dataLength = fields.DataLength();
    return info;
}

// One record of a walk: its header, decoded, and where it lies.
struct WalkRecord {
    RecordInfo info;  // the header as stored: ID, count, density, deleted, status, data length
    std::int64_t position = 0;  // where its 16-byte header lies in the file; the data follows
};

// The records that follow a record in the file are the same whichever walk reaches it, so each
// kept record also knows the kept record that follows it (the one whose header lies right after
// its data), once a walk has gone from the one to the other.
//
// Records come in a walk at a time, when the walk is over. A walk's positions rise, so its new
// records make a sorted list of positions of their own; a list is merged with the one before it
// while that one is at most twice its size, so there are at most log2(kMostKept) + 1 lists and
// each position is moved at most as often. Nothing is hashed: no file can make a look-up
// slower than a binary search in each list.
//
// A walk asks, at each record it is about to read, whether one is kept there, at rising
// positions. Its cursor keeps where the walk has got to in each list, so a record before the
// next kept position costs one comparison.
//
// Bound: at most kMostKept records, four of the longest walks (4 bytes of ID, 8 of fields, 4 of
// follower and 8 of list entry, and up to 4 more while lists are merged: 7 MiB at the most); a
// walk whose new records would pass it is not kept. (Where a file has more records than that to
// share, later walks read them from the file again, each walk still at most
// kMaxRecordsPerTrack records.)
class KnownRecords {
  public:
    static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    static constexpr std::size_t kMostKept = std::size_t{1} << 18;
    static constexpr std::int64_t kNoPosition = std::numeric_limits<std::int64_t>::max();
    static constexpr std::uint64_t kNoVersion = std::numeric_limits<std::uint64_t>::max();
    static_assert(kMostKept >= static_cast<std::size_t>(kMaxRecordsPerTrack),
                  "a whole walk can be kept");

    // A piece of a walk from one source: the records from its `first` on, up to the next
    // segment's first, either read from the file (kept == kNone) or kept before, from record
    // `kept` to record `lastKept`, each the follower of the one before.
    struct WalkSegment {
        std::size_t first = 0;
        std::uint32_t kept = kNone;
        std::uint32_t lastKept = kNone;
    };

    // The records of a walk, in its order, as Keep takes them. Record i lies at
    // start + 16 * i + dataBefore[i].
    struct Walk {
        std::int64_t start = 0;
        const std::uint32_t* ids = nullptr;
        const KeptFields* fields = nullptr;
        const std::uint32_t* dataBefore = nullptr;
        std::size_t count = 0;
        const std::vector<WalkSegment>* segments = nullptr;
        std::size_t fresh = 0;  // of them read from the file
        // Version() when the walk began: a record it read can have been kept since only where
        // other records were kept after that.
        std::uint64_t versionAtStart = kNoVersion;
    };

    void Clear();

    // Changes whenever records are kept.
    std::uint64_t Version() const { return version_; }

    // The ID and the other fields of kept record `index`. Its position is where the walk that
    // reached it had got to, so the store keeps none of its own beside the lists.
    std::uint32_t Id(std::uint32_t index) const { return ids_[index]; }
    const KeptFields& Fields(std::uint32_t index) const { return fields_[index]; }

    // The kept record that follows record `index`; kNone when no walk has gone on from it.
    std::uint32_t Follower(std::uint32_t index) const { return followers_[index]; }

    // Where a walk has got to in looking for kept records: each Find with it asks for a position
    // past the one before. Made anew by the first Find after the kept records changed.
    struct Cursor {
        std::vector<std::size_t> looked;  // in each list, the first entry not before the last Find
        std::int64_t nextKept = kNoPosition;  // the least of those
        std::uint64_t madeFor = kNoVersion;   // the version of the lists it was made for
    };

    // The kept record whose header lies at `position`; kNone when there is none.
    std::uint32_t Find(Cursor& cursor, std::int64_t position) const {
        if (cursor.madeFor != version_) {
            LookFrom(cursor, position);
        }
        return position < cursor.nextKept ? kNone : FindOnward(cursor, position);
    }

    // Where the first kept record at or past `position` lies (kNoPosition when none does), for a
    // cursor whose last Find asked for `position` or less.
    std::int64_t NextKept(Cursor& cursor, std::int64_t position) const {
        if (cursor.madeFor != version_) {
            LookFrom(cursor, position);
        }
        return cursor.nextKept;
    }

    // Keeps the records of `walk` that were read from the file (once each: one that another walk
    // has had kept since is taken as that one), and links each record of it to the one after.
    void Keep(const Walk& walk);

  private:
    // A list entry: a position and the index of its record, as one value that sorts by the
    // position. Positions stay below 2^40: 64 images of under 2 GiB, a track offset under 2 GiB
    // and a walk of under 2^32 bytes.
    static constexpr int kIndexBits = 24;
    static_assert(kMostKept <= (std::size_t{1} << kIndexBits), "an index fits in its bits");
    static std::uint64_t EntryOf(std::int64_t position, std::uint32_t index) {
        return static_cast<std::uint64_t>(position) << kIndexBits | index;
    }
    static std::int64_t PositionOf(std::uint64_t entry) {
        return static_cast<std::int64_t>(entry >> kIndexBits);
    }

    void LookFrom(Cursor& cursor, std::int64_t position) const;
    std::uint32_t FindOnward(Cursor& cursor, std::int64_t position) const;
    // Keeps records `from` to `to` - 1 of `walk`, read from the file, the one before them being
    // kept record `before` (kNone: none); returns the index of the last. With `once`, a record
    // kept since the walk read it is not kept again.
    std::uint32_t KeepRead(const Walk& walk, std::size_t from, std::size_t to, std::uint32_t before,
                           bool once);
    // Where list `list` begins in entries_.
    std::size_t ListBegin(std::size_t list) const { return list == 0 ? 0 : listEnds_[list - 1]; }
    // Takes the entries from the end of the last list to the end of entries_ as a list (or as
    // more of the last list, when they lie past every entry), and merges it with the lists
    // before it while the one before is at most twice its size.
    void AddList();
    // Merges the sorted lists from entry `begin` to `middle` and from `middle` to `end`.
    void MergeLists(std::size_t begin, std::size_t middle, std::size_t end);

    // Of each kept record, kMostKept at the most:
    std::unique_ptr<std::uint32_t[]> ids_;
    std::unique_ptr<KeptFields[]> fields_;
    std::unique_ptr<std::uint32_t[]> followers_;
    std::size_t count_ = 0;  // records kept
    // The lists one after the other, each sorted and under half the size of the one before; made
    // once, so that no list allocates memory of its own.
    std::vector<std::uint64_t> entries_;
    std::vector<std::size_t> listEnds_;  // where each list ends in entries_
    std::uint64_t lastEntry_ = 0;        // the greatest entry of all lists
    // The shorter of two lists being merged (at most half of all entries), made once.
    std::unique_ptr<std::uint64_t[]> aside_;
    std::uint64_t version_ = 0;  // changes with every change of the lists
    Cursor keeping_;             // Keep's own
};

}  // namespace d88
