/*
 * Gives the import tests their zip files, a new database for each test and a record of the events
 * raised. write_zip works in two passes, first through libzip and then on the finished file's
 * bytes, for header flags libzip will not write. SetUp opens the database before it registers the
 * listeners, and TearDown undoes this in reverse. The remaining methods lay out files or read rows
 * back in id order, so tests can compare plain lists.
 */
#include "import_fixture.h"

#include "store/record_rows.h"
#include "store/schema.h"
#include "text/unicode.h"

#include <zip.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace pw_import_test {

namespace store = pagewell::store;

namespace {

// libzip refuses to store a name that is valid UTF-8 without the UTF-8 flag, so such a name is
// written flagged and the flag (bit 11 of the general-purpose flags) cleared afterwards in its
// local and central headers.
void clear_utf8_flag(std::string& zip_bytes, const std::string& name) {
    // Handles both kinds of header, which differ only in their signature and in where the name's
    // length, the name and the flags stand, counted from the signature.
    const auto clear_at = [&](const std::string& signature, std::size_t name_length_at, std::size_t name_at,
                              std::size_t flags_at) {
        for (std::size_t pos = zip_bytes.find(signature); pos != std::string::npos;
             pos = zip_bytes.find(signature, pos + 1)) {
            // Keeps the reads below inside the string; if the name does not fit here, it fits at
            // no later position either.
            if (pos + name_at + name.size() > zip_bytes.size()) break;
            // The length is stored low byte first. The casts to unsigned char stop bytes from 0x80
            // up from turning negative: 0x05 0x01 gives 5 + 256 = 261.
            const auto length = static_cast<std::size_t>(static_cast<unsigned char>(zip_bytes[pos + name_length_at]) |
                                                         (static_cast<unsigned char>(zip_bytes[pos + name_length_at + 1]) << 8));
            // The signature's bytes may also turn up in packed data, so length and name must match
            // as well. Bit 11 lies in the second flag byte as bit 3, hence the "+ 1" and 0x08.
            if (length == name.size() && zip_bytes.compare(pos + name_at, name.size(), name) == 0)
                zip_bytes[pos + flags_at + 1] = static_cast<char>(zip_bytes[pos + flags_at + 1] & ~0x08);
        }
    };
    clear_at(std::string("PK\x03\x04", 4), 26, 30, 6);
    clear_at(std::string("PK\x01\x02", 4), 28, 46, 8);
}

}  // namespace

void write_zip(const fs::path& path, const std::vector<ZipMember>& members) {
    int error = 0;
    zip_t* archive = zip_open(pagewell::platform::path_to_utf8(path).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) throw std::runtime_error("cannot create the test zip");
    for (const ZipMember& m : members) {
        // The 0 leaves the data with the caller: libzip reads it only in zip_close, so the members
        // must live unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, m.data.data(), m.data.size(), 0);
        const bool ascii = std::all_of(m.name.begin(), m.name.end(), [](char c) { return (c & 0x80) == 0; });
        // A name counts as valid UTF-8 if it survives the way to UTF-32 and back unchanged.
        const bool valid_utf8 = pagewell::text::to_utf8(pagewell::text::to_u32(m.name)) == m.name;
        const zip_flags_t encoding = m.utf8_flag || (valid_utf8 && !ascii) ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_CP437;
        const zip_int64_t index = zip_file_add(archive, m.name.c_str(), source, encoding);
        // The archive owns the source only once the entry is added; after a failure it must be
        // freed here.
        if (index < 0) {
            zip_source_free(source);
            throw std::runtime_error(std::string("cannot add to the test zip: ") + zip_strerror(archive));
        }
        const auto& t = m.stored_time;
        // The zip format keeps seconds in steps of two, so 14:30:59 is stored as 14:30:58.
        const auto dos_time = static_cast<zip_uint16_t>((t.hour << 11) | (t.minute << 5) | (t.second / 2));
        // Years count from 1980 in seven bits, so stored_time must lie between 1980 and 2107. 6
        // May 2024 gives 44 << 9 | 5 << 5 | 6 = 22694.
        const auto dos_date = static_cast<zip_uint16_t>(((t.year - 1980) << 9) | (t.month << 5) | t.day);
        if (zip_file_set_dostime(archive, static_cast<zip_uint64_t>(index), dos_time, dos_date, 0) != 0 ||
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                     m.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 6) != 0)
            throw std::runtime_error(std::string("cannot set up the test zip's entry: ") + zip_strerror(archive));
    }
    if (zip_close(archive) != 0) {
        // The message belongs to the archive, so it is copied before zip_discard frees it.
        const std::string reason = zip_strerror(archive);
        zip_discard(archive);
        throw std::runtime_error("cannot write the test zip: " + reason);
    }
    // libzip writes the file in zip_close, so the flags can be cleared only from here on.
    std::string bytes = pw_test::read_file(path);
    for (const ZipMember& m : members)
        if (!m.utf8_flag) clear_utf8_flag(bytes, m.name);
    pw_test::write_file(path, bytes);
}

