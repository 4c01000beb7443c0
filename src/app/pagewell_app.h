#pragma once

#include <wx/app.h>

namespace pagewell::app {

// The toolkit's application object. Its only addition to wxApp: an error that escapes an event
// handler, a timer or a deferred call is logged as "Uncaught exception" and the event loop goes
// on with the next event.
class PagewellApp : public wxApp {
public:
    bool OnExceptionInMainLoop() override;
    void OnUnhandledException() override;
    // wxGTK runs deferred calls and queued events from a GLib idle callback without catching what
    // they throw, which would unwind through GTK's C code: catch it here, log it and go on with
    // the events still queued.
    void ProcessPendingEvents() override;
};

}  // namespace pagewell::app
