/*
 * Pastes lists of paths into a category with import_files and checks what it returns, the notes
 * and categories it made, and the events it raised. The files lie in the fixture's directory, and
 * the fixture's database and its list of heard events are read back after the call. Entries are
 * taken in the order of the list, which decides both the numbers given to names already taken and
 * what remains after a failure.
 */
#include "exchange/import_files.h"
#include "import_fixture.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace pagewell::exchange {
namespace {

using pw_import_test::ImportTest;
using pw_import_test::write_zip;
using pw_import_test::ZipMember;
using Strings = std::vector<std::string>;

class PasteTest : public ImportTest {
protected:
    // The import takes its paths as UTF-8 strings, not as path objects.
    std::string text(const std::string& relative) const { return platform::path_to_utf8(path(relative)); }

    // The names come in the order of the notes' ids, which here is the order they were made in,
    // not that of the alphabet.
    std::vector<std::string> names_of_notes(std::int64_t category_id) const {
        std::vector<std::string> names;
        for (const store::Note& n : notes_of(category_id)) names.push_back(n.name);
        return names;
    }
};

TEST_F(PasteTest, LooseFilesFoldersAndZipsWithTheirEvents) {
    const std::int64_t target = add_category("Target");
    store::database().insert(R"(INSERT INTO "note" ("content", "name", "parent_id") VALUES ('', 'todo', ?))", {target});
    file("in/todo.txt", "loose");
    file("in/Trip/a.txt");
    file("in/Trip/b.pdf");
    write_zip(path("in/Trip.zip"), {ZipMember("a.txt"), ZipMember("b.pdf")});
    file("in/b.pdf");
    file("in/.md");
    file("in/Report.TXT");
    // Only events of the import itself may count, as the checks below go by position.
    heard.clear();

    // The slash after "Trip" must not change the folder's name, and the zip of the same name then
    // becomes "Trip (2)".
    const PastedImportResult result = import_files(
        {text("in/todo.txt"), text("in/Trip") + "/", text("in/Trip.zip"), text("in/b.pdf"), text("in/.md"),
         text("in/Report.TXT")},
        target);

    EXPECT_EQ(result.count, 4);
    EXPECT_EQ(result.skipped, (Strings{"Trip/b.pdf", "Trip.zip/b.pdf", "b.pdf", ".md"}));
    EXPECT_EQ(names_of_notes(target), (Strings{"todo", "todo (2)", "Report"}));
    // made_below lists notes before categories, so "Report" stands ahead of "Trip/" although it
    // was pasted last.
    EXPECT_EQ(made_below(target), (Strings{"todo", "todo (2)", "Report", "Trip/", "Trip/a", "Trip (2)/",
                                           "Trip (2)/a"}));
    // A loose file raises note_created alone; a folder or zip raises before_import and
    // category_created, with no event for the notes inside.
    EXPECT_EQ(event_names(), (Strings{"note_created", "before_import", "category_created", "before_import",
                                      "category_created", "note_created"}));
    for (const pw_import_test::Heard& h : heard) EXPECT_FALSE(h.in_transaction) << h.event;
    EXPECT_EQ(heard[0].args.get<store::Note>("note").name, "todo (2)");
    EXPECT_EQ(heard[0].args.get<store::Note>("note").content, "loose");
    EXPECT_EQ(heard[5].args.get<store::Note>("note").name, "Report");
}

TEST_F(PasteTest, EachEntryInTheOrderOfTheList) {
    file("in/todo.txt");
    file("in/todo.md");
    file("in/notes.txt/inside.md");  // a folder, whatever its name says
    file("in/photo.jpg");

    const PastedImportResult result = import_files(
        {text("in/todo.txt"), text("in/photo.jpg"), text("in/todo.md"), text("in/notes.txt"), text("in/nothing.txt")}, 1);

    EXPECT_EQ(result.count, 3);
    EXPECT_EQ(result.skipped, (Strings{"photo.jpg", "nothing.txt"}));
    EXPECT_EQ(made_below(1), (Strings{"todo", "todo (2)", "notes.txt/", "notes.txt/inside"}));
    EXPECT_EQ(import_files({}, 1).count, 0);
}

TEST_F(PasteTest, FirstFailureStopsThePasteAndKeepsWhatCameBefore) {
    file("in/a.txt");
    file("in/bad.zip", "PK\x03\x04 damaged");
    file("in/c.txt");
    // The notes of entries before the bad one stay, and c.txt after it is never reached.
    EXPECT_THROW(import_files({text("in/a.txt"), text("in/bad.zip"), text("in/c.txt")}, 1), std::runtime_error);
    EXPECT_EQ(made_below(1), Strings{"a"});

    // A listed zip that has gone is an error too, not an empty directory.
    EXPECT_THROW(import_files({text("in/gone.zip")}, 1), std::runtime_error);
    EXPECT_EQ(made_below(1), Strings{"a"});
}

TEST_F(PasteTest, FilesOfOneNameTakeTheFirstFreeNumberAlsoWhenAnotherCopyFreesOne) {
    const std::int64_t target = add_category("Target");
    for (const char* name : {"todo", "todo (2)"})
        store::database().insert(R"(INSERT INTO "note" ("content", "name", "parent_id") VALUES ('', ?, ?))", {name, target});
    for (const char* from : {"in/1/todo.txt", "in/2/todo.txt", "in/3/todo.txt"}) file(from);
    // Another copy of the program renames "todo (2)" once the first file is in.
    const store::ScopedHandler other_copy(store::events::NOTE_CREATED, [&](const store::EventArgs& args) {
        if (args.get<store::Note>("note").name != "todo (3)") return;
        SQLite::Database other(platform::path_to_utf8(path("db.dat")), SQLite::OPEN_READWRITE);
        other.exec(R"(UPDATE "note" SET "name" = 'kept' WHERE "name" = 'todo (2)')");
    });

    import_files({text("in/1/todo.txt"), text("in/2/todo.txt"), text("in/3/todo.txt")}, target);

    EXPECT_EQ(names_of_notes(target), (Strings{"todo", "kept", "todo (3)", "todo (2)", "todo (4)"}));
}

}  // namespace
}  // namespace pagewell::exchange
