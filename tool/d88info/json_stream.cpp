#include "tool/d88info/json_stream.h"

#include <string>

namespace d88info {
namespace {

constexpr int kIndent = 2;

}  // namespace

void JsonStream::BeginEntry(std::string_view key) {
    if (open_.empty()) {
        return;  // the document itself
    }
    Level& level = open_.back();
    if (!level.empty) {
        out_ << ',';
    }
    level.empty = false;
    out_ << '\n' << std::string(kIndent * open_.size(), ' ');
    if (!key.empty()) {
        out_ << Json(key).dump() << ": ";
    }
}

void JsonStream::Open(char opening, char closing, std::string_view key) {
    BeginEntry(key);
    out_ << opening;
    open_.push_back({closing, true});
}

void JsonStream::Close() {
    const Level level = open_.back();
    open_.pop_back();
    if (!level.empty) {
        out_ << '\n' << std::string(kIndent * open_.size(), ' ');
    }
    out_ << level.closing;
    if (open_.empty()) {
        out_ << '\n';
    }
}

void JsonStream::Write(std::string_view key, const Json& value, bool oneLine) {
    BeginEntry(key);
    if (oneLine) {
        out_ << value.dump();
        return;
    }
    // The value's own lines go one level deeper than the line it starts on. Strings hold no
    // raw line break (nlohmann::json escapes it), so every '\n' of the dump starts a line.
    const std::string text = value.dump(kIndent);
    const std::string indent(kIndent * open_.size(), ' ');
    std::size_t from = 0;
    for (std::size_t lineEnd = text.find('\n'); lineEnd != std::string::npos;
         lineEnd = text.find('\n', from)) {
        out_.write(text.data() + from, static_cast<std::streamsize>(lineEnd + 1 - from));
        out_ << indent;
        from = lineEnd + 1;
    }
    out_.write(text.data() + from, static_cast<std::streamsize>(text.size() - from));
}

}  // namespace d88info
