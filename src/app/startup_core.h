#pragma once

// The start-up steps that come before the GUI toolkit. GUI-free.

#include "app/settings.h"

#include <optional>
#include <ostream>
#include <string>

namespace pagewell::app {

// Names the calling thread "MainThread", sets the application user model id, fixes the settings
// (choosing the environment from `pagewell_env` in a development build) and starts logging into
// the program folder. Returns the exit status when start-up ends here: 1 for an invalid
// `pagewell_env` or any error before logging has started, with the message written to `err`;
// nothing is logged then. Returns nullopt when the toolkit may start.
std::optional<int> start_before_toolkit(const BuildSettings& build, const std::optional<std::string>& pagewell_env,
                                        std::ostream& err);

}  // namespace pagewell::app
