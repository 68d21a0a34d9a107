#include "d88/known_records.h"

#include <algorithm>

namespace d88 {

void KnownRecords::Clear() {
    count_ = 0;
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
    if (count_ + walk.fresh > kMostKept) {
        StopLooking();
        return;
    }
    if (!ids_) {
        // Made once: a store that grew by doubling would copy itself, and touch new memory,
        // again and again. Filled as records come.
        ids_.reset(new std::uint32_t[kMostKept]);
        fields_.reset(new KeptFields[kMostKept]);
        followers_.reset(new std::uint32_t[kMostKept]);
        entries_.reserve(kMostKept);
        aside_.reset(new std::uint64_t[kMostKept / 2]);  // filled by each merge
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
            part.kept != kNone ? part.kept : static_cast<std::uint32_t>(count_);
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
    for (std::size_t i = from; i < to; ++i, ++count_) {
        const auto index = static_cast<std::uint32_t>(count_);
        ids_[index] = walk.ids[i];
        fields_[index] = walk.fields[i];
        followers_[index] = index + 1;
        entries_.push_back(EntryOf(position, index));
        position += static_cast<std::int64_t>(kRecordHeaderSize) + walk.fields[i].DataLength();
    }
    followers_[count_ - 1] = kNone;
    return static_cast<std::uint32_t>(count_ - 1);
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
        const std::size_t asideCount = middle - begin;
        std::copy(entries + begin, entries + middle, aside_.get());
        std::size_t fromAside = 0;
        std::size_t fromSecond = middle;
        std::size_t out = begin;
        while (fromAside < asideCount && fromSecond < end) {
            entries[out++] = aside_[fromAside] < entries[fromSecond] ? aside_[fromAside++]
                                                                     : entries[fromSecond++];
        }
        std::copy(aside_.get() + fromAside, aside_.get() + asideCount, entries + out);
    } else {
        std::copy(entries + middle, entries + end, aside_.get());
        std::size_t fromAside = end - middle;
        std::size_t fromFirst = middle;
        std::size_t out = end;
        while (fromAside > 0 && fromFirst > begin) {
            entries[--out] = aside_[fromAside - 1] > entries[fromFirst - 1] ? aside_[--fromAside]
                                                                            : entries[--fromFirst];
        }
        std::copy(aside_.get(), aside_.get() + fromAside, entries + begin);
    }
}

}  // namespace d88
