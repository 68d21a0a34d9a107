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
    const std::size_t first = ids_.size();
    const std::size_t count = to - from;
    ids_.insert(ids_.end(), walk.ids + from, walk.ids + to);
    fields_.insert(fields_.end(), walk.fields + from, walk.fields + to);
    followers_.resize(first + count);
    entries_.resize(first + count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto index = static_cast<std::uint32_t>(first + i);
        followers_[index] = index + 1;
        entries_[index] = EntryOf(position, index);
        position +=
            static_cast<std::int64_t>(kRecordHeaderSize) + walk.fields[from + i].DataLength();
    }
    followers_.back() = kNone;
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
        MergeLists(begin, middle, end);
        listEnds_.pop_back();
        listEnds_.back() = end;
    }
}

void KnownRecords::MergeLists(std::size_t begin, std::size_t middle, std::size_t end) {
    // The shorter list is set aside, and the two merged into where both lay, from the end where
    // the longer one has room: the merge never writes over an entry of the longer list that it
    // has still to read.
    std::uint64_t* const entries = entries_.data();
    if (middle - begin <= end - middle) {
        aside_.assign(entries + begin, entries + middle);
        std::size_t fromAside = 0;
        std::size_t fromSecond = middle;
        std::size_t out = begin;
        while (fromAside < aside_.size() && fromSecond < end) {
            entries[out++] = aside_[fromAside] < entries[fromSecond] ? aside_[fromAside++]
                                                                     : entries[fromSecond++];
        }
        std::copy(aside_.begin() + static_cast<std::ptrdiff_t>(fromAside), aside_.end(),
                  entries + out);
    } else {
        aside_.assign(entries + middle, entries + end);
        std::size_t fromAside = aside_.size();
        std::size_t fromFirst = middle;
        std::size_t out = end;
        while (fromAside > 0 && fromFirst > begin) {
            entries[--out] = aside_[fromAside - 1] > entries[fromFirst - 1] ? aside_[--fromAside]
                                                                            : entries[--fromFirst];
        }
        std::copy(aside_.begin(), aside_.begin() + static_cast<std::ptrdiff_t>(fromAside),
                  entries + begin);
    }
}

}  // namespace d88
