#pragma once

// The hand-over from a running program's window as a process (see handover_probe.cpp): a program
// folder with the process probe standing in for Tidemover, the user's temporary folder, and what
// the probe wrote to its state file.

#include "platform/platform.h"
#include "support/child_processes.h"
#include "support/scoped_temp_folder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace pw_handover_test {

namespace fs = std::filesystem;
namespace platform = pagewell::platform;

inline std::string u(const fs::path& path) {
    return platform::path_to_utf8(path);
}

struct HandoverFolders {
    HandoverFolders() {
        fs::create_directories(dir / "temp");
        fs::create_directories(install);
        fs::copy_file(pw_test::probe_program(), installer);
    }

    // Runs the probe over the program folder with `extra` arguments after the state file; its
    // exit status.
    int run_probe(const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> args{u(install), u(state)};
        args.insert(args.end(), extra.begin(), extra.end());
        return pw_test::run_to_end(platform::path_from_utf8(HANDOVER_PROBE), args, dir.path());
    }

    // The state file's lines: "pid <id>", the database's state when the logging was shut down,
    // and whatever came after (nothing when the program ended at the hand-over).
    struct State {
        std::string pid_line, database_line, rest;
    };
    State state_lines() const {
        std::istringstream lines(pw_test::read_file(state));
        State read;
        std::getline(lines, read.pid_line);
        std::getline(lines, read.database_line);
        std::getline(lines, read.rest, '\0');
        // Written in text mode: CR LF on Windows.
        for (std::string* line : {&read.pid_line, &read.database_line})
            if (!line->empty() && line->back() == '\r')
                line->pop_back();
        return read;
    }

    pw_test::TempDir dir{"pwhandover"};
    pw_test::ScopedTempFolder temp_folder{dir / "temp"};
    pw_test::ProcessesEndedAtExit started;
    // A blank in the name: the folder must still reach the installer as one argument.
    fs::path install = dir / "Pagewell Program";
    fs::path installer = install / platform::executable_file_name("Tidemover");
    fs::path state = dir / "state";
};

}  // namespace pw_handover_test
