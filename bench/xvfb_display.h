#pragma once

// A private X display for the benchmarks that show windows: an Xvfb server of our own, started on
// a display number it picks itself, so no other run's display is shared or disturbed. Linux only,
// like the benchmarks.

#include <string>
#include <sys/types.h>

namespace pagewell::bench {

class XvfbDisplay {
public:
    // Starts the server and waits until it takes connections; throws when it cannot start.
    XvfbDisplay();
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // ":N", for DISPLAY.
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

}  // namespace pagewell::bench
