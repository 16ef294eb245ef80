# Unity builds: with VEXIL_UNITY on, the test programs compile their sources
# in batches of VEXIL_UNITY_BATCH, each batch one translation unit, so that
# the project's own headers, the templates they instantiate and the
# sanitizers' code for them are made once per batch rather than once per
# source. The static libraries compile source by source: an archive's
# object is what a program or module links when it needs one of its names,
# and a batch's object would bring the static objects of seven other
# sources into the file manager's module and the programs.
#
# A source that cannot share a unit with others compiles alone
# (SKIP_UNITY_BUILD_INCLUSION):
#   - one with a `using namespace` of the project's at file scope, found
#     here by itself: the names it brings in would change how every later
#     source of its batch reads (the standard library's literals aside);
#   - those listed below, each with its reason: a name of its own (in an
#     anonymous namespace, or file-static) that another source of the same
#     target also defines.
# A source added to a folder moves its neighbours into other batches; a
# clash that this brings shows as a redefinition in the build, and the
# source then goes into the list (or its helper into a shared header).
#
# The switch is on by default, so that a build before a change lands sees
# the clashes that CI's would; -DVEXIL_UNITY=OFF compiles each source by
# itself (an edit then recompiles its own source only), as the tidy run
# does: clang-tidy reads each source by itself.

option(VEXIL_UNITY "Compile the test programs in unity batches" ON)
set(VEXIL_UNITY_BATCH 8 CACHE STRING "Sources in one unity batch")

set(VEXIL_UNITY_ALONE
    # Helpers, constants and aliases of the same name as another source's, or
    # that hide a name of the program's from the sources after them.
    platform/tests/HttpTest.cpp
    serverapi/tests/InetCheckTest.cpp
    sync/tests/SyncTaskSharingTest.cpp sync/tests/SyncTaskStopsTest.cpp
    sync/tests/acceptance/SyncEndToEndTest.cpp
    app/tests/FileShareControllerTest.cpp app/tests/MainFormTest.cpp
    # (its alias Log, a list of lines, hides the program's log class)
    app/tests/WinSevenConnectTest.cpp
    windows/tests/FileShareWindowTest.cpp windows/tests/FolderPropertiesWindowTest.cpp
    iconext/tests/RegistrationTest.cpp
    tests/program/FullDiskTest.cpp tests/program/ShownValuesTest.cpp
    tests/program/TrayWindowTest.cpp tests/program/WizardTest.cpp)

# Test programs that compile source by source all the same: the installer's
# tests fail in batches (its installations end with a leak reported where a
# module is loaded), so they keep the build they were written for.
set(VEXIL_UNITY_SKIP_TARGETS setup_tests)

# _vexil_unity_alone(<target>): marks the target's sources that compile alone.
function(_vexil_unity_alone target)
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  foreach(source ${sources})
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE ${source})
      set(source ${dir}/${source})
    endif()
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    set(alone OFF)
    if(relative IN_LIST VEXIL_UNITY_ALONE)
      set(alone ON)
    elseif(EXISTS ${source})
      file(STRINGS ${source} uses REGEX "^using namespace ")
      list(FILTER uses EXCLUDE REGEX "^using namespace std::[a-z_:]*literals;")
      if(uses)
        set(alone ON)
      endif()
    endif()
    if(alone)
      set_source_files_properties(${source} TARGET_DIRECTORY ${target}
                                  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# vexil_unity_build(<dir>): turns the unity build on for every test program
# defined under <dir> (recursively); called once, after the whole tree is
# defined.
function(vexil_unity_build dir)
  if(NOT VEXIL_UNITY)
    return()
  endif()
  get_property(test_programs GLOBAL PROPERTY VEXIL_TEST_PROGRAMS)
  vexil_targets_under(${dir} targets)
  foreach(target ${targets})
    if(target IN_LIST test_programs AND NOT target IN_LIST VEXIL_UNITY_SKIP_TARGETS)
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON
                                                 UNITY_BUILD_BATCH_SIZE ${VEXIL_UNITY_BATCH})
      _vexil_unity_alone(${target})
    endif()
  endforeach()
endfunction()
