/*
 * Keeps bytes already read from a file in memory, either as large blocks in direct-mapped slots or
 * as small pieces in a hash table keyed by position. For blocks, the caller takes a buffer from
 * Prepare, reads into it and passes the byte count to Store; Find serves them from then on. Both
 * kinds allocate on first use, and Reset and Clear give the memory back.
 */
#include "d88/file_caches.h"

#include <algorithm>

namespace d88 {

void BlockCache::Reset(std::size_t slotCount) {
    slotCount_ = slotCount;
    std::vector<Slot>().swap(slots_);
    allocation_.reset();
    bytes_ = nullptr;
}

const std::uint8_t* BlockCache::Find(std::int64_t block, std::size_t& length) const {
    if (slots_.empty()) {
        return nullptr;
    }
    const std::size_t slot = SlotOf(block);
    // Blocks a multiple of slotCount_ apart share a slot, so the stored number decides whether
    // this is the one asked for.
    if (slots_[slot].block != block) {
        return nullptr;
    }
    length = slots_[slot].length;
    return bytes_ + slot * kBlockSize;
}

std::uint8_t* BlockCache::Prepare(std::int64_t block, std::size_t count) {
    if (slots_.empty()) {
        slots_.resize(slotCount_);
        // Left as the allocation gives it: reads fill what is looked at. The system copies into
        // memory that starts on a page boundary markedly faster.
        constexpr std::size_t kPage = 4096;
        allocation_.reset(new std::uint8_t[slotCount_ * kBlockSize + kPage]);
        const auto address = reinterpret_cast<std::uintptr_t>(allocation_.get());
        // An address 100 bytes into a page skips 3996; one already on a boundary skips 0, thanks
        // to the outer remainder. The extra page allocated leaves room for the skip.
        bytes_ = allocation_.get() + (kPage - address % kPage) % kPage;
    }
    const std::size_t first = SlotOf(block);
    // Emptied before the read overwrites the bytes, so a failed read cannot leave an old block
    // number on them.
    std::fill_n(slots_.begin() + static_cast<std::ptrdiff_t>(first), count, Slot{});
    return bytes_ + first * kBlockSize;
}

std::size_t BlockCache::Store(std::int64_t block, std::size_t count, std::size_t got) {
    const std::size_t first = SlotOf(block);
    std::size_t held = 0;
    // With count 4 and 40960 bytes got, three slots are held, of 16384, 16384 and 8192 bytes.
    while (held < count && (held == 0 || got > held * kBlockSize)) {
        const std::size_t arrived = held * kBlockSize < got ? got - held * kBlockSize : 0;
        slots_[first + held] = {block + static_cast<std::int64_t>(held),
                                std::min(kBlockSize, arrived)};
        ++held;
    }
    return held;
}

namespace {

// The first place of a position's probe in a table of mask + 1 places (a power of two): the
// bits of the position mixed, so that records spaced alike do not crowd into the same places.
std::size_t HashOf(std::int64_t position, std::size_t mask) {
    const std::uint64_t mixed = static_cast<std::uint64_t>(position) * 0x9E3779B97F4A7C15uLL;
    return static_cast<std::size_t>(mixed >> 32) & mask;
}

constexpr std::size_t kFirstPlaces = 1024;

}  // namespace

std::size_t PieceTable::PlaceOf(std::int64_t position) const {
    const std::size_t mask = places_.size() - 1;
    std::size_t place = HashOf(position, mask);
    // Ends because Keep leaves empty places; the table must not have zero places here.
    while (places_[place].position >= 0 && places_[place].position != position) {
        place = (place + 1) & mask;
    }
    return place;
}

const PieceTable::Piece* PieceTable::Find(std::int64_t position) const {
    if (places_.empty()) {
        return nullptr;
    }
    const Piece& place = places_[PlaceOf(position)];
    return place.position == position ? &place : nullptr;
}

const PieceTable::Piece& PieceTable::Keep(const Piece& piece) {
    // With 1024 places, the 513th piece triggers growth. Growing or starting afresh invalidates
    // pointers returned earlier.
    if (2 * (count_ + 1) > places_.size()) {
        if (places_.size() < 2 * kMostPieces) {
            std::vector<Piece> old(std::max(kFirstPlaces, 2 * places_.size()));
            old.swap(places_);
            for (const Piece& kept : old) {
                if (kept.position >= 0) {
                    // The mask has changed with the size, so each piece is placed anew.
                    places_[PlaceOf(kept.position)] = kept;
                }
            }
        } else {
            std::fill(places_.begin(), places_.end(), Piece{});
            count_ = 0;
        }
    }
    Piece& place = places_[PlaceOf(piece.position)];
    place = piece;
    ++count_;
    return place;
}

void PieceTable::Clear() {
    std::vector<Piece>().swap(places_);
    count_ = 0;
}

}  // namespace d88
