#pragma once

#include <wx/app.h>

namespace pagewell::app {

// The toolkit's application object. Its additions to wxApp: an error that escapes an event
// handler, a timer or a deferred call is logged as "Uncaught exception" and the event loop goes
// on with the next event; and a failed assertion of the toolkit is logged as an error.
class PagewellApp : public wxApp {
public:
    // A release build logs the assertion and goes on: the toolkit's box would stop the user with
    // a developer's question, take the keys typed next and end the program on a wrong answer. A
    // development build also shows that box.
    void OnAssertFailure(const wxChar* file, int line, const wxChar* func, const wxChar* cond,
                         const wxChar* msg) override;
    bool OnExceptionInMainLoop() override;
    void OnUnhandledException() override;
    // wxGTK runs deferred calls and queued events from a GLib idle callback without catching what
    // they throw, which would unwind through GTK's C code: catch it here, log it and go on with
    // the events still queued.
    void ProcessPendingEvents() override;
};

}  // namespace pagewell::app
