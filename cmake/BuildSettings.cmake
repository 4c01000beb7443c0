# Build-time settings of the program. The real service keys are never in the sources: a build
# that ships passes them on the command line; local builds get placeholders of the right form.
option(PAGEWELL_RELEASE "Release build: environment and version fixed at build time" OFF)
option(PAGEWELL_BUILD_BENCH "Build the benchmarks" OFF)
set(PAGEWELL_BUILD_ENV "main" CACHE STRING "Environment of a release build (dev, test, main)")
set(PAGEWELL_BUILD_VERSION "1.0.1" CACHE STRING "Version of a release build")
set(PAGEWELL_API_KEY_PRODUCTION "0000000000000000000000000000000000000000000" CACHE STRING "Service key, production")
set(PAGEWELL_API_KEY_TESTING "0000000000000000000000000000000000000000000" CACHE STRING "Service key, testing")
set(PAGEWELL_PRODUCT_KEY "0000000000000000000000000000000000000000000" CACHE STRING "Product key for the service")
set(PAGEWELL_API_BASE_PRODUCTION "https://api.production.pagewell.invalid/" CACHE STRING "Service base address, production")
# The testing address is what the release-settings variant that tests start checks at start: by
# default a closed port on the loopback address, so that no run of the tests asks a name server.
set(PAGEWELL_API_BASE_TESTING "http://127.0.0.1:1/" CACHE STRING "Service base address, testing")
if(PAGEWELL_API_BASE_TESTING STREQUAL "https://api.testing.pagewell.invalid/")
  # A build tree made before that default keeps the earlier value in its cache.
  set(PAGEWELL_API_BASE_TESTING "http://127.0.0.1:1/" CACHE STRING "Service base address, testing" FORCE)
endif()
mark_as_advanced(PAGEWELL_API_KEY_PRODUCTION PAGEWELL_API_KEY_TESTING PAGEWELL_PRODUCT_KEY)
