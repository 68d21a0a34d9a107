/*
 * Finds the first image whose track 1 bears the disk-1 signature, then cuts the files from two
 * blocks of its tracks held in memory. RunFloor opens the input and lends the descriptor to a
 * Floor; Run walks the images, and at a match Cut loads both spans and writes file after file. The
 * members carry the state between these steps: header_ must hold the matched image's track table,
 * and imageStart_ its position, before a span is read or a sector looked up.
 */
#include "bench/floor.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "d88/d88_format.h"
#include "tool/d88cut/messages.h"
#include "tool/diskset/disk1_files.h"
#include "tool/diskset/identification.h"

namespace d88bench {
namespace {

// The trusted layout: every track is 26 records of a 16-byte header and 256 data bytes.
constexpr int kSectorSize = 256;
constexpr int kRecordSize = static_cast<int>(d88::kRecordHeaderSize) + kSectorSize;
constexpr int kTrackSize = diskset::kLastSector * kRecordSize;

// The two spans of tracks that hold every cut sector.
struct Span {
    int firstTrack;
    int lastTrack;
    std::int64_t start = 0;  // file position of the first track
    std::unique_ptr<std::uint8_t[]> bytes;
};

// Memory that a read fills: no need to clear it first.
std::unique_ptr<std::uint8_t[]> Uncleared(std::size_t size) {
    // Plain new[] leaves the bytes unset, where std::make_unique would zero them; a byte must be
    // written before it is read.
    return std::unique_ptr<std::uint8_t[]>(new std::uint8_t[size]);
}

// One pread a call, without a retry, so a short count, as at the end of the file, is a failure.
// The position is absolute: the descriptor's own offset plays no part.
bool ReadExactly(int fd, std::uint8_t* dest, std::size_t size, std::int64_t position) {
    return pread(fd, dest, size, static_cast<off_t>(position)) == static_cast<ssize_t>(size);
}

class Floor {
  public:
    Floor(int fd, std::ostream& out) : fd_(fd), out_(out) {}

    bool Run() {
        std::int64_t imageStart = 0;
        for (int image = 0; image < d88::kMaxImages; ++image) {
            if (!ReadExactly(fd_, header_, sizeof header_, imageStart)) {
                return true;  // the images have ended: no disk 1, nothing to cut
            }
            std::uint8_t track1[kTrackSize];
            if (!ReadExactly(fd_, track1, sizeof track1, imageStart + TrackOffset(1))) {
                return Fail("track 1 cannot be read");
            }
            const std::uint8_t signature =
                track1[d88::kRecordHeaderSize + diskset::kSignatureOffset];
            if (signature == diskset::kSignatureDisk1) {
                out_ << d88cut::kDiskRecognised[0];
                imageStart_ = imageStart;
                return Cut();
            }
            imageStart += d88::ReadLe32Signed(header_ + d88::kDiskSizeOffset);
        }
        return true;
    }

  private:
    // Relative to the image's start, from whichever header was read last.
    std::int64_t TrackOffset(int track) const {
        return d88::ReadLe32Signed(header_ + d88::kTrackTableOffset + d88::kTrackEntrySize * track);
    }

    bool ReadSpan(Span& span) {
        // One read is enough only when the tracks lie in index order with no gap: tracks 49 to 52
        // take 4 * 7,072 = 28,288 bytes.
        span.start = imageStart_ + TrackOffset(span.firstTrack);
        const auto size =
            static_cast<std::size_t>(span.lastTrack - span.firstTrack + 1) * kTrackSize;
        span.bytes = Uncleared(size);
        return ReadExactly(fd_, span.bytes.get(), size, span.start);
    }

    // The data of sector r of `track`, in whichever span holds it.
    const std::uint8_t* SectorData(int track, int r) const {
        const Span& span = track <= mus_.lastTrack ? mus_ : rest_;
        // Track 50, r 3, in the span that opens with track 49: 7,072 for the track before, 2 * 272
        // for the records before and 16 for the header give byte 7,632.
        const std::int64_t at = imageStart_ + TrackOffset(track) - span.start +
                                (r - 1) * kRecordSize + static_cast<int>(d88::kRecordHeaderSize);
        return span.bytes.get() + at;
    }

    bool Cut() {
        // Both spans are in memory before the first file is created, so a failed read leaves no
        // output files.
        if (!ReadSpan(mus_) || !ReadSpan(rest_)) {
            return Fail("the cut tracks cannot be read");
        }
        for (const diskset::Disk1File& file : diskset::Disk1Files()) {
            out_ << d88cut::kCuttingPrefix << file.name << '\n';
            if (!Write(file)) {
                return Fail("cannot write " + file.name);
            }
        }
        return true;
    }

    // Gathers the file's sectors, as many as its skip and length reach, and writes its bytes.
    bool Write(const diskset::Disk1File& file) const {
        const int total = file.skip + file.length;
        const auto run = Uncleared(static_cast<std::size_t>(total));
        int track = file.first.track;
        int r = file.first.r;
        for (int done = 0; done < total; done += kSectorSize) {
            // A skip of 10 and a length of 300 total 310: one step of 256, then one of 54.
            const int step = std::min(kSectorSize, total - done);
            std::copy_n(SectorData(track, r), step, run.get() + done);
            if (r == diskset::kLastSector) {
                ++track;
                r = diskset::kFirstSector;
            } else {
                ++r;
            }
        }
        std::FILE* out = std::fopen(file.name.c_str(), "wb");
        if (out == nullptr) {
            return false;
        }
        const auto length = static_cast<std::size_t>(file.length);
        const bool written = std::fwrite(run.get() + file.skip, 1, length, out) == length;
        // fclose comes first so that the file is closed even after a short write; it also reports
        // buffered bytes that could not be written.
        return std::fclose(out) == 0 && written;
    }

    static bool Fail(const std::string& what) {
        std::fprintf(stderr, "d88_floor: %s\n", what.c_str());
        return false;
    }

    int fd_;
    std::ostream& out_;
    std::uint8_t header_[d88::kImageHeaderSize] = {};
    std::int64_t imageStart_ = 0;
    Span mus_{49, 52, 0, nullptr};
    Span rest_{139, 151, 0, nullptr};
};

}  // namespace

bool RunFloor(const char* path, std::ostream& out) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "d88_floor: cannot open %s\n", path);
        return false;
    }
    const bool ok = Floor(fd, out).Run();
    close(fd);
    return ok;
}

}  // namespace d88bench
