#pragma once

// A directory tree held as plain data, read through the same interface the export reads the
// store with, in the store's order (A-Z lowered, then bytes).

#include "exchange/directory_tree.h"
#include "store/records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pw_test {

struct FakeTree {
    std::vector<pagewell::store::Category> categories{{1, "root", std::nullopt}};
    std::vector<pagewell::store::Note> notes;
    std::vector<std::int64_t> listed;  // ids whose contents were asked for, in order

    std::int64_t add_category(const std::string& name, std::int64_t parent_id);
    pagewell::store::Note& add_note(const std::string& name, std::int64_t parent_id, const std::string& content = "",
                                    const std::string& kind = "");

    // Reads this object; keep it alive while the result is used.
    pagewell::exchange::DirectoryTree tree();
};

// A UTC date-time as the store keeps it.
pagewell::store::StoredTime utc(int year, int month, int day, int hour, int minute, int second, int microsecond = 0);

// "Work": the checklist "A", the text note "b", the empty subdirectory "Empty" and the
// subdirectory "Sub" holding the note "c". Returns Work's id.
std::int64_t add_work_fixture(FakeTree& fake);

}  // namespace pw_test
