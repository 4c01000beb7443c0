// The notes program's start-up as the start-up benchmark times it: the real start-up sequence and
// main window over a program folder that the benchmark gives (a development build whose "source
// folder" is that folder), ended at the window's first idle event, so the time from spawning to
// exit is the time to a main window shown and idle. Nothing is torn down: the bare frame program
// ends the same way.
//
//   pagewell_startup_probe PROGRAM_FOLDER [ROOT_NOTES DIRECTORIES]
//
// With the counts, the window must list that many notes of the root and hold that many
// directories in its tree (the root included), else the exit status is 3: the benchmark checks a
// run once before it times any. The standard error stream goes to probe-stderr.txt in the folder.

#include "app/application.h"
#include "app/main_window_factory.h"
#include "app/settings.h"
#include "app/startup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

struct Expected {
    int root_notes = 0;
    unsigned directories = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4)
        return 64;
    const std::string folder = argv[1];
    const int err = open((folder + "/probe-stderr.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (err >= 0) {
        dup2(err, 2);
        close(err);
    }
    std::optional<Expected> expected;
    if (argc == 4)
        expected = Expected{std::stoi(argv[2]), static_cast<unsigned>(std::stoul(argv[3]))};

    pagewell::app::BuildSettings build;
    build.source_dir = folder;
    const pagewell::app::MainWindowFactory factory = [&](const wxString& title) -> wxFrame* {
        wxFrame* frame = pagewell::app::create_main_window(title);
        auto* window = static_cast<pagewell::app::Application*>(frame);
        frame->Bind(wxEVT_IDLE, [window, expected](wxIdleEvent&) {
            int status = 0;
            if (expected) {
                const int notes = window->notelist->GetItemCount();
                const unsigned directories = static_cast<unsigned>(window->notetree->GetCount());
                if (notes != expected->root_notes || directories != expected->directories) {
                    std::fprintf(stderr, "pagewell_startup_probe: %d notes listed and %u directories, expected %d and %u\n",
                                 notes, directories, expected->root_notes, expected->directories);
                    status = 3;
                }
            }
            std::fflush(stderr);
            std::_Exit(status);
        });
        return frame;
    };
    return pagewell::app::run_startup(build, factory, 1, argv);
}
