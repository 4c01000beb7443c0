/*
 * Turns a clipboard record into JSON text and back, accepting what it reads only after checking
 * its shape member by member. Bytes from the clipboard go through parse_clip_record, which yields
 * a complete record or nothing, and record_of_database then compares the path. The functions share
 * no state, so no order of calls is needed.
 */
#include "app/clipboard_record.h"

#include "platform/platform.h"
#include "text/ascii_json.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace pagewell::app {

namespace {

bool is_one_of(const nlohmann::json& value, std::string_view a, std::string_view b) {
    if (!value.is_string())
        return false;
    const auto& text = value.get_ref<const std::string&>();
    return text == a || text == b;
}

// A JSON integer that fits an id; 4.0 and 4e0 are numbers but no integers.
std::optional<std::int64_t> id_value(const nlohmann::json& value) {
    // The parser stores a non-negative integer as unsigned, and is_number_integer is true for that
    // too, so this branch must come first. 9223372036854775807 passes; 9223372036854775808 is
    // refused instead of wrapping to a negative id.
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(n);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    return std::nullopt;
}

}  // namespace

std::string clip_record_bytes(const ClipRecord& record) {
    // The ordered type keeps the members as inserted; the plain json type would sort them into db,
    // ids, kind, op.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["db"] = record.db;
    json["op"] = record.op;
    json["kind"] = record.kind;
    json["ids"] = record.ids;
    return text::to_ascii_json(json);
}

std::optional<ClipRecord> parse_clip_record(std::string_view bytes) {
    while (!bytes.empty() && bytes.back() == '\0')
        bytes.remove_suffix(1);
    // Invalid JSON and invalid UTF-8 give a discarded value instead of an exception.
    const nlohmann::json json = nlohmann::json::parse(bytes, nullptr, false);
    // Four members here and four names found below together prove that there is no extra one.
    if (!json.is_object() || json.size() != 4)
        return std::nullopt;
    const auto db = json.find("db");
    const auto op = json.find("op");
    const auto kind = json.find("kind");
    const auto ids = json.find("ids");
    if (db == json.end() || op == json.end() || kind == json.end() || ids == json.end())
        return std::nullopt;
    // The types are settled before the get calls below, which would throw on a value that is not a
    // string.
    if (!db->is_string() || !is_one_of(*op, "cut", "copy") || !is_one_of(*kind, "notes", "category"))
        return std::nullopt;
    if (!ids->is_array() || ids->empty())
        return std::nullopt;

    ClipRecord record{db->get<std::string>(), op->get<std::string>(), kind->get<std::string>(), {}};
    if (record.kind == "category" && ids->size() != 1)
        return std::nullopt;
    record.ids.reserve(ids->size());
    // One unusable element refuses the whole record, so a paste never works on part of the ids.
    for (const nlohmann::json& element : *ids) {
        const std::optional<std::int64_t> id = id_value(element);
        if (!id)
            return std::nullopt;
        record.ids.push_back(*id);
    }
    return record;
}

std::optional<ClipRecord> record_of_database(std::string_view bytes, const std::string& database_path) {
    std::optional<ClipRecord> record = parse_clip_record(bytes);
    if (record && record->db == database_path)
        return record;
    return std::nullopt;
}

std::filesystem::path clipboard_folder(std::string_view env) {
    return platform::user_temp_dir() / platform::path_from_utf8("PageWell clipboard " + std::string(env));
}

}  // namespace pagewell::app
