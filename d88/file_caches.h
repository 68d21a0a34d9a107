// The two kinds of memory that ImageFile keeps of a file: blocks, and small pieces by position.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace d88 {

// Blocks of a file, direct-mapped: block k can lie only in slot k % (the slot count). The slots lie
// in one allocation, from a page boundary on, in the order of the blocks, so a run of blocks
// whose slots follow one another is read in one request. The allocation is made when the first
// block is stored and is never cleared: only the slots that reads fill are ever touched, or looked
// at.
class BlockCache {
  public:
    static constexpr std::size_t kBlockSize = std::size_t{16} * 1024;

    // Empties the cache and gives it `slotCount` slots (0: none). Nothing is allocated before
    // the first block is stored.
    void Reset(std::size_t slotCount);

    // The bytes of block `block` when the cache holds it, and in `length` how many there are
    // (kBlockSize, fewer at the end of the file); null otherwise.
    const std::uint8_t* Find(std::int64_t block, std::size_t& length) const;

    bool Holds(std::int64_t block) const {
        return !slots_.empty() && slots_[SlotOf(block)].block == block;
    }

    // Whether the slot of `block` holds no block at all.
    bool IsSlotEmpty(std::int64_t block) const {
        return slots_.empty() || slots_[SlotOf(block)].block < 0;
    }

    // Whether the slot of block `block` + `offset` directly follows the slot of `block`.
    bool FollowsInMemory(std::int64_t block, std::size_t offset) const {
        return SlotOf(block) + offset < slotCount_;
    }

    // Where a read of the `count` blocks from `block` on is to land (their slots must follow
    // one another); those slots hold nothing from now on.
    std::uint8_t* Prepare(std::int64_t block, std::size_t count);

    // Records that the read into Prepare(block, count) delivered `got` bytes: the blocks that it
    // reached are held now, and the first one also when it got nothing (the file ends before
    // it). Returns how many blocks are held.
    std::size_t Store(std::int64_t block, std::size_t count, std::size_t got);

  private:
    struct Slot {
        std::int64_t block = -1;  // which block of the file the slot holds; -1: none
        std::size_t length = 0;   // kBlockSize bytes, fewer at the end of the file
    };

    std::size_t SlotOf(std::int64_t block) const {
        return static_cast<std::size_t>(block % static_cast<std::int64_t>(slotCount_));
    }

    std::size_t slotCount_ = 0;
    std::vector<Slot> slots_;                     // slotCount_ of them once a block is stored
    std::unique_ptr<std::uint8_t[]> allocation_;  // made when the first block is stored
    std::uint8_t* bytes_ = nullptr;  // in it, on a page boundary: kBlockSize bytes a slot
};

// Pieces of a file of up to kPieceSize bytes, kept by the position they were read at: the
// headers of records that lie too far apart for blocks. An open-addressing table that is at
// most half full; when it holds kMostPieces, it starts afresh, so its memory stays bounded
// (32 bytes a place, 16 MiB at the most).
class PieceTable {
  public:
    static constexpr std::size_t kPieceSize = 16;
    static constexpr std::size_t kMostPieces = std::size_t{1} << 18;

    struct Piece {
        std::int64_t position = -1;  // -1: an empty place of the table
        std::size_t length = 0;      // kPieceSize bytes, fewer at the end of the file
        std::array<std::uint8_t, kPieceSize> bytes{};
    };

    // The piece read at `position`, if the table holds it; null otherwise.
    const Piece* Find(std::int64_t position) const;

    // Keeps `piece` (which the table does not hold) and returns the kept copy.
    const Piece& Keep(const Piece& piece);

    void Clear();

  private:
    // The place that holds the piece at `position`, or the empty one where it would go.
    std::size_t PlaceOf(std::int64_t position) const;

    std::vector<Piece> places_;
    std::size_t count_ = 0;
};

}  // namespace d88
