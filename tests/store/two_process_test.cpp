// The store with a second process on the same database file: a write transaction of the other
// process is waited for up to the busy time-out, a backup completes while the other process
// commits all the time, and the partial files of a backup killed part-way go with the next
// backup while those of a backup still running stay.

#include "peer_process.h"
#include "store/backup.h"
#include "store/database.h"
#include "store/errors.h"
#include "store/notes.h"
#include "store/records.h"
#include "store/schema.h"
#include "store_fixture.h"

#include "platform/platform.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using namespace pagewell::store;
using pw_store_test::files_in;
using pw_store_test::PeerProcess;
using pw_store_test::raw_open;
using pw_store_test::StoreTest;
using pw_store_test::wait_for_file;

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

namespace {

constexpr auto PEER_START = milliseconds(60000);  // a generous bound for a slow start under wine

class TwoProcessTest : public StoreTest {
protected:
    void SetUp() override { init_db(db_path()); }

    // Notes of 1 MiB each until the file holds about `mebibytes`.
    static void fill(int mebibytes) {
        database().atomic([&] {
            for (int i = 0; i < mebibytes; ++i)
                create_note("Filler " + std::to_string(i), std::string(1024 * 1024, static_cast<char>('a' + i % 26)),
                            ROOT_CATEGORY_ID);
        });
    }

    static std::string integrity_of(const fs::path& file) {
        auto db = raw_open(file);
        return db.execAndGet("PRAGMA integrity_check").getString();
    }

    fs::path backups() const { return dir / "backups"; }

    // The partial files and journals in the backups folder.
    std::vector<std::string> partials() const {
        std::vector<std::string> found;
        for (const std::string& name : files_in(backups()))
            if (name.starts_with("~")) found.push_back(name);
        return found;
    }
};

struct HeldWrite {
    int held_seconds;
    bool copy_succeeds;
    double least_wait_s;  // the copy has waited at least this long
    double most_wait_s;   // ... and no longer than this
};

void PrintTo(const HeldWrite& c, std::ostream* os) {
    *os << "held " << c.held_seconds << " s";
}

class CopyAgainstHeldWrite : public TwoProcessTest, public ::testing::WithParamInterface<HeldWrite> {};

TEST_P(CopyAgainstHeldWrite, WaitsUpToTheBusyTimeOut) {
    const HeldWrite c = GetParam();
    const Note source = create_note("Source", "text", ROOT_CATEGORY_ID);
    database().close();

    PeerProcess peer(dir.path(), {"hold", std::to_string(c.held_seconds)});
    ASSERT_TRUE(wait_for_file(dir / "ready", PEER_START)) << "the peer never began its transaction";

    const auto start = steady_clock::now();
    std::string error;
    try {
        copy_notes({source.id}, ROOT_CATEGORY_ID);
    } catch (const DatabaseError& e) {
        error = e.what();
    }
    const double waited = std::chrono::duration<double>(steady_clock::now() - start).count();

    if (c.copy_succeeds) {
        EXPECT_EQ(error, "");
        EXPECT_EQ(get_notes_by_category(ROOT_CATEGORY_ID).size(), 3u) << "source, the peer's note and the copy";
    } else {
        EXPECT_EQ(error, "database is locked");
    }
    EXPECT_GE(waited, c.least_wait_s);
    EXPECT_LE(waited, c.most_wait_s);
    EXPECT_EQ(peer.wait(milliseconds(c.held_seconds * 1000 + 30000)), 0);
}

INSTANTIATE_TEST_SUITE_P(TwoProcesses, CopyAgainstHeldWrite,
                         ::testing::Values(HeldWrite{2, true, 1.5, 4.5}, HeldWrite{7, false, 4.8, 6.8}),
                         [](const auto& info) {
                             return std::string(info.param.copy_succeeds ? "Ends" : "Outlasts") + "After" +
                                    std::to_string(info.param.held_seconds) + "s";
                         });

TEST_F(TwoProcessTest, BackupCompletesWhileAnotherProcessCommitsEvery10Ms) {
    fill(20);
    database().close();
    PeerProcess peer(dir.path(), {"commit"});
    ASSERT_TRUE(wait_for_file(dir / "ready", PEER_START)) << "the peer never committed";

    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        std::optional<fs::path> copy;
        ASSERT_NO_THROW(copy = create_backup("cleanup"));
        ASSERT_TRUE(copy);
        EXPECT_EQ(integrity_of(*copy), "ok");
        auto db = raw_open(*copy);
        EXPECT_EQ(db.execAndGet(R"(SELECT count(*) FROM "note" WHERE "name" LIKE 'Filler %')").getInt(), 20);
    }

    EXPECT_TRUE(peer.running()) << "the peer's commits went on throughout";
    pw_test::write_file(dir / "stop", "");
    EXPECT_EQ(peer.wait(PEER_START), 0) << "none of the peer's commits failed";
}

TEST_F(TwoProcessTest, PartialFilesOfAKilledBackupGoWithTheNextWhileARunningOnesStay) {
    fill(48);
    database().close();

    // Killed in the middle of its copy: its partial file and the journal SQLite keeps beside it
    // are left. A peer that ends before its journal is seen, or is killed before it has one, is
    // tried again.
    const auto killed_with_journal = [&] {
        for (const std::string& name : partials())
            if (name.ends_with(".dat.part") && fs::exists(backups() / (name + "-journal"))) return true;
        return false;
    };
    for (int attempt = 0; attempt < 5 && !killed_with_journal(); ++attempt) {
        PeerProcess peer(dir.path(), {"backup"});
        bool seen = false;
        const auto deadline = steady_clock::now() + PEER_START;
        while (!seen && peer.running() && steady_clock::now() < deadline)
            for (const std::string& name : partials()) seen = seen || name.ends_with(".part-journal");
        peer.kill();
    }
    ASSERT_TRUE(killed_with_journal()) << "no backup was killed in the middle of its copy";
    const std::vector<std::string> left = partials();

    // A backup that is still running, stopped just before its copy with its partial file claimed.
    PeerProcess running(dir.path(), {"backup-hold"});
    ASSERT_TRUE(wait_for_file(dir / "ready", PEER_START)) << "the running backup never began";
    std::vector<std::string> running_part;
    for (const std::string& name : partials())
        if (std::find(left.begin(), left.end(), name) == left.end()) running_part.push_back(name);
    ASSERT_EQ(running_part.size(), 1u);

    const auto made = create_backup("delete-note-1");
    ASSERT_TRUE(made);
    EXPECT_EQ(integrity_of(*made), "ok");
    EXPECT_EQ(partials(), running_part) << "the killed backup's files went, the running one's stayed";

    running.kill();
    ASSERT_TRUE(create_backup("delete-note-2"));
    EXPECT_TRUE(partials().empty());
}

}  // namespace
