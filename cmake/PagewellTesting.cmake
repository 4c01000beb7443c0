# pagewell_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [GUI] [FOCUS] [NET])
#   GUI   : links the wx test harness (its own main) and labels the tests "gui"
#   FOCUS : the tests need keyboard focus; they take the "focus" resource lock
# Discovery runs when the tests run: at build time there is no display for GUI tests.
find_package(GTest REQUIRED)
include(GoogleTest)

function(pagewell_add_test name)
  cmake_parse_arguments(T "GUI;FOCUS" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(T_GUI AND CMAKE_CROSSCOMPILING)
    # The GUI harness drives the Linux desktop (Xvfb); a cross build runs only the GUI-free tests.
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  pagewell_warnings(${name})
  set(labels ${T_LABELS})
  if(T_GUI)
    target_link_libraries(${name} PRIVATE pagewell_gui_test_support ${T_LIBS})
    list(APPEND labels gui)
  else()
    target_link_libraries(${name} PRIVATE pagewell_test_support GTest::gtest_main ${T_LIBS})
  endif()
  if(NOT labels)
    set(labels unit)
  endif()
  set(props LABELS "${labels}")
  if(T_FOCUS)
    list(APPEND props RESOURCE_LOCK focus)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()
