#include "d88/known_records.h"

#include <algorithm>
#include <iterator>

namespace d88 {

void KnownRecords::Clear() {
    headers_.clear();
    followers_.clear();
    lists_.clear();
    looked_.clear();
    nextKept_ = std::numeric_limits<std::int64_t>::max();
}

void KnownRecords::LookFrom(std::int64_t position) {
    looked_.assign(lists_.size(), 0);
    nextKept_ = std::numeric_limits<std::int64_t>::max();
    const std::uint64_t first = EntryOf(position, 0);
    for (std::size_t i = 0; i < lists_.size(); ++i) {
        const std::vector<std::uint64_t>& list = lists_[i];
        looked_[i] = static_cast<std::size_t>(std::lower_bound(list.begin(), list.end(), first) -
                                              list.begin());
        if (looked_[i] < list.size()) {
            nextKept_ = std::min(nextKept_, PositionOf(list[looked_[i]]));
        }
    }
}

std::uint32_t KnownRecords::FindOnward(std::int64_t position) {
    const std::uint64_t first = EntryOf(position, 0);
    std::uint32_t found = kNone;
    nextKept_ = std::numeric_limits<std::int64_t>::max();
    for (std::size_t i = 0; i < lists_.size(); ++i) {
        const std::vector<std::uint64_t>& list = lists_[i];
        std::size_t& at = looked_[i];
        if (at < list.size() && list[at] < first) {
            // Steps that double, then a binary search within the last: the cost grows with the
            // log of how far the walk went since, not with the list's length.
            std::size_t step = 1;
            while (at + step < list.size() && list[at + step] < first) {
                at += step;
                step *= 2;
            }
            const auto end =
                list.begin() + static_cast<std::ptrdiff_t>(std::min(at + step, list.size()));
            at = static_cast<std::size_t>(
                std::lower_bound(list.begin() + static_cast<std::ptrdiff_t>(at), end, first) -
                list.begin());
        }
        if (at < list.size()) {
            if (PositionOf(list[at]) == position) {
                found = static_cast<std::uint32_t>(list[at] & ((1u << kIndexBits) - 1));
            }
            nextKept_ = std::min(nextKept_, PositionOf(list[at]));
        }
    }
    return found;
}

void KnownRecords::Keep(const StoredRecord* records, std::uint32_t* indices, std::size_t count) {
    const auto fresh = static_cast<std::size_t>(std::count(indices, indices + count, kNone));
    if (headers_.size() + fresh > kMostKept) {
        looked_.clear();
        nextKept_ = std::numeric_limits<std::int64_t>::max();
        return;
    }
    if (headers_.capacity() == 0) {
        // Made once: a store that grew by doubling would copy itself, and touch new memory,
        // again and again.
        headers_.reserve(kMostKept);
        followers_.reserve(kMostKept);
    }
    std::vector<std::uint64_t> list;
    list.reserve(fresh);
    for (std::size_t i = 0; i < count; ++i) {
        if (indices[i] == kNone) {
            indices[i] = static_cast<std::uint32_t>(headers_.size());
            headers_.push_back(records[i].header);
            followers_.push_back(kNone);
            list.push_back(EntryOf(records[i].position, indices[i]));
        }
        if (i > 0) {
            followers_[indices[i - 1]] = indices[i];
        }
    }
    if (!list.empty()) {
        AddList(std::move(list));
    }
    looked_.clear();
    nextKept_ = std::numeric_limits<std::int64_t>::max();
}

void KnownRecords::AddList(std::vector<std::uint64_t> list) {
    lists_.push_back(std::move(list));
    while (lists_.size() >= 2 && lists_[lists_.size() - 2].size() <= 2 * lists_.back().size()) {
        std::vector<std::uint64_t>& before = lists_[lists_.size() - 2];
        merged_.clear();
        merged_.reserve(before.size() + lists_.back().size());
        std::merge(before.begin(), before.end(), lists_.back().begin(), lists_.back().end(),
                   std::back_inserter(merged_));
        before.swap(merged_);
        lists_.pop_back();
    }
}

}  // namespace d88
