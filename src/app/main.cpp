/*
 * Passes the build information and window factory to run_startup, whose result becomes the exit
 * status.
 */
#include "app/build_info.h"
#include "app/main_window_factory.h"
#include "app/startup.h"

int main(int argc, char** argv) {
    return pagewell::app::run_startup(pagewell::app::this_build(), pagewell::app::create_main_window, argc, argv);
}
