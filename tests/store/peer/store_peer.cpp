// The other process of the store's tests between processes. Run in the test's folder, on the
// database "db.dat" there; it tells the test it has reached the moment under test by creating the
// file "ready", and a test stops a running loop by creating the file "stop".
//
//   store_peer hold SECONDS   a write transaction that inserts a note and lasts SECONDS
//   store_peer commit         one commit every 10 ms until "stop" exists
//   store_peer backup         one backup of the database, then exits
//   store_peer backup-hold    a backup that stops before copying, its partial file in place,
//                             until it is killed
//
// Exit status 0 when the work was done, 1 when the store failed (its message on stderr), 2 for a
// wrong command line.

#include "store/backup.h"
#include "store/database.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace pagewell::store;

namespace {

void say_ready() {
    std::ofstream("ready.tmp") << "ready";
    fs::rename("ready.tmp", "ready");
}

void hold(int seconds) {
    database().atomic([&] {
        database().execute(R"(INSERT INTO "note" ("name", "parent_id") VALUES ('Held by the peer', 1))");
        say_ready();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
    });
}

void commit_every_10_ms() {
    const std::int64_t id = database().insert(R"(INSERT INTO "note" ("name", "parent_id") VALUES ('Ticks', 1))");
    for (int tick = 1; !fs::exists("stop"); ++tick) {
        database().execute(R"(UPDATE "note" SET "content" = ? WHERE "id" = ?)", {std::to_string(tick), id});
        if (tick == 1) say_ready();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void backup_held_before_copying() {
    detail::set_backup_copy_hook([] {
        say_ready();
        std::this_thread::sleep_for(std::chrono::minutes(5));
    });
    create_backup("cleanup");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        configure_database(fs::path("db.dat"));
        if (mode == "hold" && argc == 3)
            hold(std::stoi(argv[2]));
        else if (mode == "commit" && argc == 2)
            commit_every_10_ms();
        else if (mode == "backup" && argc == 2)
            create_backup("cleanup");
        else if (mode == "backup-hold" && argc == 2)
            backup_held_before_copying();
        else {
            std::fprintf(stderr, "usage: store_peer hold SECONDS | commit | backup | backup-hold\n");
            return 2;
        }
        database().close();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "store_peer %s: %s\n", mode.c_str(), e.what());
        return 1;
    }
}
