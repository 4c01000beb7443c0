#pragma once

// A fresh database per test with the events the import may announce recorded, zips built entry
// by entry (names written as given, so they can hold "\", ".." or bytes of code page 437), and
// the imported tree read back as paths.

#include "platform/platform.h"
#include "store/database.h"
#include "store/events.h"
#include "store/records.h"
#include "support/temp_dir.h"
#include "text/datetime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pw_import_test {

namespace fs = std::filesystem;

struct ZipMember {
    ZipMember(std::string name_, std::string data_ = "x") : name(std::move(name_)), data(std::move(data_)) {}
    ZipMember& cp437() {
        utf8_flag = false;
        return *this;
    }
    ZipMember& uncompressed() {
        stored = true;
        return *this;
    }
    ZipMember& at(pagewell::text::DateTime local) {
        stored_time = local;
        return *this;
    }

    std::string name;  // exactly as stored
    std::string data;
    pagewell::text::DateTime stored_time{2024, 3, 5, 10, 15, 42};  // the entry's own fields
    bool utf8_flag = true;                                        // false: the name is code page 437
    bool stored = false;                                          // no compression
};

void write_zip(const fs::path& path, const std::vector<ZipMember>& members);

struct Heard {
    std::string event;
    pagewell::store::EventArgs args;
    bool in_transaction = false;
};

class ImportTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    fs::path path(const std::string& utf8) const { return dir.path() / pagewell::platform::path_from_utf8(utf8); }
    // Writes a file, making its folders.
    void file(const std::string& relative, const std::string& bytes = "x") const;
    void folder(const std::string& relative) const;

    std::vector<std::string> event_names() const;

    // Everything below a directory with its path from there: first the directory's notes, then
    // each subdirectory ("Archive/") followed by what it holds ("Archive/x"); notes and
    // subdirectories each in the order they were made.
    std::vector<std::string> made_below(std::int64_t category_id) const;
    std::vector<pagewell::store::Note> notes_of(std::int64_t category_id) const;
    pagewell::store::Note only_note_of(std::int64_t category_id) const;
    std::int64_t count_rows(const char* table) const;

    std::int64_t add_category(const std::string& name, std::int64_t parent_id = 1) const;

    pw_test::TempDir dir{"pwimport"};
    std::vector<Heard> heard;

private:
    std::vector<pagewell::store::ScopedHandler> listeners_;
};

}  // namespace pw_import_test
