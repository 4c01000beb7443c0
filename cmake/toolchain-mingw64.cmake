# Cross-compiles Pagewell for Windows x86-64 with Debian's mingw-w64, against the static libraries
# that scripts/windows-deps builds from Debian's sources. The prefix comes from
# PAGEWELL_WINDOWS_PREFIX (cache or environment), else from the script, which knows where its
# cached prefix lives.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_pw_host x86_64-w64-mingw32)
# The posix thread model: the win32 one lacks std::mutex and std::thread.
set(CMAKE_C_COMPILER ${_pw_host}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_pw_host}-g++-posix)
set(CMAKE_RC_COMPILER ${_pw_host}-windres)

# The environment's prefix wins over the cache, so a rebuilt prefix is taken up (scripts/test then
# configures afresh, leaving no library found in the old one).
if(DEFINED ENV{PAGEWELL_WINDOWS_PREFIX} AND NOT "$ENV{PAGEWELL_WINDOWS_PREFIX}" STREQUAL "")
  set(PAGEWELL_WINDOWS_PREFIX "$ENV{PAGEWELL_WINDOWS_PREFIX}" CACHE PATH
      "Prefix of the cross-built Windows libraries (scripts/windows-deps)" FORCE)
elseif(NOT PAGEWELL_WINDOWS_PREFIX)
  execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/../scripts/windows-deps --print-prefix
                  OUTPUT_VARIABLE _pw_prefix OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(PAGEWELL_WINDOWS_PREFIX "${_pw_prefix}" CACHE PATH
      "Prefix of the cross-built Windows libraries (scripts/windows-deps)")
endif()
if(NOT EXISTS "${PAGEWELL_WINDOWS_PREFIX}/.complete")
  message(FATAL_ERROR "No Windows dependency prefix at ${PAGEWELL_WINDOWS_PREFIX}: run scripts/windows-deps")
endif()
# Try-compiles see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PAGEWELL_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH ${PAGEWELL_WINDOWS_PREFIX} /usr/${_pw_host})
set(CMAKE_PREFIX_PATH ${PAGEWELL_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Only static archives: every library is linked into the executables.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# pkg-config must see the prefix's .pc files only, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} "${PAGEWELL_WINDOWS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Static zlib: CMake would otherwise take the import library of the DLL.
set(ZLIB_LIBRARY /usr/${_pw_host}/lib/libz.a CACHE FILEPATH "")
set(ZLIB_INCLUDE_DIR /usr/${_pw_host}/include CACHE PATH "")

# Tests run under wine, in a wine prefix of the build folder (see scripts/wine-run); CTest and
# GoogleTest's discovery go through it.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run ${CMAKE_BINARY_DIR}/wineprefix)
