// The program's one JSON writer: keys in alphabetical order at every depth,
// an indent of two spaces and a final newline, null for a number that is
// absent or not finite, and bytes that are not UTF-8 replaced, not refused.
#include "text/json_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/json_key_order.h"
#include "text/json_number.h"

namespace cgpotts {
namespace {

TEST(JsonText, KeysInAlphabeticalOrderWhateverTheOrderOfInsertion) {
  nlohmann::json j;
  j["version"] = 1;
  j["format"] = "cgpotts-x";
  j["parameters"] = {{"q", 2}, {"L", 8}, {"Ntoss", 1}, {"NBlck", 2}, {"nw", 1}};
  j["runs"] = nlohmann::json::array({{{"name", "b"}, {"dir", "d"}}});
  const std::string text = json_text(j);
  EXPECT_EQ(text,
            "{\n"
            "  \"format\": \"cgpotts-x\",\n"
            "  \"parameters\": {\n"
            "    \"L\": 8,\n"
            "    \"NBlck\": 2,\n"
            "    \"Ntoss\": 1,\n"
            "    \"nw\": 1,\n"
            "    \"q\": 2\n"
            "  },\n"
            "  \"runs\": [\n"
            "    {\n"
            "      \"dir\": \"d\",\n"
            "      \"name\": \"b\"\n"
            "    }\n"
            "  ],\n"
            "  \"version\": 1\n"
            "}\n");
  EXPECT_EQ(testing_support::first_unordered_object(text), "");
  // The check itself finds an object out of order, however deep.
  EXPECT_EQ(testing_support::first_unordered_object(R"({"a": [1, {"b": {"y": 1, "x": 2}}]})"), "/a/1/b");
  EXPECT_EQ(testing_support::first_unordered_object(R"({"b": 1, "a": 2})"), "/");
}

TEST(JsonText, NumbersAbsentOrNotFiniteAreNullAndBadBytesAreReplaced) {
  nlohmann::json j;
  j["absent"] = json_number(std::nullopt);
  j["inf"] = json_number(std::numeric_limits<double>::infinity());
  j["nan"] = json_number(std::nan(""));
  j["tenth"] = json_number(0.1);
  j["text"] = std::string(
      "a\xff"
      "b");
  EXPECT_EQ(json_text(j),
            "{\n  \"absent\": null,\n  \"inf\": null,\n  \"nan\": null,\n  \"tenth\": 0.1,\n"
            "  \"text\": \"a\xef\xbf\xbd"
            "b\"\n}\n");
}

}  // namespace
}  // namespace cgpotts
