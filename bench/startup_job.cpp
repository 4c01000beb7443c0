/*
 * Lays out what the start-up timings run against and tries it once beforehand. The display and the
 * environment come first, because the probe runs that follow inherit them. Each store is then
 * copied into a folder of its own, and the rows counted in the source store go to the probe, which
 * compares them with its window. A failed copy, count or probe run throws, so no setup is
 * returned.
 */
#include "startup_job.h"

#include "child_process.h"

#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace pagewell::bench {

namespace {

// A development build over `folder` with PAGEWELL_ENV "dev" opens this file.
constexpr const char* STORE_FILE = "db-dev.dat";

std::int64_t count(const fs::path& database, const char* sql) {
    sqlite3* db = nullptr;
    // Stays -1 when opening, preparing or stepping fails; a real count(*) is never negative, so 0
    // still means an empty table.
    std::int64_t n = -1;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            n = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
    }
    // SQLite usually hands out a handle even when the open fails, so the close stands outside the
    // branch.
    sqlite3_close(db);
    if (n < 0) throw std::runtime_error("cannot count in " + database.string());
    return n;
}

fs::path program_folder(const fs::path& scratch, const std::string& name, const fs::path& store) {
    const fs::path folder = scratch / name;
    // copy_file throws when its target exists, and the probe appends to its error file, so a
    // leftover folder would stop the copy or mix old messages into a new failure.
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(store, folder / STORE_FILE);
    return folder;
}

void check_probe(const StartupPrograms& p, const fs::path& folder, const fs::path& store) {
    const std::int64_t root_notes = count(store, R"(SELECT count(*) FROM "note" WHERE "parent_id" = 1)");
    const std::int64_t directories = count(store, R"(SELECT count(*) FROM "category")");
    const ChildResult r =
        run_child({p.probe.string(), folder.string(), std::to_string(root_notes), std::to_string(directories)});
    if (r.exit_code == 0) return;
    std::ifstream err(folder / "probe-stderr.txt");
    std::stringstream text;
    text << err.rdbuf();
    throw std::runtime_error("the start-up probe failed over " + folder.string() + " (exit code " +
                             std::to_string(r.exit_code) + "):\n" + text.str());
}

}  // namespace

StartupSetup prepare_startup(const Corpus& corpus, const fs::path& programs_dir, const fs::path& scratch) {
    StartupSetup setup;
    setup.display = std::make_unique<XvfbDisplay>();
    // The children inherit these: the display, X11 even where Wayland would be preferred, no
    // accessibility bus to wait for, and the development environment whose store file is laid out.
    setenv("DISPLAY", setup.display->name().c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("PAGEWELL_ENV", "dev", 1);

    StartupPrograms& p = setup.programs;
    p.probe = programs_dir / "pagewell_startup_probe";
    p.bare_frame = programs_dir / "pagewell_bare_frame";
    p.corpus_folder = program_folder(scratch, "startup-corpus", corpus.database);
    p.empty_folder = program_folder(scratch, "startup-empty", corpus.empty_database);
    // When a check throws, unwinding destroys setup and with it the display.
    check_probe(p, p.corpus_folder, corpus.database);
    check_probe(p, p.empty_folder, corpus.empty_database);
    return setup;
}

}  // namespace pagewell::bench
