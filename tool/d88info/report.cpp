#include "tool/d88info/report.h"

#include "d88/d88_format.h"
#include "tool/common/translate.h"
#include "tool/d88info/texts.h"

namespace d88info {
namespace {

void NoteDiskSize(ImageReport& image, std::int64_t fileSize) {
    if (image.diskSize < 0) {
        image.notes.push_back(Note{"disk_size_negative", common::Tr("disk size is negative")});
    } else if (image.diskSize < d88::kImageHeaderBytes) {
        image.notes.push_back(Note{"disk_size_below_header",
                                   common::Tr("disk size is smaller than the {size}-byte header",
                                              {{"size", d88::kImageHeaderBytes}})});
    }
    const std::int64_t end = image.offset + image.diskSize;
    if (end > fileSize) {
        const std::int64_t missing = end - fileSize;
        if (image.tracksCutOff > 0) {
            image.notes.push_back(Note{
                "file_ends_before_image_end",
                common::TrPlural(
                    "the file ends {n} byte before the end that the disk size gives: {cut} of its "
                    "{tracks} tracks are cut off",
                    "the file ends {n} bytes before the end that the disk size gives: {cut} of its "
                    "{tracks} tracks are cut off",
                    missing, {{"cut", image.tracksCutOff}, {"tracks", image.tracksInTable}})});
        } else {
            image.notes.push_back(Note{
                "file_ends_before_image_end",
                common::TrPlural("the file ends {n} byte before the end that the disk size gives",
                                 "the file ends {n} bytes before the end that the disk size gives",
                                 missing)});
        }
    }
}

// Counts the tracks and says in `notes` which table entries point where no track can be.
void NoteTrackTable(d88::D88Image& reader, ImageReport& image, std::int64_t fileSize,
                    std::vector<Note>& notes) {
    std::vector<int> outside;
    std::vector<int> inHeader;
    std::vector<int> atImageEnd;
    std::vector<int> pastFileEnd;
    std::vector<int> inLastBytes;
    for (int track = 0; track < d88::kTrackCount; ++track) {
        const std::int32_t offset = reader.TrackOffset(track);
        if (!reader.HasTrack(track)) {
            if (offset != 0) {
                outside.push_back(track);
            }
            continue;
        }
        ++image.tracksInTable;
        const std::int64_t start = image.offset + offset;
        if (start + d88::kRecordHeaderBytes <= fileSize) {
            ++image.tracksPresent;
        } else {
            ++image.tracksCutOff;
            (start >= fileSize ? pastFileEnd : inLastBytes).push_back(track);
        }
        if (offset < d88::kImageHeaderBytes) {
            inHeader.push_back(track);
        } else if (offset == image.diskSize) {
            atImageEnd.push_back(track);
        }
    }
    if (!outside.empty()) {
        notes.push_back(
            Note{"track_table_outside_image",
                 common::Tr("{tracks}: the track table points outside the image; taken as absent",
                            {{"tracks", TrackList(outside)}})});
    }
    if (!inHeader.empty()) {
        notes.push_back(Note{"track_table_into_header",
                             common::Tr("{tracks}: the track table points into the header",
                                        {{"tracks", TrackList(inHeader)}})});
    }
    if (!atImageEnd.empty()) {
        // Some tools write this for the tracks a disk does not have.
        notes.push_back(
            Note{"track_table_at_image_end",
                 common::Tr("{tracks}: the track table points at the very end of the image; "
                            "taken as present, as d88cut takes it, with whatever follows as "
                            "its records",
                            {{"tracks", TrackList(atImageEnd)}})});
    }
    if (!pastFileEnd.empty()) {
        notes.push_back(Note{"track_past_file_end",
                             common::Tr("{tracks}: the track starts past the end of the file",
                                        {{"tracks", TrackList(pastFileEnd)}})});
    }
    if (!inLastBytes.empty()) {
        notes.push_back(
            Note{"file_ends_in_first_record_header",
                 common::Tr("{tracks}: the file ends inside the track's first record header",
                            {{"tracks", TrackList(inLastBytes)}})});
    }
}

// Reads the identification sector as d88cut does and takes the disk from its signature byte.
void Identify(d88::D88Image& reader, diskset::WorkBuffer& buffer, ImageReport& image) {
    image.id = diskset::ReadIdentification(reader, buffer);
    image.disk = diskset::DiskBySignature(image.id.signature);
    if (!reader.HasTrack(diskset::kIdentificationSector.track)) {
        image.notes.push_back(
            Note{"no_track_1", common::Tr("track 1 is absent: no identification sector")});
    } else if (image.id.bytes == 0) {
        image.notes.push_back(
            Note{"no_identification_sector",
                 common::Tr("track 1 has no sector C 0 H 1 R 1 N 1 (the identification sector)")});
    } else if (!image.id.signature) {
        image.notes.push_back(Note{
            "identification_sector_without_signature",
            common::TrPlural("the identification sector holds only {n} byte: no signature byte",
                             "the identification sector holds only {n} bytes: no signature byte",
                             image.id.bytes)});
    } else if (image.id.bytes < diskset::kIdReadLength) {
        image.notes.push_back(
            Note{"identification_sector_short",
                 common::Tr("the identification sector holds only {bytes} of {whole} bytes",
                            {{"bytes", image.id.bytes}, {"whole", diskset::kIdReadLength}})});
    }
}

ImageReport DescribeImage(d88::D88Image& reader, diskset::WorkBuffer& buffer, int index,
                          std::int64_t fileSize) {
    ImageReport image;
    image.index = index;
    image.offset = reader.ImageOffset(index);
    if (!reader.SelectImage(index)) {
        image.notes.push_back(
            Note{"header_unreadable", common::Tr("the header can no longer be read")});
        return image;
    }
    image.nameBytes = reader.DiskName().data();
    image.mediaType = reader.MediaType();
    image.writeProtect = reader.WriteProtect();
    image.diskSize = reader.DiskSize();
    // The disk size's notes come first, but need the counts of tracks.
    std::vector<Note> tableNotes;
    NoteTrackTable(reader, image, fileSize, tableNotes);
    NoteDiskSize(image, fileSize);
    image.notes.insert(image.notes.end(), tableNotes.begin(), tableNotes.end());
    Identify(reader, buffer, image);
    if (image.diskSize == 0) {
        // Everything else that is wrong with the image follows from this.
        image.notes = {Note{
            "disk_size_zero",
            common::Tr("disk size is 0: no track lies inside the image, so it has no "
                       "identification sector, and the next image is read from the same offset: "
                       "the chain stays here")}};
    }
    return image;
}

// Where the chain of images goes after the last one listed, when that says something is wrong:
// back to an image it has been through, before the start of the file, to a few stray bytes, or
// on past the 64th image. `loopsTo` is the image the chain comes back to, or -1.
void NoteChainEnd(FileReport& report, const d88::D88Image& reader, int loopsTo) {
    std::int64_t chainEnd = 0;
    if (!report.images.empty()) {
        const ImageReport& last = report.images.back();
        chainEnd = last.offset + last.diskSize;
    }
    if (loopsTo >= 0) {
        // A disk size of 0 is noted on its image already.
        if (report.images.back().diskSize != 0) {
            report.notes.push_back(Note{
                "chain_loops",
                common::Tr("the disk sizes lead back to offset {offset}, where image {image} "
                           "starts: the chain goes round from there, and d88cut reads the same "
                           "images again, up to {most} in all",
                           {{"offset", chainEnd}, {"image", loopsTo}, {"most", d88::kMaxImages}})});
        }
    } else if (reader.ImageCount() == d88::kMaxImages) {
        if (chainEnd >= 0 && chainEnd + d88::kImageHeaderBytes <= report.fileSize) {
            report.moreThan64Images = true;
            report.notes.push_back(
                Note{"more_than_64_images",
                     common::Tr("only the first {most} images are read; another header follows at "
                                "offset {offset}",
                                {{"most", d88::kMaxImages}, {"offset", chainEnd}})});
        }
    } else if (chainEnd < 0) {
        report.notes.push_back(
            Note{"chain_before_file_start",
                 common::Tr("the disk sizes lead to offset {offset}, before the start of the file",
                            {{"offset", chainEnd}})});
    } else if (report.images.empty() && !report.verdict.cutOffNote.empty()) {
        report.notes.push_back({"file_cut_off_in_header", report.verdict.cutOffNote});
    } else if (chainEnd < report.fileSize) {
        report.notes.push_back(Note{
            "bytes_after_last_image",
            common::TrPlural(
                "{n} byte at offset {offset} is too few for an image header ({size} bytes); it is "
                "ignored",
                "{n} bytes at offset {offset} are too few for an image header ({size} bytes); they "
                "are ignored",
                report.fileSize - chainEnd,
                {{"offset", chainEnd}, {"size", d88::kImageHeaderBytes}})});
    }
}

// The first image listed so far that starts at `offset`; -1 when none does.
int EarlierImageAt(const FileReport& report, std::int64_t offset) {
    for (const ImageReport& image : report.images) {
        if (image.offset == offset) {
            return image.index;
        }
    }
    return -1;
}

}  // namespace

FileReport DescribeFile(d88::D88Image& reader, const std::string& path, std::int64_t fileSize) {
    FileReport report;
    report.path = path;
    report.fileSize = fileSize;
    const auto buffer = diskset::MakeZeroedWorkBuffer();
    int loopsTo = -1;
    for (int index = 0; index < reader.ImageCount(); ++index) {
        // The chain is the same from a given offset on, so an image that starts where an
        // earlier one does begins the same images again.
        loopsTo = EarlierImageAt(report, reader.ImageOffset(index));
        if (loopsTo >= 0) {
            break;
        }
        report.images.push_back(DescribeImage(reader, *buffer, index, fileSize));
    }
    report.verdict = JudgeFile(reader, path, fileSize);
    // The images after a chain goes round are those before it again: they change nothing here.
    const auto identification = [&report](int image) {
        return std::optional(report.images[static_cast<std::size_t>(image)].id);
    };
    report.d88cut = diskset::TakeImage(static_cast<int>(report.images.size()),
                                       diskset::kNoForcedDisk, identification, true);
    if (loopsTo < 0 && !report.images.empty() && reader.ImageCount() == d88::kMaxImages) {
        const ImageReport& last = report.images.back();
        loopsTo = EarlierImageAt(report, last.offset + last.diskSize);
    }
    NoteChainEnd(report, reader, loopsTo);
    return report;
}

}  // namespace d88info
