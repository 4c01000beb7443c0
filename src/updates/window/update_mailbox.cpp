#include "updates/window/update_mailbox.h"

#include <wx/app.h>
#include <wx/window.h>

namespace pagewell::updates {

void UpdateMailbox::post(std::function<void()> call) {
    // Held while queueing, so the window cannot be destroyed in between: its destructor closes the
    // mailbox first. Queueing an event is safe from any thread.
    std::lock_guard lock(mutex_);
    if (!window_)
        return;
    wxWindow* const window = window_;
    window->CallAfter([window, call = std::move(call)] {
        // A window closed with Destroy() lives on until the next idle time; it gets nothing more.
        if (!window->IsBeingDeleted() && !wxPendingDelete.Member(window))
            call();
    });
}

void UpdateMailbox::close() {
    std::lock_guard lock(mutex_);
    window_ = nullptr;
}

}  // namespace pagewell::updates
