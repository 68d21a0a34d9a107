// The tests' JSON reader must reject what is not JSON, or a broken document from a program
// could pass for a good one.
#include "tests/support/json_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using d88test::ParseJson;

TEST(JsonReaderTest, ReadsValuesOfEveryKind) {
    const auto json = ParseJson(
        " {\"a\": [1, -2.5e1, true, false, null], \"b\": {\"c\": "
        "\"x\\\"\\\\\\n\\u00e9\\ud83d\\ude00\"},"
        " \"d\": []}\n");
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ((*json)["a"].items.size(), 5u);
    EXPECT_EQ((*json)["a"][0].number, 1);
    EXPECT_EQ((*json)["a"][1].number, -25);
    EXPECT_TRUE((*json)["a"][2].boolean);
    EXPECT_FALSE((*json)["a"][3].boolean);
    EXPECT_TRUE((*json)["a"][4].IsNull());
    EXPECT_EQ((*json)["b"]["c"].text, "x\"\\\n\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_TRUE((*json)["d"].items.empty());
    EXPECT_TRUE(json->Has("d"));
    EXPECT_FALSE(json->Has("e"));
    // A key or index that does not exist gives a null value that can be indexed again, so tests
    // can chain lookups without checking each step.
    EXPECT_TRUE((*json)["e"]["f"][3].IsNull());
}

TEST(JsonReaderTest, RejectsWhatIsNotJson) {
    // Besides broken syntax, the list has strings with a raw tab, a lone surrogate, a UTF-8
    // sequence cut short and the overlong form C0 80.
    for (const std::string text :
         {"",          "{",           "{\"a\": 1,}", "[1 2]",        "{\"a\" 1}",  "{a: 1}",
          "[01]",      "[1.]",        "[.5]",        "[+1]",         "[1e]",       "\"tab\there\"",
          "\"\\x41\"", "\"\\ud800\"", "\"\xC3\"",    "\"\xC0\x80\"", "[\"\xFF\"]", "{} {}",
          "[true] x",  "[nul]",       "'a'"}) {
        EXPECT_FALSE(ParseJson(text).has_value()) << text;
    }
}

}  // namespace
