// Showing text that comes from outside the program (file names, command-line arguments) in its
// messages and listings, where it must not reach the terminal as control sequences.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace common {

// `text` as it is safe to show: the characters of valid UTF-8 pass unchanged, except control
// characters (U+0000 to U+001F, U+007F and U+0080 to U+009F) and the noncharacters U+FFFE and
// U+FFFF (which no XML document may hold), whose bytes are written as \xNN;
// every byte that is not part of a valid UTF-8 character (a name in Shift_JIS or Latin-1, a
// stray byte) is written as \xNN too. The result is always valid UTF-8. A backslash passes
// unchanged, so that a Windows path reads as it is typed; where the exact bytes matter, show
// them in hexadecimal beside it.
std::string DisplayPath(std::string_view text);

// `text` in the pieces that DisplayPath shows as they are (`hidden` false: whole characters)
// and those whose bytes it writes as \xNN (`hidden` true), in order.
void ForEachDisplayPiece(std::string_view text,
                         const std::function<void(std::string_view piece, bool hidden)>& take);

}  // namespace common
