#include "d88/record_chain.h"

#include <algorithm>

namespace d88 {

namespace {

constexpr std::size_t kFirstEntries = 64;

}  // namespace

std::size_t IdIndex::EntryOf(std::uint32_t id) const {
    const std::size_t mask = entries_.size() - 1;
    // Fibonacci hashing: the product's high bits mix all of the ID's.
    std::size_t entry = (std::uint64_t{id} * 0x9E3779B97F4A7C15u >> 32) & mask;
    while (entries_[entry] != 0 && static_cast<std::uint32_t>(entries_[entry]) != id) {
        entry = (entry + 1) & mask;
    }
    return entry;
}

std::uint32_t IdIndex::Find(std::uint32_t id) const {
    if (count_ == 0) {
        return kNone;
    }
    const std::uint64_t held = entries_[EntryOf(id)];
    return held != 0 ? static_cast<std::uint32_t>(held >> 32) - 1 : kNone;
}

void IdIndex::Add(std::uint32_t id, std::uint32_t place) {
    if (2 * (count_ + 1) > entries_.size() && Find(id) == kNone) {
        std::vector<std::uint64_t> old(std::max(kFirstEntries, 2 * entries_.size()), 0);
        old.swap(entries_);
        for (const std::uint64_t held : old) {
            if (held != 0) {
                entries_[EntryOf(static_cast<std::uint32_t>(held))] = held;
            }
        }
    }
    std::uint64_t& entry = entries_[EntryOf(id)];
    if (entry == 0) {
        entry = (std::uint64_t{place} + 1) << 32 | id;
        ++count_;
    }
}

void IdIndex::Clear() {
    // Back to the first size, so that a large walk before costs no time in the walks after it.
    if (count_ > 0) {
        entries_.assign(kFirstEntries, 0);
        count_ = 0;
    }
}

void RecordChain::Clear() {
    ids_.reset();
    counts_.reset();
    positions_.reset();
    begin_ = end_ = 0;
    next_ = -1;
    chainEnded_ = false;
    start_ = -1;
    index_.Clear();
}

void RecordChain::WalkFrom(std::int64_t start) {
    if (start == start_) {
        return;
    }
    start_ = start;
    checked_ = 0;
    length_ = kLengthUnknown;
    searched_ = 0;
    searchEnded_ = false;
    index_.Clear();
    readAhead_ = kFirstReadAhead;
    // The first held record that does not lie before `start`: the positions rise with the places.
    std::size_t low = begin_;
    std::size_t high = end_;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (positions_[Slot(middle)] < start) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if ((low < end_ && positions_[Slot(low)] == start) || (low == end_ && start == next_)) {
        first_ = low;  // a record of the chain, or where the chain goes on
        return;
    }
    begin_ = end_ = first_ = 0;
    next_ = start;
    chainEnded_ = false;
}

bool RecordChain::Walks(std::size_t i) {
    while (checked_ <= i && length_ == kLengthUnknown) {
        if (first_ + checked_ == end_ && !ReadOn()) {
            length_ = checked_;
            break;
        }
        if (EndsAfter(checked_, counts_[Slot(first_ + checked_)])) {
            length_ = checked_ + 1;
        }
        ++checked_;
    }
    return i < length_;
}

std::int64_t RecordChain::PositionOf(std::size_t i) {
    return Walks(i) ? positions_[Slot(first_ + i)] : -1;
}

std::size_t RecordChain::NextUnlike(const std::uint32_t* ids, const std::uint16_t* counts,
                                    std::size_t first, std::size_t from, std::size_t to,
                                    std::uint32_t id) {
    // A walk of fillers may run to 65,535 records, so they are looked at a stretch at a time,
    // compared without a branch for each record, which the compiler does in vectors: stretches
    // that hold no record at the walk's last place, and whose slots follow one another.
    constexpr std::size_t kStretch = 32;
    constexpr auto kMost = static_cast<std::size_t>(kMaxRecordsPerTrack);
    std::size_t i = from;
    while (to - i >= kStretch && i + kStretch < kMost && Slot(first + i) + kStretch <= kChainRoom) {
        const std::uint32_t* const stretchIds = ids + Slot(first + i);
        const std::uint16_t* const stretchCounts = counts + Slot(first + i);
        // A record ends the walk where its count is its place + 1.
        const auto ending = static_cast<std::uint32_t>(i + 1);
        std::uint32_t unlike = 0;
        for (std::uint32_t k = 0; k < kStretch; ++k) {
            const std::uint32_t count = stretchCounts[k];
            unlike |= static_cast<std::uint32_t>(stretchIds[k] != id) |
                      static_cast<std::uint32_t>(count == 0) |
                      static_cast<std::uint32_t>(count == ending + k);
        }
        if (unlike != 0) {
            break;
        }
        i += kStretch;
    }
    for (; i < to; ++i) {
        const std::size_t slot = Slot(first + i);
        const std::size_t count = counts[slot];
        if (ids[slot] != id || count == 0 || EndsAfter(i, count)) {
            return i;
        }
    }
    return to;
}

std::size_t RecordChain::Find(std::uint8_t c, std::uint8_t h, std::uint8_t r, std::uint8_t n) {
    const std::uint8_t bytes[] = {c, h, r, n};
    const std::uint32_t id = IdOf(bytes);
    if (const std::uint32_t indexed = index_.Find(id); indexed != IdIndex::kNone) {
        return indexed;
    }
    while (!searchEnded_) {
        // The records read but not yet searched, with the walk's rule applied as they are. This
        // loop is the costliest of the reader, on long runs of records alike (as of fillers): it
        // keeps what it works with in locals, and goes through such runs in a loop of its own.
        const std::uint32_t* const ids = ids_.get();
        const std::uint16_t* const counts = counts_.get();
        const std::size_t first = first_;
        const std::size_t read = std::min(end_ - first, length_);
        std::size_t searched = searched_;
        // The ID of the record before, which a record must differ from to be indexed: for the
        // walk's first record, one that differs from its own.
        std::uint32_t lastId = 0;
        if (searched < read) {
            lastId = searched > 0 ? ids[Slot(first + searched - 1)] : ~ids[Slot(first)];
        }
        while (searched < read) {
            // Past the records like the one before, which did not end the search either.
            searched = NextUnlike(ids, counts, first, searched, read, lastId);
            if (searched == read) {
                break;
            }
            const std::size_t slot = Slot(first + searched);
            const std::size_t count = counts[slot];
            const std::uint32_t recordId = ids[slot];
            if (count == 0) {
                searchEnded_ = true;
                break;
            }
            if (EndsAfter(searched, count)) {
                length_ = searched + 1;
            }
            // Only the first record of an ID is ever found, so only an ID that differs from the
            // one before it can be new to the index.
            index_.Add(recordId, static_cast<std::uint32_t>(searched));
            lastId = recordId;
            ++searched;
            if (recordId == id) {
                searched_ = searched;
                checked_ = std::max(checked_, searched);
                return searched - 1;
            }
            if (searched == length_) {
                break;
            }
        }
        searched_ = searched;
        checked_ = std::max(checked_, searched);
        searchEnded_ = searchEnded_ || searched == length_ || !ReadOn();
    }
    return kNone;
}

bool RecordChain::ReadOn() {
    if (chainEnded_) {
        return false;
    }
    std::size_t viewed = 0;
    const std::uint8_t* bytes = file_.View(next_, kRecordHeaderSize, viewed);
    if (bytes == nullptr) {
        chainEnded_ = true;
        return false;
    }
    const std::size_t inPlace = viewed;
    if (!ids_) {
        // Filled as records are read.
        ids_.reset(new std::uint32_t[kChainRoom]);
        counts_.reset(new std::uint16_t[kChainRoom]);
        positions_.reset(new std::int64_t[kChainRoom]);
    }
    // As many records as lie at hand, while none of them takes the place of the present walk's
    // first, and up to the end of the slots (the next reading goes on at their start). In
    // locals: the stores of the records might change the fields, as far as the compiler can
    // tell, so it would read them again after each.
    const std::size_t slot = Slot(end_);
    const std::size_t most = std::min(first_ + kChainRoom - end_, kChainRoom - slot);
    const std::size_t lastOffset = std::min(inPlace - kRecordHeaderSize, readAhead_);
    readAhead_ = std::min(2 * readAhead_, kMostReadAhead);
    std::uint32_t* const ids = ids_.get() + slot;
    std::uint16_t* const counts = counts_.get() + slot;
    std::int64_t* const positions = positions_.get() + slot;
    std::int64_t next = next_;
    std::size_t offset = 0;
    std::size_t taken = 0;
    const auto take = [&](const std::uint8_t* header, std::int64_t position) {
        ids[taken] = IdOf(header + kRecordCylinderOffset);
        counts[taken] = ReadLe16(header + kRecordCountOffset);
        positions[taken] = position;
        ++taken;
    };
    const auto stepOf = [bytes](std::size_t at) {
        return kRecordHeaderSize + ReadLe16(bytes + at + kRecordDataLengthOffset);
    };
    // Where records of one length follow one another (a formatted track, a run of fillers),
    // where each of the next ones lies is known before any of them is read: after two records
    // of one length the next kBatch are checked, without a branch for each, and taken together
    // when all have that length too, so that reading each need not wait for the length of the
    // one before. A batch is not tried again before the records that made one fail.
    constexpr std::size_t kBatch = 16;
    std::size_t lastStep = 0;
    std::size_t batchFrom = 0;
    do {
        take(bytes + offset, next);
        const std::size_t step = stepOf(offset);
        next += static_cast<std::int64_t>(step);
        offset += step;
        if (step == lastStep && taken >= batchFrom && offset + (kBatch - 1) * step <= lastOffset &&
            most - taken >= kBatch) {
            std::size_t unlike = 0;
            for (std::size_t k = 0; k < kBatch; ++k) {
                unlike |= stepOf(offset + k * step) ^ step;
            }
            if (unlike == 0) {
                for (std::size_t k = 0; k < kBatch; ++k) {
                    take(bytes + offset + k * step, next + static_cast<std::int64_t>(k * step));
                }
                offset += kBatch * step;
                next += static_cast<std::int64_t>(kBatch * step);
            } else {
                batchFrom = taken + kBatch;
            }
        }
        lastStep = step;
    } while (offset <= lastOffset && taken < most);
    const std::size_t end = end_ + taken;
    end_ = end;
    next_ = next;
    if (end_ - begin_ > kChainRoom) {
        begin_ = end_ - kChainRoom;
    }
    return true;
}

}  // namespace d88
