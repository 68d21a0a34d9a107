// Writing one JSON document in pieces, so that a long one is never held whole in memory.
#pragma once

#include <nlohmann/json.hpp>

#include <ostream>
#include <string_view>
#include <vector>

namespace d88info {

using Json = nlohmann::ordered_json;  // members keep the order they are set in

// `value`, or null where there is none.
inline Json OrNull(bool present, const Json& value) {
    return present ? value : Json(nullptr);
}

inline Json OrNull(const char* text) {
    return OrNull(text != nullptr, text != nullptr ? text : "");
}

// Writes a document as it is produced: the objects and arrays that are still being filled are
// opened and closed here, which places their brackets, commas and indents (two spaces a level);
// every value inside them, strings and their escapes included, is made and written by
// nlohmann::json. A value that is not valid UTF-8 throws, as nlohmann::json does.
class JsonStream {
  public:
    explicit JsonStream(std::ostream& out) : out_(out) {}

    // Opens an object or array: the document itself, an item of the open array, or with a key,
    // a member of the open object.
    void OpenObject(std::string_view key = {}) { Open('{', '}', key); }
    void OpenArray(std::string_view key = {}) { Open('[', ']', key); }

    // Closes the innermost open object or array; closing the document ends its line.
    void Close();

    // A member of the open object.
    void Member(std::string_view key, const Json& value) { Write(key, value, false); }

    // An item of the open array; on one line of its own when `oneLine`, however deep it is.
    void Item(const Json& value, bool oneLine = false) { Write({}, value, oneLine); }

  private:
    void Open(char opening, char closing, std::string_view key);
    void Write(std::string_view key, const Json& value, bool oneLine);
    // The comma after the previous entry, the new line and its indent, and the key if any.
    void BeginEntry(std::string_view key);

    std::ostream& out_;
    struct Level {
        char closing;
        bool empty;
    };
    std::vector<Level> open_;
};

}  // namespace d88info
