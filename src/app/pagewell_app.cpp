#include "app/pagewell_app.h"

#include "logging/logging.h"

namespace pagewell::app {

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
