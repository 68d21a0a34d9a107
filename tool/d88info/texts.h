// How d88info words what a D88 file holds: media types, densities, deleted-data marks, disk
// names, lists of tracks and the bound on how much of a file it reads. Each is worded here only,
// so that the listing, the JSON document and the map say the same thing the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "d88/d88_format.h"

namespace d88info {

// A note on what is wrong with a file, an image or a track: its text, and a code that names its
// kind for scripts (the JSON document's "note_codes"), which stays as it is whatever the text
// says and in whatever language.
struct Note {
    const char* code;
    std::string text;
};

// The meaning of a media-type byte, as the JSON document gives it: "2D", "2DD", "2HD", "1D",
// "1DD", or "unknown" for another.
std::string MediaName(int mediaType);

// A media-type byte and its meaning: "0x20 2HD".
std::string MediaText(int mediaType);

// The name of a density byte ("double", "single", "high"), or its value where the format gives
// it no meaning.
std::string DensityText(std::uint8_t density);

// What a deleted-data byte other than 0x00 says: "deleted data", or "deleted-data byte 0x05" for
// a value that is not the mark.
std::string DeletedDataText(std::uint8_t deleted);

// "sector C 70 H 0 R 3 N 1 was recorded with status 0xB0 (data CRC error)", for a record whose
// status is an error status.
std::string ErrorStatusNote(const d88::RecordInfo& record);

// A disk name for display, as UTF-8: the bytes decoded from Shift_JIS where they decode, and
// every byte that does not, or that decodes to a control character, written as \xNN; a
// backslash is written as \\ and a double quote as \".
std::string DisplayName(std::string_view nameBytes);

// "track 5", or "tracks 3, 4 and 7 to 9" (`tracks` ascending; see common::NumberRuns).
std::string TrackList(const std::vector<int>& tracks);

// What the bound on record headers is, for the notes on a track that was not read or whose walk
// it cut short: "d88info reads at most 4096 record headers in all for a file of this size".
std::string BoundText(std::int64_t budget);

// The note on `tracks` (ascending), which the bound left unread: "tracks 5 to 9: not read: ...".
std::string NotReadText(const std::vector<int>& tracks, std::int64_t budget);

}  // namespace d88info
