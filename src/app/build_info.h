#pragma once

// The build settings written into this executable. Only the programs' main files include this:
// the definitions come from CMake (pagewell_build_definitions), per executable, so one build tree
// holds the development program and its release-settings variant.

#include "app/settings.h"

#if !defined(PAGEWELL_COMPILED) || !defined(PAGEWELL_BUILD_ENV) || !defined(PAGEWELL_BUILD_VERSION) || \
    !defined(PAGEWELL_API_KEY_PRODUCTION) || !defined(PAGEWELL_API_KEY_TESTING) ||                    \
    !defined(PAGEWELL_PRODUCT_KEY) || !defined(PAGEWELL_SOURCE_DIR)
#error "build_info.h needs the definitions of pagewell_build_definitions()"
#endif

namespace pagewell::app {

inline BuildSettings this_build() {
    BuildSettings build;
    build.compiled = PAGEWELL_COMPILED != 0;
    build.env = PAGEWELL_BUILD_ENV;
    build.version = PAGEWELL_BUILD_VERSION;
    build.api_key_production = PAGEWELL_API_KEY_PRODUCTION;
    build.api_key_testing = PAGEWELL_API_KEY_TESTING;
    build.product_key = PAGEWELL_PRODUCT_KEY;
    build.source_dir = PAGEWELL_SOURCE_DIR;
    return build;
}

}  // namespace pagewell::app
