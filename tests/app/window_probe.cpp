// The notes program's start-up with its real main window, over a program folder that the test
// gives (a development build whose "source folder" is that folder).
//
//   window_probe <program folder>

#include "app/main_window_factory.h"
#include "app/settings.h"
#include "app/startup.h"

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    pagewell::app::BuildSettings build;
    build.source_dir = argv[1];
    return pagewell::app::run_startup(build, pagewell::app::create_main_window, 1, argv);
}
