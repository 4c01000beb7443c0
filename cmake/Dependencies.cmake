# Third-party libraries, each exposed as one target so the folders of src/ only name targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

find_package(SQLiteCpp REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(CURL REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(spdlog REQUIRED)

pkg_check_modules(CMARK_GFM REQUIRED IMPORTED_TARGET libcmark-gfm)
find_library(CMARK_GFM_EXTENSIONS_LIBRARY NAMES cmark-gfm-extensions REQUIRED)
add_library(pagewell_cmark INTERFACE)
target_link_libraries(pagewell_cmark INTERFACE PkgConfig::CMARK_GFM ${CMARK_GFM_EXTENSIONS_LIBRARY})

pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)

# wxWidgets: CMake 3.25's FindwxWidgets makes no imported target; wrap its variables in one.
find_package(wxWidgets REQUIRED COMPONENTS html core base)
add_library(pagewell_wx INTERFACE)
target_include_directories(pagewell_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(pagewell_wx INTERFACE ${wxWidgets_DEFINITIONS} wxNO_IMPLICIT_WXSTRING_ENCODING)
target_compile_options(pagewell_wx INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(pagewell_wx INTERFACE ${wxWidgets_LIBRARIES})
