#include "app/pagewell_app.h"

#include "app/settings.h"
#include "logging/logging.h"

#include <wx/string.h>

#include <string>

namespace pagewell::app {

void PagewellApp::OnAssertFailure(const wxChar* file, int line, const wxChar* func, const wxChar* cond,
                                  const wxChar* msg) {
    const auto text = [](const wxChar* part) { return part ? wxString(part).utf8_string() : std::string(); };
    bool development = false;
    try {
        development = !settings().COMPILED;
        std::string record = "Toolkit assertion failed at " + text(file) + "(" + std::to_string(line) + ") in " +
                             text(func) + "(): \"" + text(cond) + "\"";
        if (const std::string message = text(msg); !message.empty())
            record += ": " + message;
        logging::root()->error(record);
    } catch (...) {
        // An assertion is a report, never a reason to end the program.
    }
    if (development)
        wxApp::OnAssertFailure(file, line, func, cond, msg);
}

bool PagewellApp::OnExceptionInMainLoop() {
    logging::log_current_uncaught();
    return true;
}

void PagewellApp::OnUnhandledException() {
    logging::log_current_uncaught();
}

void PagewellApp::ProcessPendingEvents() {
    // wxApp removes each event from its queue before running it, so after a failure the loop
    // carries on with the next one.
    for (;;) {
        try {
            wxApp::ProcessPendingEvents();
            return;
        } catch (...) {
            OnExceptionInMainLoop();
        }
    }
}

}  // namespace pagewell::app
