// A stand-in for the notes program in process tests: the real start-up sequence, with a main window
// that the test scripts, over a program folder that the test gives (so no test ever starts the
// development program, whose program folder is the source tree).
//
//   startup_probe <program folder> <scenario> [release <env> <version>]
//
// "close": the window writes its title to title.txt in the program folder and closes once the
// event loop runs. "window-fails": making the window throws. "handlers-throw": a deferred call,
// an event handler and a timer throw, then the window closes. "assert": a deferred call fails a
// toolkit assertion on purpose, then the window closes; should the assertion not return within
// 30 s (a box waiting for an answer), the probe ends itself with status 3.
// With "release" the probe is a release build: its program folder is its own folder.

#include "app/settings.h"
#include "app/startup.h"

#include <wx/debug.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace pagewell;

void write_title(const wxString& title) {
    std::ofstream(app::get_app_dir() / "title.txt", std::ios::binary) << title.utf8_string();
}

class ThrowingFrame : public wxFrame {
public:
    explicit ThrowingFrame(const wxString& title) : wxFrame(nullptr, wxID_ANY, title), timer_(this) {
        CallAfter([] { throw std::runtime_error("from a deferred call"); });
        Bind(wxEVT_MENU, [](wxCommandEvent&) { throw std::logic_error("from an event handler"); });
        wxQueueEvent(this, new wxCommandEvent(wxEVT_MENU, wxID_ANY));
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            CallAfter([this] { Destroy(); });
            throw std::out_of_range("from a timer");
        });
        timer_.StartOnce(50);
    }

private:
    wxTimer timer_;
};

// Ends the process with status 3 unless it is destroyed within `limit`.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!done_changed_.wait_for(lock, limit, [this] { return done_; }))
                  std::_Exit(3);
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        done_changed_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable done_changed_;
    bool done_ = false;
    std::thread thread_;
};

// A value the compiler cannot know, so the assertion's condition is really tested.
volatile int probe_value = 1;

wxFrame* asserting_frame(const wxString& title) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, title);
    frame->CallAfter([frame] {
        {
            Watchdog watchdog(std::chrono::seconds(30));
            wxASSERT_MSG(probe_value == 2, "raised on purpose");
        }
        frame->Destroy();
    });
    return frame;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    app::BuildSettings build;
    build.source_dir = argv[1];
    if (argc >= 6 && std::string(argv[3]) == "release") {
        build.compiled = true;
        build.env = argv[4];
        build.version = argv[5];
    }
    const std::string scenario = argv[2];
    app::MainWindowFactory factory = [&](const wxString& title) -> wxFrame* {
        write_title(title);
        if (scenario == "window-fails")
            throw std::runtime_error("unable to open database file");
        if (scenario == "handlers-throw")
            return new ThrowingFrame(title);
        if (scenario == "assert")
            return asserting_frame(title);
        auto* frame = new wxFrame(nullptr, wxID_ANY, title);
        frame->CallAfter([frame] { frame->Destroy(); });
        return frame;
    };
    return app::run_startup(build, factory, 1, argv);
}
