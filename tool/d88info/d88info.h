// d88info's whole job, from the command line to the exit status.
#pragma once

#include <ostream>

#include "tool/d88info/exit_status.h"

namespace d88info {

// d88info [--tracks] [--json] FILE [IMAGE]: describes the images of the D88 file FILE, with the
// sector IDs of their tracks under --tracks (of image IMAGE only, when given), as a listing or
// as JSON, written to `out` as it is produced; `err` stands for standard error. Returns the exit
// status; a damaged file that could be read is described, with notes on what is wrong, and
// gives kDescribed. When `out` fails, it stops and returns kCannotRead, leaving the message on
// that to the caller, who knows what `out` is.
int RunD88Info(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// The language of the texts (notes, reasons) that --json writes: English for scripts, whatever
// the user's language, unless the caller shows them to people (the page) and asks for the
// language in use. Runs without --json are in the language in use either way.
enum class JsonTexts { kEnglish, kLanguageInUse };
void SetJsonTexts(JsonTexts texts);

}  // namespace d88info
