# Warnings are errors for the project's own targets; third-party headers come in as system headers.
function(kest_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
endfunction()

# The locales that the tests which read or write numbers, dates and times run under once more each;
# scripts/install-deps makes them available.
set(KEST_TEST_LOCALES C pt_BR.UTF-8 en_US.UTF-8)

# A GoogleTest executable registered with CTest, one per part, declared whole in one call: INCLUDES
# (folders), DEFINES (NAME=value), and DEPENDS, the targets it runs or loads that it does not link.
# LOCALE_TESTS, a GoogleTest filter, names its tests that also run under each of KEST_TEST_LOCALES, as
# "<test>.<locale>", labelled locale. TEST_PROPERTIES go to every test it registers.
function(kest_test target)
  cmake_parse_arguments(ARG "" "LOCALE_TESTS" "SOURCES;LIBS;LABELS;INCLUDES;DEFINES;DEPENDS;TEST_PROPERTIES" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  kest_warnings(${target})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} kest_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${target} PRIVATE ${ARG_INCLUDES})
  target_compile_definitions(${target} PRIVATE ${ARG_DEFINES})
  if(ARG_DEPENDS)
    add_dependencies(${target} ${ARG_DEPENDS})
  endif()
  set(labels ${ARG_LABELS})
  if(NOT labels)
    set(labels unit)
  endif()
  set(lock)
  if("server" IN_LIST labels)
    # They share the server on port 3050, which the first one starts and stops again: one at a time.
    set(lock RESOURCE_LOCK kest-fbserver)
  elseif("browser" IN_LIST labels)
    # Each starts a browser engine or an X server, which takes both cores of a small machine: one at a
    # time, so a parallel ctest does not starve one of them into its time-outs.
    set(lock RESOURCE_LOCK kest-browser)
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${labels}" ${lock} ${ARG_TEST_PROPERTIES})
  if(ARG_LOCALE_TESTS)
    foreach(locale IN LISTS KEST_TEST_LOCALES)
      gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "${ARG_LOCALE_TESTS}" TEST_SUFFIX ".${locale}"
                           PROPERTIES LABELS locale ENVIRONMENT "KEST_TEST_LOCALE=${locale}" ${ARG_TEST_PROPERTIES})
    endforeach()
  endif()
endfunction()
