#pragma once

// How the update check's thread and the download's callbacks reach the main window: a weak
// reference to the window that only the window's own going clears, and deferred calls queued on
// the window itself. A call queued while the window lives runs later on the GUI thread, in order;
// once the window has gone, or has been told to go, nothing runs and nothing touches it.

#include <functional>
#include <mutex>

class wxWindow;

namespace pagewell::updates {

class UpdateMailbox {
public:
    explicit UpdateMailbox(wxWindow* window) : window_(window) {}
    UpdateMailbox(const UpdateMailbox&) = delete;
    UpdateMailbox& operator=(const UpdateMailbox&) = delete;

    // Any thread: queues `call` to run on the GUI thread while the window still exists.
    void post(std::function<void()> call);
    // The GUI thread, when the window goes: later posts are dropped. Calls queued before go with
    // the window's own event queue.
    void close();

private:
    std::mutex mutex_;
    wxWindow* window_;
};

}  // namespace pagewell::updates
