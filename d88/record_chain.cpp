#include "d88/record_chain.h"

#include <algorithm>

namespace d88 {

void RecordChain::Clear() {
    std::vector<ChainRecord>().swap(records_);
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
    const auto held = std::lower_bound(
        records_.begin(), records_.end(), start,
        [](const ChainRecord& record, std::int64_t position) { return record.position < position; });
    if (held != records_.end() && held->position == start) {
        first_ = static_cast<std::size_t>(held - records_.begin());
    } else if (start == next_) {
        first_ = records_.size();  // the walk goes on where the chain does
    } else {
        records_.clear();
        first_ = 0;
        next_ = start;
        chainEnded_ = false;
    }
}

const ChainRecord* RecordChain::At(std::size_t i) {
    while (checked_ <= i) {
        if (checked_ == length_) {
            return nullptr;
        }
        const std::size_t place = first_ + checked_;
        if (place == records_.size() && !DecodeOn()) {
            length_ = checked_;
            return nullptr;
        }
        ++checked_;
        const std::size_t count = records_[first_ + checked_ - 1].info.sectorCount;
        if (checked_ == count || checked_ == static_cast<std::size_t>(kMaxRecordsPerTrack)) {
            length_ = checked_;
        }
    }
    return &records_[first_ + i];
}

const ChainRecord* RecordChain::Find(std::uint32_t id) {
    if (const auto indexed = index_.find(id); indexed != index_.end()) {
        return &records_[first_ + indexed->second];
    }
    while (!searchEnded_) {
        const ChainRecord* record = At(searched_);
        if (record == nullptr || record->info.sectorCount == 0) {
            searchEnded_ = true;
            break;
        }
        const RecordInfo& info = record->info;
        const std::uint32_t recordId = IdOf(info.c, info.h, info.r, info.n);
        // Only the first record of an ID is ever found, so one with the ID of the record before
        // it (as in a long run of filler records) need not be indexed.
        if (searched_ == 0 || recordId != lastSearchedId_) {
            index_.emplace(recordId, static_cast<std::uint32_t>(searched_));
        }
        lastSearchedId_ = recordId;
        ++searched_;
        if (recordId == id) {
            return record;
        }
    }
    return nullptr;
}

bool RecordChain::DecodeOn() {
    if (chainEnded_) {
        return false;
    }
    if (records_.size() == kChainRoom) {
        // The present walk has not ended, so it holds fewer than kMaxRecordsPerTrack of them:
        // dropping the records before it makes room.
        records_.erase(records_.begin(), records_.begin() + static_cast<std::ptrdiff_t>(first_));
        first_ = 0;
    }
    records_.reserve(kChainRoom);
    std::size_t inPlace = 0;
    const std::uint8_t* bytes = file_.View(next_, kRecordHeaderSize, inPlace);
    if (bytes == nullptr) {
        chainEnded_ = true;
        return false;
    }
    std::size_t offset = 0;
    do {
        const RecordInfo info = DecodeRecordHeader(bytes + offset);
        records_.push_back({info, next_});
        const std::size_t step = kRecordHeaderSize + info.dataLength;
        next_ += static_cast<std::int64_t>(step);
        offset += step;
    } while (offset <= inPlace - kRecordHeaderSize && records_.size() < kChainRoom);
    return true;
}

}  // namespace d88
