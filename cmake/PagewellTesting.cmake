# pagewell_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [ENVIRONMENT VAR=value] [GUI] [FOCUS] [CLIPBOARD])
#   GUI       : links the wx test harness (its own main) and labels the tests "gui"; in the Windows
#               build they run under wine on the test display (scripts/test)
#   FOCUS     : the tests need keyboard focus; they take the "focus" resource lock
#   CLIPBOARD : the tests put data on the display's clipboard and read it back; they take the
#               "clipboard" resource lock
#   ENVIRONMENT : one variable for every test of the program (a list would keep only its first item)
# Discovery runs when the tests run: at build time there is no display for GUI tests.
find_package(GTest REQUIRED)
include(GoogleTest)

function(pagewell_add_test name)
  cmake_parse_arguments(T "GUI;FOCUS;CLIPBOARD" "ENVIRONMENT" "SOURCES;LIBS;LABELS" ${ARGN})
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
  # One lock per test program: test discovery passes a list-valued property on as its first item.
  if(T_FOCUS AND T_CLIPBOARD)
    message(FATAL_ERROR "pagewell_add_test(${name}): FOCUS and CLIPBOARD cannot be combined")
  elseif(T_FOCUS)
    list(APPEND props RESOURCE_LOCK focus)
  elseif(T_CLIPBOARD)
    list(APPEND props RESOURCE_LOCK clipboard)
  endif()
  if(T_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()
