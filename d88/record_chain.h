// The sector records of a D88 file as walks over its tracks reach them, each read once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "d88/d88_format.h"
#include "d88/image_file.h"

namespace d88 {

// The first place in a walk of each sector ID that its searches have come to: open addressing
// in a table at most half full, doubled as it fills, and emptied for the next walk in time that
// follows what it held.
class IdIndex {
  public:
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;

    // The place of `id`; kNone when it has none.
    std::uint32_t Find(std::uint32_t id) const;

    // Gives `id` the place `place`, unless it has one already.
    void Add(std::uint32_t id, std::uint32_t place);

    void Clear();

  private:
    // Where `id` is, or the empty entry where it would go.
    std::size_t EntryOf(std::uint32_t id) const;

    // Each entry holds an ID in its low half and its place + 1 in its high half; 0 is empty.
    std::vector<std::uint64_t> entries_;
    std::size_t count_ = 0;
};

// A walk starts at the first record of a track and goes from each record to the one that
// follows its data. It ends
// - after the record whose sector count, less one, is that record's place in the walk (a
//   track of 26 records that each claim 26 ends after its 26th),
// - after kMaxRecordsPerTrack records, the most that a sector count can claim,
// - where the file ends, or a read fails, before a whole record header.
// A sector search ends sooner: at a record whose sector count is 0, which it never returns.
//
// The records that follow a given place in the file are always the same, so the records read
// are kept as one chain, in file order (each lies past the one before it), and a walk that
// starts at a record of the chain takes over what follows it there, reading only past the
// chain's end; a walk that starts anywhere else starts a new chain. Of each record the chain
// keeps what walks and searches go by: its ID, its sector count and where it lies; the rest of
// its header is read again from the file when it is asked for. The searches of a walk look
// sectors up by ID in an index that they fill as they go through its records, so each record of
// a walk is looked at once, however often the walk is searched.
//
// Bound: the chain holds the last kChainRoom records read (14 bytes each, under 2 MiB), room
// for two walks; a walk reads and indexes at most kMaxRecordsPerTrack records.
class RecordChain {
  public:
    static constexpr std::size_t kChainRoom = std::size_t{1} << 17;
    static_assert(kChainRoom >= 2 * static_cast<std::size_t>(kMaxRecordsPerTrack),
                  "the chain holds the present walk and one before it");

    // A place that no record has.
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

    explicit RecordChain(ImageFile& file) : file_(file) {}

    // Forgets every record: the file was closed, or another one opened.
    void Clear();

    // Makes the walk from the record whose header lies at `start` the present one.
    void WalkFrom(std::int64_t start);

    // Where the header of record `i` of the present walk lies in the file, the record read if
    // need be; -1 when the walk ends before it.
    std::int64_t PositionOf(std::size_t i);

    // The place in the present walk of its first record with the ID (c, h, r, n) that a sector
    // search reaches; kNone when there is none.
    std::size_t Find(std::uint8_t c, std::uint8_t h, std::uint8_t r, std::uint8_t n);

  private:
    static constexpr std::size_t kLengthUnknown = std::numeric_limits<std::size_t>::max();
    // How many bytes of the file one reading goes through for records: records ahead of need
    // cost their reading for nothing, so the first reading of a walk takes a few (a search of
    // an identification sector needs the first record of its track, a cut most of a track of
    // some 7 KiB), and each reading after it twice as many as the one before, up to the most.
    static constexpr std::size_t kFirstReadAhead = 1024;
    static constexpr std::size_t kMostReadAhead = 16384;

    // A sector ID's four bytes (C, H, R, N, in that order) as one value.
    static std::uint32_t IdOf(const std::uint8_t* id) { return ReadLe32(id); }
    static_assert(kRecordCylinderOffset + 1 == kRecordHeadOffset &&
                      kRecordHeadOffset + 1 == kRecordSectorOffset &&
                      kRecordSectorOffset + 1 == kRecordSizeCodeOffset,
                  "a record's ID is four bytes in a row");

    // Whether a walk ends after its record `i`, which claims the sector count `count`.
    static bool EndsAfter(std::size_t i, std::size_t count) {
        return i + 1 == count || i + 1 == static_cast<std::size_t>(kMaxRecordsPerTrack);
    }

    static std::size_t Slot(std::size_t place) { return place % kChainRoom; }

    // The first place from `from` on, below `to`, of a record of the present walk (whose first
    // record is at the chain's place `first`) that has another ID than `id`, a sector count of
    // 0, or ends the walk; `to` when there is none.
    static std::size_t NextUnlike(const std::uint32_t* ids, const std::uint16_t* counts,
                                  std::size_t first, std::size_t from, std::size_t to,
                                  std::uint32_t id);

    // Whether the present walk has a record `i`, read and checked against the walk's rule up to
    // it if need be.
    bool Walks(std::size_t i);

    // Reads the record after the chain's last, and the ones after it whose headers lie at hand in
    // memory. False when there is none: the file ends before a whole header.
    bool ReadOn();

    ImageFile& file_;
    // The chain's records by their place in it: those from place begin_ up to end_ are held,
    // place p in slot Slot(p) of each array. Made at the first reading.
    std::unique_ptr<std::uint32_t[]> ids_;  // C, H, R, N as IdOf packs them
    std::unique_ptr<std::uint16_t[]> counts_;
    std::unique_ptr<std::int64_t[]> positions_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::int64_t next_ = -1;                   // where the record after the chain's last lies
    bool chainEnded_ = false;                  // no whole record header lies there
    std::size_t readAhead_ = kFirstReadAhead;  // bytes that the next reading goes through

    // The present walk: the chain's records from place first_ on.
    std::int64_t start_ = -1;
    std::size_t first_ = 0;
    std::size_t checked_ = 0;              // records that the walk's rule was applied to
    std::size_t length_ = kLengthUnknown;  // how many records the walk has, once that is known
    std::size_t searched_ = 0;             // records that searches looked at and indexed
    bool searchEnded_ = false;             // they reached the end of the search
    IdIndex index_;
};

}  // namespace d88
