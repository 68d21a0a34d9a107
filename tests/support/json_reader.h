// A small strict JSON reader, for tests that parse a program's JSON output back.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace d88test {

struct JsonValue {
    enum class Type { kNull, kBool, kNumber, kString, kArray, kObject };

    Type type = Type::kNull;
    bool boolean = false;
    double number = 0;
    std::string text;                                        // a string, as UTF-8
    std::vector<JsonValue> items;                            // an array
    std::vector<std::pair<std::string, JsonValue>> members;  // an object, in written order

    bool IsNull() const { return type == Type::kNull; }
    // The member `key` of an object; a null value when there is none.
    const JsonValue& operator[](std::string_view key) const;
    // Item `index` of an array; a null value past its end.
    const JsonValue& operator[](std::size_t index) const;
    bool Has(std::string_view key) const;
};

// Parses `text` as one JSON document (RFC 8259: surrounding white space allowed, nothing else
// after the value, strings in valid UTF-8). Nothing when it is not well-formed.
std::optional<JsonValue> ParseJson(std::string_view text);

}  // namespace d88test
