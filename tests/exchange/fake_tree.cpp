/*
 * Keeps categories and notes in plain vectors and lends them out as a DirectoryTree of three
 * closures that search those vectors on each call. The add functions append records and hand out
 * increasing ids, and a test may then edit the vectors directly, even after tree() was called.
 * Listings are sorted copies, so insertion order does not show, except that records with equal
 * names have no promised order.
 */
#include "fake_tree.h"

#include "text/case.h"

#include <algorithm>
#include <stdexcept>

namespace pw_test {

using pagewell::store::Category;
using pagewell::store::Note;

namespace {

// Orders "a" before "B" by the lowered names, and "A" before "a" by bytes when those are equal.
// Only ASCII letters are lowered, so accented names sort by their UTF-8 bytes.
template <class Record>
std::vector<Record> sorted(std::vector<Record> records) {
    std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        const std::string ka = pagewell::text::ascii_lower(a.name);
        const std::string kb = pagewell::text::ascii_lower(b.name);
        return ka != kb ? ka < kb : a.name < b.name;
    });
    return records;
}

}  // namespace

// Takes the last id plus one, so the list must not be empty; the root provides the first, and the
// next category gets 2. The parent is not checked.
std::int64_t FakeTree::add_category(const std::string& name, std::int64_t parent_id) {
    const std::int64_t id = categories.back().id + 1;
    categories.push_back({id, name, parent_id});
    return id;
}

// The returned reference lets a test change the stored note, but it holds only until the next
// add_note, which may move the vector's contents.
Note& FakeTree::add_note(const std::string& name, std::int64_t parent_id, const std::string& content,
                         const std::string& kind) {
    Note note;
    note.id = static_cast<std::int64_t>(notes.size()) + 1;
    note.name = name;
    note.parent_id = parent_id;
    note.content = content;
    note.kind = kind;
    note.modified_at = utc(2024, 3, 1, 12, 0, 0);
    notes.push_back(note);
    return notes.back();
}

pagewell::exchange::DirectoryTree FakeTree::tree() {
    pagewell::exchange::DirectoryTree t;
    t.category = [this](std::int64_t id) {
        for (const Category& c : categories)
            if (c.id == id) return c;
        // An unknown id must throw rather than give an empty category; the tests for unknown
        // directories rely on it.
        throw std::runtime_error("Category matching query does not exist.");
    };
    t.notes = [this](std::int64_t id) {
        listed.push_back(id);
        std::vector<Note> found;
        for (const Note& n : notes)
            if (n.parent_id == id) found.push_back(n);
        return sorted(found);
    };
    t.subdirectories = [this](std::int64_t id) {
        std::vector<Category> found;
        // The root's parent is empty and equals no id, so the root is not listed below anything
        // unless a test gives it a parent.
        for (const Category& c : categories)
            if (c.parent_id == id) found.push_back(c);
        return sorted(found);
    };
    return t;
}

pagewell::store::StoredTime utc(int year, int month, int day, int hour, int minute, int second, int microsecond) {
    return pagewell::text::DateTime{year, month, day, hour, minute, second, microsecond};
}

std::int64_t add_work_fixture(FakeTree& fake) {
    const std::int64_t work = fake.add_category("Work", 1);
    fake.add_note("b", work, "line one\r\nline two").modified_at = utc(2024, 7, 1, 10, 0, 1);
    fake.add_note("A", work, "- [x] Milk\n- [ ] Bread", pagewell::store::CHECKLIST).modified_at =
        utc(2024, 1, 15, 23, 30, 45, 250000);
    fake.add_category("Sub", work);
    fake.add_category("Empty", work);
    // Empty was added last and Sub just before it, so Sub's id is one less: in a new tree Work is
    // 2, Sub 3 and Empty 4.
    const std::int64_t sub = fake.categories.back().id - 1;
    fake.add_note("c", sub, "").modified_at = utc(2023, 12, 31, 23, 59, 59);
    return work;
}

}  // namespace pw_test
