# The thread checker finds races only where threads run, so a machine too
# small for the whole checked run (test.sh, under 4 jobs) checks only the
# tests that run threads, chosen by one of two rules:
#
#   - by test, from what each test did: the address-sanitizer run before it
#     (./test.sh, as CI runs it) writes down every test during which its
#     program, or the test host it started, ran more than one thread
#     (tests/support/threadsseen), and those tests get the label
#     "threads-seen" here, their programs the target threads_seen_tests;
#   - without that list, by test program, from its code: the label "threads"
#     goes to every test of a program whose own sources, or the sources of a
#     project library it links directly (the test support library aside: its
#     threads serve the test, they are not what it tests, and nor are the
#     objects that see threads start), start a thread.
#
# A scenario that drives the built programs from outside (label "program")
# runs their threads in other processes: it gets neither, and the whole
# checked run of a larger machine keeps it.

# The list of the first rule, "<program>\t<Suite.Test>" a line (test.sh
# passes the address-sanitizer build's); read when CTest runs.
set(VEXIL_THREADS_SEEN "" CACHE FILEPATH "Tests seen running threads, for the label threads-seen")

# What starts a thread in these sources (a class of the program's own thread
# kind, TThread, is seen where it is declared, in the header beside its
# source).
set(VEXIL_THREAD_START_REGEX
    "std::thread[ (>]|std::jthread|std::async\\(|pthread_create|TThread[A-Za-z]*::Run\\(|public TThread[ ,{]|public TThread$|QThread::create|QtConcurrent")

# vexil_count_threads(<target>): the program counts the threads it starts
# (tests/support/threadsseen/ThreadStarts.h), outside the thread checker's
# build, which needs no list and whose own thread start stays first.
function(vexil_count_threads target)
  if(NOT VEXIL_SANITIZE STREQUAL "thread")
    target_link_libraries(${target} PRIVATE vexil_threadstarts)
  endif()
endfunction()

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
  if(NOT VEXIL_SANITIZE STREQUAL "thread")
    target_link_libraries(${target} PRIVATE vexil_threadsseen)
  endif()
  vexil_count_threads(${target})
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
# to the labels of each kept program that runs threads (the second rule
# above) and "threads-seen" to those of its tests on the list (the first),
# and makes the targets threads_tests and threads_seen_tests that build
# those programs alone.
function(vexil_label_thread_tests)
  if(VEXIL_THREADS_SEEN AND EXISTS "${VEXIL_THREADS_SEEN}")
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VEXIL_THREADS_SEEN})
  endif()
  add_custom_target(threads_tests)
  add_custom_target(threads_seen_tests)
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
      if(lib MATCHES "^vexil_" AND NOT lib MATCHES "^vexil_(testsupport|threadstarts|threadsseen)$"
         AND TARGET ${lib})
        _vexil_starts_threads(${lib} threaded)
      endif()
    endforeach()
    set(labels "${label}")
    set(all_labelled "")
    if(threaded)
      set(labels "${label};threads")
      set(all_labelled "set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${labels}\")")
      add_dependencies(threads_tests ${target})
    endif()
    _vexil_program_seen(${target} seen)
    if(seen)
      add_dependencies(threads_seen_tests ${target})
    endif()
    # CTest's own files cannot add to a test's labels, only set them: the
    # program's tests (the list gtest_discover_tests leaves) get all of them.
    get_target_property(binary_dir ${target} BINARY_DIR)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(labels_file ${binary_dir}/${target}_threads.cmake)
    file(CONFIGURE OUTPUT ${labels_file} @ONLY CONTENT [=[
cmake_policy(VERSION 3.25)
if(NOT @target@_TESTS)
  return()
endif()
@all_labelled@
if(EXISTS "@VEXIL_THREADS_SEEN@" AND NOT IS_DIRECTORY "@VEXIL_THREADS_SEEN@")
  file(STRINGS "@VEXIL_THREADS_SEEN@" seen REGEX "^@target@\t")
  list(TRANSFORM seen REPLACE "^@target@\t" "")
  list(REMOVE_DUPLICATES seen)
  set(found "")
  foreach(name IN LISTS seen)
    if(name IN_LIST @target@_TESTS)
      list(APPEND found "${name}")
    endif()
  endforeach()
  if(found)
    set_tests_properties(${found} PROPERTIES LABELS "@labels@;threads-seen")
  endif()
endif()
]=])
    set_property(DIRECTORY ${source_dir} APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
  endforeach()
endfunction()

# _vexil_program_seen(<target> <out>): whether the list names a test of the
# program (the list as it was when the build was configured; test.sh
# configures after the address-sanitizer run).
function(_vexil_program_seen target out)
  set(${out} FALSE PARENT_SCOPE)
  if(VEXIL_THREADS_SEEN AND EXISTS "${VEXIL_THREADS_SEEN}" AND NOT IS_DIRECTORY "${VEXIL_THREADS_SEEN}")
    file(STRINGS "${VEXIL_THREADS_SEEN}" hits REGEX "^${target}\t" LIMIT_COUNT 1)
    if(hits)
      set(${out} TRUE PARENT_SCOPE)
    endif()
  endif()
endfunction()
