// Text for documents that must be valid UTF-8 (JSON, SVG) from bytes that need not be: file
// names are whatever bytes the system allows.
#pragma once

#include <string>
#include <string_view>

namespace d88info {

// `bytes` as they are where they are well-formed UTF-8 of a character that text may hold, and
// every other byte (a broken sequence, a control character, U+FFFE or U+FFFF) written as \xNN.
std::string ValidUtf8(std::string_view bytes);

}  // namespace d88info
