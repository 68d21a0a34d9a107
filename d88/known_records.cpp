#include "d88/known_records.h"

#include <algorithm>

namespace d88 {

void KnownRecords::Clear() {
    count_ = 0;
    entries_.clear();
    listEnds_.clear();
    lastEntry_ = 0;
    ++version_;
}

void KnownRecords::LookFrom(Cursor& cursor, std::int64_t position) const {
    cursor.looked.assign(listEnds_.size(), 0);
    cursor.nextKept = kNoPosition;
    cursor.madeFor = version_;
    const std::uint64_t first = EntryOf(position, 0);
    for (std::size_t i = 0; i < listEnds_.size(); ++i) {
        const auto begin = entries_.begin() + static_cast<std::ptrdiff_t>(ListBegin(i));
        const auto end = entries_.begin() + static_cast<std::ptrdiff_t>(listEnds_[i]);
        std::size_t& at = cursor.looked[i];
        at = static_cast<std::size_t>(std::lower_bound(begin, end, first) - entries_.begin());
        if (at < listEnds_[i]) {
            cursor.nextKept = std::min(cursor.nextKept, PositionOf(entries_[at]));
        }
    }
}

std::uint32_t KnownRecords::FindOnward(Cursor& cursor, std::int64_t position) const {
    const std::uint64_t first = EntryOf(position, 0);
    std::uint32_t found = kNone;
    cursor.nextKept = kNoPosition;
    for (std::size_t i = 0; i < listEnds_.size(); ++i) {
        const std::size_t end = listEnds_[i];
        std::size_t& at = cursor.looked[i];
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
            cursor.nextKept = std::min(cursor.nextKept, PositionOf(entries_[at]));
        }
    }
    return found;
}

void KnownRecords::Keep(const Walk& walk) {
    if (count_ + walk.fresh > kMostKept) {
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
    keeping_.madeFor = kNoVersion;  // looked for from the walk's start on
    const std::vector<WalkSegment>& segments = *walk.segments;
    std::uint32_t before = kNone;  // the last record of the segment before
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const WalkSegment& segment = segments[i];
        if (segment.kept == kNone) {
            const std::size_t end = i + 1 < segments.size() ? segments[i + 1].first : walk.count;
            before = KeepRead(walk, segment.first, end, before, walk.versionAtStart != version_);
            continue;
        }
        if (before != kNone) {
            followers_[before] = segment.kept;
        }
        before = segment.lastKept;
    }
    if (entries_.size() > ListBegin(listEnds_.size())) {
        AddList();
    }
}

std::uint32_t KnownRecords::KeepRead(const Walk& walk, std::size_t from, std::size_t to,
                                     std::uint32_t before, bool once) {
    for (std::size_t i = from; i < to; ++i) {
        const std::int64_t position =
            walk.start + static_cast<std::int64_t>(kRecordHeaderSize * i) + walk.dataBefore[i];
        // Kept since the walk read it (by a walk that went alongside): kept once all the same.
        std::uint32_t index = once ? Find(keeping_, position) : kNone;
        if (index == kNone) {
            index = static_cast<std::uint32_t>(count_++);
            ids_[index] = walk.ids[i];
            fields_[index] = walk.fields[i];
            followers_[index] = kNone;
            entries_.push_back(EntryOf(position, index));
        }
        if (before != kNone) {
            followers_[before] = index;
        }
        before = index;
    }
    return before;
}

void KnownRecords::AddList() {
    ++version_;
    // Records that all lie past every kept one (walks taken in the order of the file) lengthen
    // the last list, which stays sorted; only others make a list of their own.
    const std::uint64_t firstNew = entries_[ListBegin(listEnds_.size())];
    if (!listEnds_.empty() && firstNew > lastEntry_) {
        listEnds_.back() = entries_.size();
    } else {
        listEnds_.push_back(entries_.size());
    }
    lastEntry_ = std::max(lastEntry_, entries_.back());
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
