/*
 * Writes single notes from a temporary store to disk and reads the files back. Each fixture test
 * inserts a note, exports it by id to a path in the same temporary directory, then checks the
 * bytes, the file time or the exception. The last test needs no store: it only checks how a typed
 * name and a chosen filter become the final path.
 */
#include "exchange/note_export.h"
#include "exchange/note_html.h"

#include "platform/platform.h"
#include "store/database.h"
#include "store/errors.h"
#include "store/notes.h"
#include "store/schema.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace pagewell::exchange {
namespace {

namespace fs = std::filesystem;

class NoteExport : public ::testing::Test {
protected:
    void SetUp() override { store::init_db(dir / "db.dat"); }
    void TearDown() override { store::database().close(); }

    // A note whose stored times lie far in the past, so a file time taken from them would show.
    std::int64_t stored(const std::string& name, const std::string& content, const char* kind = nullptr) {
        // Plain SQL sets both times at insertion. A null `kind` is bound as a default SqlValue,
        // and the returned id is what the tests export.
        return store::database().insert(
            "INSERT INTO note (name, content, parent_id, kind, created_at, modified_at) "
            "VALUES (?, ?, 1, ?, '2001-02-03 04:05:06', '2001-02-03 04:05:06')",
            {name, content, kind ? store::SqlValue(std::string(kind)) : store::SqlValue()});
    }

    fs::path at(const std::string& name) const { return dir / platform::path_from_utf8(name); }

    pw_test::TempDir dir{"pwnoteexport"};
};

TEST_F(NoteExport, TheSuffixChoosesThePageOrTheStoredText) {
    // The double blank before the asterisks and the final line feed would expose trimming or
    // rendering when the stored text is expected.
    const std::string text = "# Title\n\n  *kept* as typed\n";
    const std::int64_t id = stored("Plan", text);
    const std::string page = note_html(store::get_note(id));
    const std::string rendered = note_html(store::get_note(id), false, true);
    // If both pages were equal, the cases below could not tell whether the markdown flag had been
    // used.
    ASSERT_NE(page, rendered);

    const struct {
        // Only the last suffix counts, in either letter case: `note.html.txt` is text. `.html` has
        // no extension for std::filesystem, since a leading dot starts the name, so it gets the
        // stored text too.
        const char* name;
        bool markdown;
        const std::string& expected;
    } cases[] = {
        {"note.HTML", false, page},
        {"a.b.htm", false, page},
        {"rendered.Html", true, rendered},
        {"note.html.txt", true, text},
        {"note.md", true, text},
        {"note", false, text},
        {".html", true, text},
        {"note.", false, text},
    };
    for (const auto& c : cases) {
        export_note(id, at(c.name), c.markdown);
        EXPECT_EQ(pw_test::read_file(at(c.name)), c.expected) << c.name;
    }
}

TEST_F(NoteExport, ChecklistAsStoredAndEmptyNoteAsAnEmptyFile) {
    const std::int64_t shopping = stored("Shopping", "- [x] Milk\n- [ ] Bread", "checklist");
    export_note(shopping, at("Shopping.txt"), true);
    EXPECT_EQ(pw_test::read_file(at("Shopping.txt")), "- [x] Milk\n- [ ] Bread");

    const std::int64_t empty = stored("Empty", "");
    // The older file is longer than the new content, so an export that skipped empty notes or did
    // not truncate would leave bytes behind.
    pw_test::write_file(at("Empty.txt"), "older and longer content");
    export_note(empty, at("Empty.txt"));
    EXPECT_EQ(fs::file_size(at("Empty.txt")), 0u);
}

TEST_F(NoteExport, KeepsTheTimeOfWriting) {
    const std::int64_t id = stored("Old", "text");
    // Five seconds of slack allow for file times coarser than the clock; the stored time of 2001
    // still falls far short.
    const auto before = std::chrono::system_clock::now() - std::chrono::seconds(5);
    export_note(id, at("Old.txt"));
    EXPECT_GT(platform::file_modification_time(at("Old.txt")), before);
}

TEST_F(NoteExport, FailuresReachTheCaller) {
    EXPECT_THROW(export_note(999, at("gone.txt")), store::NoteDoesNotExist);
    // The note has to be looked up before the file is opened, or a failed export would leave an
    // empty file.
    EXPECT_FALSE(fs::exists(at("gone.txt")));

    const std::int64_t id = stored("Plan", "text");
    // A directory of that name makes the write fail even though the note exists.
    fs::create_directory(at("taken.txt"));
    EXPECT_THROW(export_note(id, at("taken.txt")), fs::filesystem_error);
}

TEST(NoteExportPath, KnownSuffixesStayAndOthersTakeTheFiltersExtension) {
    const struct {
        const char* typed;
        int filter;
        const char* written;
    } cases[] = {
        {"notes", TEXT_FILTER, "notes.txt"},
        {"notes.final", MARKDOWN_FILTER, "notes.final.md"},
        {"report.markdown", MARKDOWN_FILTER, "report.markdown.md"},
        {"page", WEB_PAGE_FILTER, "page.html"},
        {"REPORT.TXT", MARKDOWN_FILTER, "REPORT.TXT"},
        {"page.html", TEXT_FILTER, "page.html"},
        {"old.HTM", TEXT_FILTER, "old.HTM"},
        {"notes.Md", WEB_PAGE_FILTER, "notes.Md"},
        {".txt", TEXT_FILTER, ".txt.txt"},
    };
    for (const auto& c : cases) {
        // The folder's own `.md` must not pass for the suffix of the file: `notes` in it still
        // gains `.txt`. An unknown suffix is kept and added to, so `notes.final` becomes
        // `notes.final.md`.
        const fs::path folder = fs::path("some") / "folder.md";
        EXPECT_EQ(note_export_path(folder / c.typed, c.filter), folder / c.written) << c.typed;
    }
}

}  // namespace
}  // namespace pagewell::exchange
