#include "d88/known_records.h"

#include <algorithm>

namespace d88 {

void KnownRecords::Clear() {
    ids_.clear();
    fields_.clear();
    followers_.clear();
    entries_.clear();
    listEnds_.clear();
    StopLooking();
}

void KnownRecords::StopLooking() {
    looked_.clear();
    nextKept_ = std::numeric_limits<std::int64_t>::max();
}

void KnownRecords::LookFrom(std::int64_t position) {
    looked_.assign(listEnds_.size(), 0);
    nextKept_ = std::numeric_limits<std::int64_t>::max();
    const std::uint64_t first = EntryOf(position, 0);
    for (std::size_t i = 0; i < listEnds_.size(); ++i) {
        const auto begin = entries_.begin() + static_cast<std::ptrdiff_t>(ListBegin(i));
        const auto end = entries_.begin() + static_cast<std::ptrdiff_t>(listEnds_[i]);
        looked_[i] =
            static_cast<std::size_t>(std::lower_bound(begin, end, first) - entries_.begin());
        if (looked_[i] < listEnds_[i]) {
            nextKept_ = std::min(nextKept_, PositionOf(entries_[looked_[i]]));
        }
    }
}

std::uint32_t KnownRecords::FindOnward(std::int64_t position) {
    const std::uint64_t first = EntryOf(position, 0);
    std::uint32_t found = kNone;
    nextKept_ = std::numeric_limits<std::int64_t>::max();
    for (std::size_t i = 0; i < listEnds_.size(); ++i) {
        const std::size_t end = listEnds_[i];
        std::size_t& at = looked_[i];
        if (at < end && entries_[at] < first) {
            // Steps that double, then a binary search within the last: the cost grows with the
            // log of how far the walk went since, not with the list's length.
            std::size_t step = 1;
            while (at + step < end && entries_[at + step] < first) {
                at += step;
                step *= 2;
            }
            const auto from = entries_.begin() + static_cast<std::ptrdiff_t>(at);
            const auto to =
                entries_.begin() + static_cast<std::ptrdiff_t>(std::min(at + step, end));
            at = static_cast<std::size_t>(std::lower_bound(from, to, first) - entries_.begin());
        }
        if (at < end) {
            if (PositionOf(entries_[at]) == position) {
                found = static_cast<std::uint32_t>(entries_[at] & ((1u << kIndexBits) - 1));
            }
            nextKept_ = std::min(nextKept_, PositionOf(entries_[at]));
        }
    }
    return found;
}

void KnownRecords::Keep(const Walk& walk) {
    if (ids_.size() + walk.fresh > kMostKept) {
        StopLooking();
        return;
    }
    if (ids_.capacity() == 0) {
        // Made once: a store that grew by doubling would copy itself, and touch new memory,
        // again and again.
        ids_.reserve(kMostKept);
        fields_.reserve(kMostKept);
        followers_.reserve(kMostKept);
        entries_.reserve(kMostKept);
    }
    const std::vector<WalkPart>& parts = *walk.parts;
    std::uint32_t before = kNone;  // the last record of the part before
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const WalkPart& part = parts[i];
        const std::size_t end = i + 1 < parts.size() ? parts[i + 1].first : walk.count;
        if (part.first >= end) {
            continue;
        }
        const std::uint32_t first =
            part.kept != kNone ? part.kept : static_cast<std::uint32_t>(ids_.size());
        const std::uint32_t last =
            part.kept != kNone ? part.lastKept : KeepRead(walk, part.first, end, part.position);
        if (before != kNone) {
            followers_[before] = first;
        }
        before = last;
    }
    if (walk.fresh != 0) {
        AddList();
    }
    StopLooking();
}

std::uint32_t KnownRecords::KeepRead(const Walk& walk, std::size_t from, std::size_t to,
                                     std::int64_t position) {
    for (std::size_t i = from; i < to; ++i) {
        const auto index = static_cast<std::uint32_t>(ids_.size());
        ids_.push_back(walk.ids[i]);
        fields_.push_back(walk.fields[i]);
        followers_.push_back(i + 1 < to ? index + 1 : kNone);
        entries_.push_back(EntryOf(position, index));
        position += static_cast<std::int64_t>(kRecordHeaderSize) + walk.fields[i].DataLength();
    }
    return static_cast<std::uint32_t>(ids_.size() - 1);
}

void KnownRecords::AddList() {
    listEnds_.push_back(entries_.size());
    while (listEnds_.size() >= 2) {
        const std::size_t begin = ListBegin(listEnds_.size() - 2);
        const std::size_t middle = listEnds_[listEnds_.size() - 2];
        const std::size_t end = listEnds_.back();
        if (middle - begin > 2 * (end - middle)) {
            break;
        }
        // The first list is set aside, and the two merged into where both lay: the merge never
        // writes past the next entry of the second list that it has still to read.
        aside_.assign(entries_.begin() + static_cast<std::ptrdiff_t>(begin),
                      entries_.begin() + static_cast<std::ptrdiff_t>(middle));
        std::size_t fromAside = 0;
        std::size_t fromSecond = middle;
        std::size_t out = begin;
        while (fromAside < aside_.size() && fromSecond < end) {
            entries_[out++] = aside_[fromAside] < entries_[fromSecond] ? aside_[fromAside++]
                                                                       : entries_[fromSecond++];
        }
        while (fromAside < aside_.size()) {
            entries_[out++] = aside_[fromAside++];
        }
        // What is left of the second list already lies where it belongs.
        listEnds_.pop_back();
        listEnds_.back() = end;
    }
}

}  // namespace d88
