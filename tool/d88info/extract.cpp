#include "tool/d88info/extract.h"

#include <algorithm>
#include <cstddef>

#include "d88/d88_format.h"
#include "tool/common/display.h"
#include "tool/common/output_file.h"
#include "tool/common/translate.h"
#include "tool/d88info/exit_status.h"
#include "tool/d88info/write_output.h"

namespace d88info {
namespace {

int Failure(const std::string& path, const std::string& problem, std::ostream& err) {
    err << common::Tr("d88info: {file}: {problem}",
                      {{"file", common::DisplayPath(path)}, {"problem", problem}})
        << '\n';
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
            reason = reader.Error()
                         ? common::Tr("the input cannot be read: {reason}",
                                      {{"reason", reader.Error().message()}})
                         : common::Tr("the input ended early: it was changed while it was read");
            return false;
        }
        copied += static_cast<std::int64_t>(size);
        return true;
    };
}

}  // namespace

int RunExtract(d88::D88Image& reader, const std::string& path, std::int64_t fileSize, int image,
               const std::string& outPath, std::ostream& out, std::ostream& err) {
    if (!reader.SelectImage(image)) {
        return Failure(
            path, common::Tr("image {image}: the header can no longer be read", {{"image", image}}),
            err);
    }
    const std::int64_t offset = reader.ImageOffset(image);
    const std::int32_t diskSize = reader.DiskSize();
    if (diskSize < d88::kImageHeaderBytes) {
        // Without a disk size there is no telling where the image ends.
        return Failure(
            path,
            common::Tr("image {image}: its disk size, {size}, is less than its "
                       "{header}-byte header, so where it ends is unknown; nothing "
                       "written",
                       {{"image", image}, {"size", diskSize}, {"header", d88::kImageHeaderBytes}}),
            err);
    }
    const std::int64_t end = std::min(offset + diskSize, fileSize);
    const std::int64_t length = std::max<std::int64_t>(end - offset, 0);
    const std::string what = common::TrPlural(
        "image {image} of {file}, {n} byte from offset {offset}",
        "image {image} of {file}, {n} bytes from offset {offset}", length,
        {{"image", image}, {"file", common::DisplayPath(path)}, {"offset", offset}});
    std::ostream* said =
        WriteOutput(outPath, path, BytesOf(reader, offset, length), what, out, err);
    if (said == nullptr) {
        return kCannotRead;
    }
    if (offset + diskSize > fileSize) {
        *said << common::TrPlural(
                     "note: image {image}: the file ends {n} byte before the end "
                     "that the disk size gives; the copy ends there too",
                     "note: image {image}: the file ends {n} bytes before the end "
                     "that the disk size gives; the copy ends there too",
                     offset + diskSize - fileSize, {{"image", image}})
              << '\n';
    }
    return kDescribed;
}

}  // namespace d88info
