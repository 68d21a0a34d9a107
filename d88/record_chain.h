// The sector records of a D88 file as walks over its tracks reach them, each read once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <unordered_map>

#include "d88/d88_format.h"
#include "d88/image_file.h"

namespace d88 {

// One record of the chain: its header as stored, and where it lies in the file (its data
// follows the header).
struct ChainRecord {
    std::array<std::uint8_t, kRecordHeaderSize> header;
    std::int64_t position;

    RecordInfo Info() const { return DecodeRecordHeader(header.data()); }
    std::uint16_t SectorCount() const { return ReadLe16(header.data() + kRecordCountOffset); }
    std::uint16_t DataLength() const { return ReadLe16(header.data() + kRecordDataLengthOffset); }
    // Its ID (C, H, R, N) as one value, for Find: IdOf its four bytes.
    std::uint32_t Id() const { return ReadLe32(header.data() + kRecordCylinderOffset); }

    static constexpr std::uint32_t IdOf(std::uint8_t c, std::uint8_t h, std::uint8_t r,
                                        std::uint8_t n) {
        return std::uint32_t{c} | std::uint32_t{h} << 8 | std::uint32_t{r} << 16 |
               std::uint32_t{n} << 24;
    }
};
static_assert(kRecordCylinderOffset + 1 == kRecordHeadOffset &&
                  kRecordHeadOffset + 1 == kRecordSectorOffset &&
                  kRecordSectorOffset + 1 == kRecordSizeCodeOffset,
              "an ID is four bytes in a row, C first");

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
// chain's end; a walk that starts anywhere else starts a new chain. The searches of a walk look
// sectors up by ID in an index that they fill as they go through its records, so each record of
// a walk is looked at once, however often the walk is searched.
//
// Bound: the chain holds the last kChainRoom records read (24 bytes each, 3 MiB), room for two
// walks; a walk reads and indexes at most kMaxRecordsPerTrack records.
class RecordChain {
  public:
    static constexpr std::size_t kChainRoom = std::size_t{1} << 17;
    static_assert(kChainRoom >= 2 * static_cast<std::size_t>(kMaxRecordsPerTrack),
                  "the chain holds the present walk and one before it");

    explicit RecordChain(ImageFile& file) : file_(file) {}

    // Forgets every record: the file was closed, or another one opened.
    void Clear();

    // Makes the walk from the record whose header lies at `start` the present one.
    void WalkFrom(std::int64_t start);

    // Record `i` of the present walk, read if need be; null when the walk ends before it. The
    // pointer holds until the next call.
    const ChainRecord* At(std::size_t i);

    // The first record of the present walk whose Id() is `id` that a sector search reaches;
    // null when there is none. The pointer holds until the next call.
    const ChainRecord* Find(std::uint32_t id);

  private:
    static constexpr std::size_t kLengthUnknown = std::numeric_limits<std::size_t>::max();

    // Whether a walk ends after its record `i`, which claims the sector count `count`.
    static bool EndsAfter(std::size_t i, std::size_t count) {
        return i + 1 == count || i + 1 == static_cast<std::size_t>(kMaxRecordsPerTrack);
    }

    ChainRecord& Held(std::size_t place) { return held_[place % kChainRoom]; }

    // How many records of the present walk are read, after the walk's rule has been applied to
    // those read since it last was.
    std::size_t Walked();

    // Reads the record after the chain's last, and the ones after it whose headers lie at hand in
    // memory. False when there is none: the file ends before a whole header.
    bool ReadOn();

    ImageFile& file_;
    // The chain's records by their place in it: those from place begin_ up to end_ are held,
    // place p at held_[p % kChainRoom]. Made at the first reading.
    std::unique_ptr<ChainRecord[]> held_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::int64_t next_ = -1;   // where the record after the chain's last lies
    bool chainEnded_ = false;  // no whole record header lies there

    // The present walk: the chain's records from place first_ on.
    std::int64_t start_ = -1;
    std::size_t first_ = 0;
    std::size_t checked_ = 0;              // records that the walk's rule was applied to
    std::size_t length_ = kLengthUnknown;  // how many records the walk has, once that is known
    std::size_t searched_ = 0;             // records that searches looked at and indexed
    bool searchEnded_ = false;             // they reached the end of the search
    std::unordered_map<std::uint32_t, std::uint32_t> index_;  // an ID's first place in the walk
};

}  // namespace d88
