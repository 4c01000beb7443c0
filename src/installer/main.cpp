/*
 * Passes the program's arguments to runTidemover and returns its result.
 */
#include "installer/tidemover.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    return pagewell::installer::runTidemover(pagewell::platform::program_arguments(argc, argv));
}
