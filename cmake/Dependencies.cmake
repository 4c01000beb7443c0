# Third-party libraries, each exposed as one target so the folders of src/ only name targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

if(WIN32)
  # Windows (cross build with cmake/toolchain-mingw64.cmake): every library is a static archive of
  # the prefix that scripts/windows-deps builds, and executables carry no runtime DLLs.
  # Win32 calls take wide-character text (the W functions), never the ANSI code page.
  add_compile_definitions(UNICODE _UNICODE NOMINMAX)
  add_link_options(-static)
endif()

find_package(SQLiteCpp REQUIRED)
find_package(SQLite3 REQUIRED)
if(WIN32)
  # ICU's static archives carry an "s" prefix that FindICU does not know; the data archive must
  # come last on the link line.
  find_library(ICU_UC_LIBRARY_RELEASE NAMES sicuuc)
  find_library(ICU_I18N_LIBRARY_RELEASE NAMES sicuin)
  find_library(ICU_DATA_LIBRARY_RELEASE NAMES sicudt)
  find_package(ICU REQUIRED COMPONENTS uc i18n data)
  set_property(TARGET ICU::uc APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS U_STATIC_IMPLEMENTATION)
  set_property(TARGET ICU::uc APPEND PROPERTY INTERFACE_LINK_LIBRARIES ICU::data)
  set_property(TARGET ICU::i18n APPEND PROPERTY INTERFACE_LINK_LIBRARIES ICU::uc)
else()
  find_package(ICU REQUIRED COMPONENTS uc i18n)
endif()
find_package(CURL REQUIRED)
if(WIN32)
  # libcurl over Schannel, linked statically.
  set_property(TARGET CURL::libcurl APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB)
  set_property(TARGET CURL::libcurl APPEND PROPERTY INTERFACE_LINK_LIBRARIES
               ${ZLIB_LIBRARY} ws2_32 crypt32 bcrypt advapi32 secur32 iphlpapi normaliz wldap32)
endif()
find_package(nlohmann_json REQUIRED)
find_package(spdlog REQUIRED)

# cmark-gfm's pkg-config file names the core library before the extensions, which a static link
# (resolving left to right) cannot use: the extensions call into the core. Both archives are named
# here, extensions first.
find_path(CMARK_GFM_INCLUDE_DIR NAMES cmark-gfm.h REQUIRED)
find_library(CMARK_GFM_LIBRARY NAMES cmark-gfm REQUIRED)
find_library(CMARK_GFM_EXTENSIONS_LIBRARY NAMES cmark-gfm-extensions REQUIRED)
add_library(pagewell_cmark INTERFACE)
target_include_directories(pagewell_cmark SYSTEM INTERFACE ${CMARK_GFM_INCLUDE_DIR})
target_link_libraries(pagewell_cmark INTERFACE ${CMARK_GFM_EXTENSIONS_LIBRARY} ${CMARK_GFM_LIBRARY})
if(WIN32)
  # cmark's short NODE_* names clash with <windows.h>.
  target_compile_definitions(pagewell_cmark INTERFACE CMARK_NO_SHORT_NAMES CMARK_GFM_STATIC_DEFINE
                             CMARK_GFM_EXTENSIONS_STATIC_DEFINE)
endif()

pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
if(WIN32)
  set_property(TARGET PkgConfig::LIBZIP APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS ZIP_STATIC)
  set_property(TARGET PkgConfig::LIBZIP APPEND PROPERTY INTERFACE_LINK_LIBRARIES ${ZLIB_LIBRARY} bcrypt advapi32)
endif()

if(WIN32)
  # wxMSW, static, from its own CMake package. The prefix holds its release build only, while the
  # package names the folder of setup.h after the consumer's configuration ("mswud" for Debug).
  find_package(wxWidgets CONFIG REQUIRED COMPONENTS html core base)
  get_filename_component(_pw_wx_prefix "${wxWidgets_DIR}/../../.." ABSOLUTE)
  add_library(pagewell_wx INTERFACE)
  target_include_directories(pagewell_wx SYSTEM INTERFACE ${_pw_wx_prefix}/lib/gcc_x64_lib/mswu)
  target_compile_definitions(pagewell_wx INTERFACE wxNO_IMPLICIT_WXSTRING_ENCODING)
  target_link_libraries(pagewell_wx INTERFACE wx::html wx::core wx::base)
else()
  # wxWidgets: CMake 3.25's FindwxWidgets makes no imported target; wrap its variables in one.
  find_package(wxWidgets REQUIRED COMPONENTS html core base)
  add_library(pagewell_wx INTERFACE)
  target_include_directories(pagewell_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(pagewell_wx INTERFACE ${wxWidgets_DEFINITIONS} wxNO_IMPLICIT_WXSTRING_ENCODING)
  target_compile_options(pagewell_wx INTERFACE ${wxWidgets_CXX_FLAGS})
  target_link_libraries(pagewell_wx INTERFACE ${wxWidgets_LIBRARIES})
  # GTK itself, for what wxGTK does not reach (the ATK object of a widget).
  pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET GLOBAL gtk+-3.0)
  add_library(pagewell_gtk INTERFACE)
  target_link_libraries(pagewell_gtk INTERFACE PkgConfig::GTK3)
endif()
