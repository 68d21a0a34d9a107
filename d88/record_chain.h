// The sector records of a D88 file as walks over its tracks reach them, each decoded once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include "d88/d88_format.h"
#include "d88/image_file.h"

namespace d88 {

// One decoded record, and where its header lies in the file (its data follows the header).
struct ChainRecord {
    RecordInfo info;
    std::int64_t position = 0;
};

// A walk starts at the first record of a track and goes from each record to the one that
// follows its data. It ends
// - after the record whose sector count, less one, is that record's place in the walk (a
//   track of 26 records that each claim 26 ends after its 26th),
// - after kMaxRecordsPerTrack records, the most that a sector count can claim,
// - where the file ends, or a read fails, before a whole record header.
// A sector search ends sooner: at a record whose sector count is 0, which it never returns.
//
// The records that follow a given place in the file are always the same, so the decoded ones
// are kept as one chain, in file order (each lies past the one before it), and a walk that
// starts at a record of the chain takes over what follows it there, decoding only past the
// chain's end; a walk that starts anywhere else starts a new chain. The searches of a walk look
// sectors up by ID in an index that they fill as they go through its records, so each record of
// a walk is looked at once, however often the walk is searched.
//
// Bound: the chain holds at most kChainRoom records (24 bytes each, 3 MiB), dropping those
// before the present walk to make room; a walk decodes and indexes at most kMaxRecordsPerTrack
// records.
class RecordChain {
  public:
    static constexpr std::size_t kChainRoom = 2 * static_cast<std::size_t>(kMaxRecordsPerTrack);

    explicit RecordChain(ImageFile& file) : file_(file) {}

    // Forgets every record: the file was closed, or another one opened.
    void Clear();

    // Makes the walk from the record whose header lies at `start` the present one.
    void WalkFrom(std::int64_t start);

    // Record `i` of the present walk, decoded if need be; null when the walk ends before it. The
    // pointer holds until the next call.
    const ChainRecord* At(std::size_t i);

    // The first record of the present walk with the ID `id` (see IdOf) that a sector search
    // reaches; null when there is none. The pointer holds until the next call.
    const ChainRecord* Find(std::uint32_t id);

    // A sector ID as one value, for Find.
    static constexpr std::uint32_t IdOf(std::uint8_t c, std::uint8_t h, std::uint8_t r,
                                        std::uint8_t n) {
        return std::uint32_t{c} | std::uint32_t{h} << 8 | std::uint32_t{r} << 16 |
               std::uint32_t{n} << 24;
    }

  private:
    static constexpr std::size_t kLengthUnknown = std::numeric_limits<std::size_t>::max();

    // Decodes the record after the chain's last, and the ones after it whose headers lie at hand
    // in memory. False when there is none: the file ends before a whole header.
    bool DecodeOn();

    ImageFile& file_;
    std::vector<ChainRecord> records_;  // the chain
    std::int64_t next_ = -1;            // where the record after the chain's last lies
    bool chainEnded_ = false;           // no whole record header lies there

    // The present walk: the chain's records from first_ on.
    std::int64_t start_ = -1;
    std::size_t first_ = 0;
    std::size_t checked_ = 0;                // records of the walk whose counts were looked at
    std::size_t length_ = kLengthUnknown;    // the walk's length, once a count or the file ends it
    std::size_t searched_ = 0;               // records that searches looked at and indexed
    bool searchEnded_ = false;               // they reached the end of the search
    std::uint32_t lastSearchedId_ = 0;       // the ID of the last of them
    std::unordered_map<std::uint32_t, std::uint32_t> index_;  // an ID's first place in the walk
};

}  // namespace d88
