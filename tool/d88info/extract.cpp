#include "tool/d88info/extract.h"

#include <algorithm>
#include <cstddef>

#include "d88/d88_format.h"
#include "tool/common/display.h"
#include "tool/common/output_file.h"
#include "tool/d88info/exit_status.h"
#include "tool/d88info/write_output.h"

namespace d88info {
namespace {

constexpr auto kHeaderSize = static_cast<std::int64_t>(d88::kImageHeaderSize);

int Failure(const std::string& path, const std::string& problem, std::ostream& err) {
    err << "d88info: " << common::DisplayPath(path) << ": " << problem << '\n';
    return kCannotRead;
}

// The `length` bytes of the input from `offset` on, a chunk at a time. They come through the
// reader, so that an input that cannot seek (read whole when it was opened) is copied as the
// same bytes in a file would be.
common::ChunkSource BytesOf(d88::D88Image& reader, std::int64_t offset, std::int64_t length) {
    return [&reader, offset, length, copied = std::int64_t{0}](std::uint8_t* chunk,
                                                               std::size_t room, std::size_t& size,
                                                               std::string& reason) mutable {
        const auto wanted =
            static_cast<std::size_t>(std::min(length - copied, static_cast<std::int64_t>(room)));
        size = reader.ReadFileBytes(offset + copied, chunk, wanted);
        if (size < wanted) {
            reason = reader.Error() ? "the input cannot be read: " + reader.Error().message()
                                    : "the input ended early: it was changed while it was read";
            return false;
        }
        copied += static_cast<std::int64_t>(size);
        return true;
    };
}

}  // namespace

int RunExtract(d88::D88Image& reader, const std::string& path, std::int64_t fileSize, int image,
               const std::string& outPath, std::ostream& out, std::ostream& err) {
    const std::string imageName = "image " + std::to_string(image);
    if (!reader.SelectImage(image)) {
        return Failure(path, imageName + ": the header can no longer be read", err);
    }
    const std::int64_t offset = reader.ImageOffset(image);
    const std::int32_t diskSize = reader.DiskSize();
    if (diskSize < kHeaderSize) {
        // Without a disk size there is no telling where the image ends.
        return Failure(path,
                       imageName + ": its disk size, " + std::to_string(diskSize) +
                           ", is less than its 688-byte header, so where it ends is unknown; " +
                           "nothing written",
                       err);
    }
    const std::int64_t end = std::min(offset + diskSize, fileSize);
    const std::int64_t length = std::max<std::int64_t>(end - offset, 0);
    const std::string what = imageName + " of " + common::DisplayPath(path) + ", " +
                             std::to_string(length) + " bytes from offset " +
                             std::to_string(offset);
    std::ostream* said =
        WriteOutput(outPath, path, BytesOf(reader, offset, length), what, out, err);
    if (said == nullptr) {
        return kCannotRead;
    }
    if (offset + diskSize > fileSize) {
        *said << "note: " << imageName << ": the file ends " << offset + diskSize - fileSize
              << " bytes before the end that the disk size gives; the copy ends there too\n";
    }
    return kDescribed;
}

}  // namespace d88info
