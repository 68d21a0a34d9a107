#include "d88/record_chain.h"

#include <algorithm>
#include <cstring>

namespace d88 {

void RecordChain::Clear() {
    held_.reset();
    begin_ = end_ = 0;
    next_ = -1;
    chainEnded_ = false;
    start_ = -1;
    index_.clear();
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
    index_.clear();
    // The first held record that does not lie before `start`: the positions rise with the places.
    std::size_t low = begin_;
    std::size_t high = end_;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (Held(middle).position < start) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if ((low < end_ && Held(low).position == start) || (low == end_ && start == next_)) {
        first_ = low;  // a record of the chain, or where the chain goes on
        return;
    }
    begin_ = end_ = first_ = 0;
    next_ = start;
    chainEnded_ = false;
}

std::size_t RecordChain::Walked() {
    const std::size_t read = end_ - first_;
    // Locals, so that the loop need not read the fields again after each record.
    std::size_t checked = checked_;
    for (; checked < read && length_ == kLengthUnknown; ++checked) {
        if (EndsAfter(checked, Held(first_ + checked).SectorCount())) {
            length_ = checked + 1;
        }
    }
    checked_ = checked;
    return read < length_ ? read : length_;
}

const ChainRecord* RecordChain::At(std::size_t i) {
    while (i >= Walked()) {
        if (length_ != kLengthUnknown || !ReadOn()) {
            return nullptr;
        }
    }
    return &Held(first_ + i);
}

const ChainRecord* RecordChain::Find(std::uint32_t id) {
    if (const auto indexed = index_.find(id); indexed != index_.end()) {
        return &Held(first_ + indexed->second);
    }
    while (!searchEnded_) {
        // The records read but not yet searched, with the walk's rule applied as they are. This
        // loop is the costliest of the reader: it keeps what it works with in locals, and goes
        // through runs of records alike (as in a long run of fillers) without stopping.
        const ChainRecord* const held = held_.get();
        const std::size_t first = first_;
        const std::size_t read = std::min(end_ - first, length_);
        std::size_t searched = searched_;
        // The ID of the record before, which a record must differ from to be indexed: for the
        // walk's first record, one that differs from its own.
        std::uint32_t lastId = 0;
        if (searched < read) {
            lastId = searched > 0 ? Held(first + searched - 1).Id() : ~Held(first).Id();
        }
        while (searched < read) {
            const ChainRecord& record = held[(first + searched) % kChainRoom];
            const std::size_t count = record.SectorCount();
            const std::uint32_t recordId = record.Id();
            if (count != 0 && recordId == lastId && !EndsAfter(searched, count)) {
                ++searched;  // like the record before, which did not end the search either
                continue;
            }
            if (count == 0) {
                searchEnded_ = true;
                break;
            }
            if (EndsAfter(searched, count)) {
                length_ = searched + 1;
            }
            // Only the first record of an ID is ever found, so only an ID that differs from the
            // one before it can be new to the index.
            index_.emplace(recordId, static_cast<std::uint32_t>(searched));
            lastId = recordId;
            ++searched;
            if (recordId == id) {
                searched_ = searched;
                checked_ = std::max(checked_, searched);
                return &record;
            }
            if (searched == length_) {
                break;
            }
        }
        searched_ = searched;
        checked_ = std::max(checked_, searched);
        searchEnded_ = searchEnded_ || searched == length_ || !ReadOn();
    }
    return nullptr;
}

bool RecordChain::ReadOn() {
    if (chainEnded_) {
        return false;
    }
    std::size_t inPlace = 0;
    const std::uint8_t* bytes = file_.View(next_, kRecordHeaderSize, inPlace);
    if (bytes == nullptr) {
        chainEnded_ = true;
        return false;
    }
    if (!held_) {
        held_.reset(new ChainRecord[kChainRoom]);  // filled as records are read
    }
    // As many records as lie at hand, while none of them takes the place of the present walk's
    // first. In locals: the stores of the records might change the fields, as far as the
    // compiler can tell, so it would read them again after each.
    ChainRecord* const held = held_.get();
    const std::size_t last = first_ + kChainRoom;  // one past the last place there is room for
    std::size_t end = end_;
    std::int64_t next = next_;
    std::size_t offset = 0;
    do {
        ChainRecord& record = held[end++ % kChainRoom];
        std::memcpy(record.header.data(), bytes + offset, kRecordHeaderSize);
        record.position = next;
        const std::size_t step =
            kRecordHeaderSize + ReadLe16(bytes + offset + kRecordDataLengthOffset);
        next += static_cast<std::int64_t>(step);
        offset += step;
    } while (offset <= inPlace - kRecordHeaderSize && end < last);
    end_ = end;
    next_ = next;
    if (end_ - begin_ > kChainRoom) {
        begin_ = end_ - kChainRoom;
    }
    return true;
}

}  // namespace d88
