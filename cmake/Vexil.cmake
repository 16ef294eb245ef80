# Shared build rules: warnings, sanitizers, one static library per folder and
# one GoogleTest executable per folder's tests.

add_compile_options(-Wall -Wextra)
# Debug builds keep line tables only unless told otherwise: sanitizer reports
# still name function, file and line, and the build takes a fraction of the
# disk and of the link time that full debug information takes.
set(VEXIL_DEBUG_INFO "-g1" CACHE STRING "Debug information of Debug builds: -g1 (line tables) or -g (full)")
set(CMAKE_C_FLAGS_DEBUG "${VEXIL_DEBUG_INFO}")
set(CMAKE_CXX_FLAGS_DEBUG "${VEXIL_DEBUG_INFO}")
# The test builds keep the build free of warnings.
option(VEXIL_WERROR "Treat compiler warnings as errors" OFF)
if(VEXIL_WERROR)
  add_compile_options(-Werror)
endif()

# The fuzzing build (clang): every library instrumented for libFuzzer's coverage.
option(VEXIL_FUZZ "Build the fuzz entry points with libFuzzer (clang only)" OFF)
if(VEXIL_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# How many times slower the code runs in this build than in the others: the
# thread checker runs it several times slower, so the tests' limits on real
# time (CTest's time limits here, the bounded waits of tests/support) are
# stretched by this much; the other builds keep them as written.
set(VEXIL_TEST_SLOWDOWN 1)
# The cost CTest gives the scenarios that run whole programs or engines
# against the stand-in service: they take minutes each and mostly wait.
# CTest starts the costliest tests first; a fresh build folder has no timings
# yet and would start them in their order, last, where they would run on
# alone after every short test has ended.
set(VEXIL_SCENARIO_COST 1000)
if(VEXIL_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
  # Every executable made after this carries the sanitizer's defaults
  # (SanitizerOptions.c says why); libraries and modules need none, the
  # runtime asks only the program that starts it.
  add_library(vexil_sanitizer_options OBJECT ${CMAKE_CURRENT_LIST_DIR}/SanitizerOptions.c)
  link_libraries("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:vexil_sanitizer_options>")
elseif(VEXIL_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  set(VEXIL_TEST_SLOWDOWN 3)
else()
  # The stack capture of the program's exceptions walks the saved frame pointers.
  add_compile_options(-fno-omit-frame-pointer)
endif()

# The layers of the source folders, lowest first: a folder includes and links
# only folders of a lower layer or of its own group. Layers are separated by
# ";", the groups of one layer (which do not use each other) by "|", and the
# folders of one group (which use each other freely) by "+". The programs of
# the top layers use what they need from below and are used by no one (the
# uninstaller shares the installer's setup framework).
set(VEXIL_LAYERS
    "platform" "foundation" "model" "localization" "database" "serverapi" "transfer" "sync" "explorer"
    "app" "windows" "iconext|setup+uninstall|localservice|tools" "bench|fuzz")

# vexil_layer_of(<folder> <rank-var> <group-var>): the folder's layer index and
# group, or -1 when the folder has no place in the order.
function(vexil_layer_of folder rank_var group_var)
  set(rank 0)
  foreach(layer ${VEXIL_LAYERS})
    string(REPLACE "|" ";" groups "${layer}")
    foreach(group ${groups})
      string(REPLACE "+" ";" members "${group}")
      if(folder IN_LIST members)
        set(${rank_var} ${rank} PARENT_SCOPE)
        set(${group_var} "${group}" PARENT_SCOPE)
        return()
      endif()
    endforeach()
    math(EXPR rank "${rank} + 1")
  endforeach()
  set(${rank_var} -1 PARENT_SCOPE)
  set(${group_var} "" PARENT_SCOPE)
endfunction()

# Stops the configuration when a library of `folder` would link a vexil
# library that is not below it.
function(vexil_check_layer_deps folder)
  vexil_layer_of(${folder} rank group)
  if(rank LESS 0)
    message(FATAL_ERROR "${folder}/ has no place in VEXIL_LAYERS (cmake/Vexil.cmake)")
  endif()
  foreach(dep ${ARGN})
    if(dep MATCHES "^vexil_(.+)$")
      vexil_layer_of(${CMAKE_MATCH_1} dep_rank dep_group)
      if(NOT (dep_rank GREATER_EQUAL 0 AND dep_rank LESS rank) AND NOT dep_group STREQUAL group)
        message(FATAL_ERROR "vexil_${folder} may not link ${dep}: it is not below ${folder}/ "
                            "in VEXIL_LAYERS (cmake/Vexil.cmake)")
      endif()
    endif()
  endforeach()
endfunction()

# vexil_targets_under(<dir> <out>): every target defined in <dir> and in the
# folders below it, a folder's own before those of its subfolders, in the
# order they were added: the walk of the build's last steps, which set up
# the targets once the whole tree is defined.
function(vexil_targets_under dir out)
  get_directory_property(targets DIRECTORY ${dir} BUILDSYSTEM_TARGETS)
  get_directory_property(subdirs DIRECTORY ${dir} SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    vexil_targets_under(${subdir} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# vexil_library(<folder> [DEPS lib...]): builds vexil_<folder> from every .cpp
# directly in the folder (tests/ excluded). DEPS may name only the libraries
# of lower layers.
function(vexil_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  vexil_check_layer_deps(${folder} ${ARG_DEPS})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(vexil_${folder} STATIC ${sources})
  target_include_directories(vexil_${folder} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(vexil_${folder} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# vexil_tests(<folder> [TIMEOUT seconds] [DEPS lib...]): one test program from
# <folder>/tests/*.cpp, every test registered with CTest under the folder's
# label, each with a limit of TIMEOUT seconds (default 120) in the builds
# that run at full speed.
function(vexil_tests folder)
  cmake_parse_arguments(ARG "" "TIMEOUT" "DEPS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${folder}_tests ${sources})
  target_link_libraries(${folder}_tests PRIVATE vexil_${folder} ${ARG_DEPS} vexil_testsupport
                        GTest::gtest GTest::gmock GTest::gtest_main)
  math(EXPR timeout "${ARG_TIMEOUT} * ${VEXIL_TEST_SLOWDOWN}")
  # NO_PRETTY_VALUES: a test's CTest name is its name in the program
  # (Prefix/Suite.Test/Case), never the printed parameter, which for a record
  # is its raw bytes, pointers included, and so differs from build to build.
  # The cases are named by the suites' name generators (tests/support/CaseNames.h).
  vexil_discover_tests(${folder}_tests ${folder}
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${timeout} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# vexil_export_message_entry(<executable>): the executable offers the
# message bus's C entry (VexilBroadcastRegisteredMessage, platform/ProgramEntries.h)
# to the libraries it loads at run time, and nothing else of its own; the
# entry is linked in although none of the executable's code calls it.
function(vexil_export_message_entry target)
  target_link_options(${target} PRIVATE "LINKER:--undefined=VexilBroadcastRegisteredMessage"
                      "LINKER:--export-dynamic-symbol=VexilBroadcastRegisteredMessage")
endfunction()

# vexil_resources(<target> <name> <file> [<name> <file> ...]): links the
# files into <target> as named resources (platform/Resources.h), so that a
# program carries them in its executable; a changed file rebuilds them.
set(VEXIL_RESOURCE_TEMPLATE [=[
__asm__(".section .rodata\n.balign 16\n.global @sym@\n.hidden @sym@\n@sym@:\n"
        ".incbin \"@file@\"\n.global @sym@_end\n.hidden @sym@_end\n@sym@_end:\n.byte 0\n"
        ".previous\n");
extern "C" const unsigned char @sym@[];
extern "C" const unsigned char @sym@_end[];
const vexil::TResourceRegistration @sym@_entry("@name@", @sym@, @sym@_end);
]=])
function(vexil_resources target)
  string(MAKE_C_IDENTIFIER "${target}" stem)
  set(content "// Generated by vexil_resources (cmake/Vexil.cmake).\n#include \"platform/Resources.h\"\n")
  set(files "")
  set(index 0)
  set(args ${ARGN})
  while(args)
    list(POP_FRONT args name file)
    set(sym "vexil_resource_${stem}_${index}")
    string(CONFIGURE "${VEXIL_RESOURCE_TEMPLATE}" entry @ONLY)
    string(APPEND content "${entry}")
    list(APPEND files "${file}")
    math(EXPR index "${index} + 1")
  endwhile()
  set(source "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT "${content}" @ONLY)
  set_source_files_properties("${source}" PROPERTIES OBJECT_DEPENDS "${files}")
  target_sources(${target} PRIVATE "${source}")
endfunction()