void ImportTest::SetUp() {
    store::init_db(dir / "db.dat");
    for (const char* event : {store::events::BEFORE_IMPORT, store::events::CATEGORY_CREATED,
                              store::events::BEFORE_CATEGORY_CREATE, store::events::BEFORE_NOTE_CREATE,
                              store::events::NOTE_CREATED}) {
        listeners_.emplace_back(event, [this, event](const store::EventArgs& args) {
            // Whether a transaction is open can be known only while the event is being raised, so
            // it is stored with the event.
            heard.push_back({event, args, store::database().in_transaction()});
        });
    }
}

void ImportTest::TearDown() {
    // The handlers hold this fixture and ask the database about its transaction, so they go before
    // it is closed.
    listeners_.clear();
    store::database().close();
}

void ImportTest::file(const std::string& relative, const std::string& bytes) const {
    const fs::path p = path(relative);
    fs::create_directories(p.parent_path());
    pw_test::write_file(p, bytes);
}

void ImportTest::folder(const std::string& relative) const { fs::create_directories(path(relative)); }

std::vector<std::string> ImportTest::event_names() const {
    std::vector<std::string> names;
    for (const Heard& h : heard) names.push_back(h.event);
    return names;
}

// Walks down from the category, which is not listed itself: its notes first, then each subcategory
// with a "/" at its end followed by its contents, as in "Trip/", "Trip/a".
std::vector<std::string> ImportTest::made_below(std::int64_t category_id) const {
    std::vector<std::string> out;
    // A std::function, because the lambda has to call itself by name.
    std::function<void(std::int64_t, const std::string&)> walk = [&](std::int64_t id, const std::string& prefix) {
        for (const store::Note& note : notes_of(id)) out.push_back(prefix + note.name);
        for (const store::Row& row :
             store::database().fetch_all(R"(SELECT "id", "name" FROM "category" WHERE "parent_id" = ? ORDER BY "id")",
                                         {id})) {
            const std::string sub = prefix + row.at("name").as_text() + "/";
            out.push_back(sub);
            walk(row.at("id").as_int(), sub);
        }
    };
    walk(category_id, "");
    return out;
}

std::vector<store::Note> ImportTest::notes_of(std::int64_t category_id) const {
    return store::select_notes(
        R"(SELECT "id", "content", "name", "parent_id", "created_at", "modified_at", "kind" FROM "note" WHERE "parent_id" = ? ORDER BY "id")",
        {category_id});
}

store::Note ImportTest::only_note_of(std::int64_t category_id) const {
    const std::vector<store::Note> notes = notes_of(category_id);
    // Throws instead of using a gtest assertion, since ASSERT macros cannot be used in a function
    // that returns a value.
    if (notes.size() != 1) throw std::runtime_error("expected exactly one note, found " + std::to_string(notes.size()));
    return notes.front();
}

std::int64_t ImportTest::count_rows(const char* table) const {
    // The table name goes into the SQL as it stands, so pass only fixed names. SQLite names the
    // unaliased column after its expression, "count(*)".
    return store::database().fetch_one(std::string("SELECT count(*) FROM \"") + table + "\"")->at("count(*)").as_int();
}

std::int64_t ImportTest::add_category(const std::string& name, std::int64_t parent_id) const {
    // Writes the row directly, without going through the import.
    return store::database().insert(R"(INSERT INTO "category" ("name", "parent_id") VALUES (?, ?))", {name, parent_id});
}

}  // namespace pw_import_test
