#include "text/ascii_json.h"

#include <gtest/gtest.h>

namespace pagewell::text {
namespace {

TEST(TextAsciiJson, ClipboardRecordBytes) {
    nlohmann::ordered_json record;
    record["db"] = "C:\\Users\\Ren\u00e9\\db.dat";
    record["op"] = "cut";
    record["kind"] = "notes";
    record["ids"] = {4, 9};
    EXPECT_EQ(to_ascii_json(record),
              R"({"db": "C:\\Users\\Ren\u00e9\\db.dat", "op": "cut", "kind": "notes", "ids": [4, 9]})");
}

TEST(TextAsciiJson, EscapesEverythingOutsideSpaceToTilde) {
    // Tilde stays and 0x7f, one above it, is escaped. The last character lies beyond 16 bits and
    // becomes a surrogate pair.
    const nlohmann::ordered_json value = "\"\\/\b\f\n\r\t\x01\x1f \x7e\x7f\u00e9\u2028\U0001F600";
    EXPECT_EQ(to_ascii_json(value),
              R"("\"\\/\b\f\n\r\t\u0001\u001f ~\u007f\u00e9\u2028\ud83d\ude00")");
}

TEST(TextAsciiJson, OtherValuesAndEmptyContainers) {
    nlohmann::ordered_json value;
    value["z"] = nullptr;
    value["a"] = true;
    value["n"] = -12;
    value["x"] = 1.5;
    value["e"] = nlohmann::ordered_json::object();
    value["l"] = nlohmann::ordered_json::array();
    // Keys are escaped like values.
    value["\u00fc"] = {{"k", {1, "two"}}};
    EXPECT_EQ(to_ascii_json(value),
              R"({"z": null, "a": true, "n": -12, "x": 1.5, "e": {}, "l": [], "\u00fc": {"k": [1, "two"]}})");
}

}  // namespace
}  // namespace pagewell::text
