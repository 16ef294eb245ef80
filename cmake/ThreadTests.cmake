# The tests that run more than one thread carry the label "threads" besides
# their own: the thread checker finds races only where threads run, so a
# machine too small for the whole checked run (test.sh, under 4 jobs) checks
# these alone. The label is given by test program, from its code:
#
#   - a program whose own sources, or the sources of a project library it
#     links directly (the test support library aside: its threads serve the
#     test, they are not what it tests), start a thread gets it;
#   - a scenario that drives the built programs from outside (label
#     "program") runs their threads in other processes: it does not, and
#     the whole checked run of a larger machine keeps it.

# What starts a thread in these sources (a class of the program's own thread
# kind, TThread, is seen where it is declared, in the header beside its
# source).
set(VEXIL_THREAD_START_REGEX
    "std::thread[ (>]|std::jthread|std::async\\(|pthread_create|TThread[A-Za-z]*::Run\\(|public TThread[ ,{]|public TThread$|QThread::create|QtConcurrent")

# vexil_discover_tests(<target> <label> <gtest_discover_tests arguments>...):
# registers the program's tests with CTest under <label> (added to the
# arguments' PROPERTIES) and keeps the program for the "threads" pass.
function(vexil_discover_tests target label)
  set(args ${ARGN})
  list(FIND args PROPERTIES at)
  if(at LESS 0)
    list(APPEND args PROPERTIES LABELS ${label})
  else()
    math(EXPR at "${at} + 1")
    list(INSERT args ${at} LABELS ${label})
  endif()
  gtest_discover_tests(${target} ${args})
  set_property(TARGET ${target} PROPERTY VEXIL_TEST_LABEL ${label})
  set_property(GLOBAL APPEND PROPERTY VEXIL_TEST_PROGRAMS ${target})
endfunction()

# _vexil_starts_threads(<target> <out>): whether one of the target's own
# sources, or the header beside one, starts a thread.
function(_vexil_starts_threads target out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  foreach(source ${sources})
    if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(cpp|c|h)$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir})
    cmake_path(REPLACE_EXTENSION source LAST_ONLY .h OUTPUT_VARIABLE header)
    foreach(file ${source} ${header})
      if(EXISTS ${file})
        file(STRINGS ${file} hits REGEX "${VEXIL_THREAD_START_REGEX}" LIMIT_COUNT 1)
        if(hits)
          set(${out} TRUE PARENT_SCOPE)
          return()
        endif()
      endif()
    endforeach()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# vexil_label_thread_tests(): once every target is defined, adds "threads"
# to the labels of each kept program that runs threads (the rule above), and
# makes the target threads_tests that builds those programs alone.
function(vexil_label_thread_tests)
  add_custom_target(threads_tests)
  get_property(programs GLOBAL PROPERTY VEXIL_TEST_PROGRAMS)
  foreach(target ${programs})
    get_target_property(label ${target} VEXIL_TEST_LABEL)
    if(label STREQUAL "program")
      continue()
    endif()
    _vexil_starts_threads(${target} threaded)
    get_target_property(links ${target} LINK_LIBRARIES)
    foreach(lib ${links})
      if(threaded)
        break()
      endif()
      if(lib MATCHES "^vexil_" AND NOT lib STREQUAL "vexil_testsupport" AND TARGET ${lib})
        _vexil_starts_threads(${lib} threaded)
      endif()
    endforeach()
    if(NOT threaded)
      continue()
    endif()
    # CTest's own files cannot add to a test's labels, only set them: the
    # program's tests (the list gtest_discover_tests leaves) get both.
    get_target_property(binary_dir ${target} BINARY_DIR)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(labels_file ${binary_dir}/${target}_threads.cmake)
    file(CONFIGURE OUTPUT ${labels_file} @ONLY CONTENT
         "if(${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${label};threads\")\nendif()\n")
    set_property(DIRECTORY ${source_dir} APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
    add_dependencies(threads_tests ${target})
  endforeach()
endfunction()
