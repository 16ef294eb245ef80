# Precompiled headers: most of a compile here went to reading the same
# system headers again (the standard library, GoogleTest, Qt's widgets).
# Each kind of target precompiles them once, in a small target of its own
# whose flags the others share (REUSE_FROM); every C++ source of a static
# library or of a test program then starts from that kind's header.
#
#   kind        for                                      headers
#   lib         static libraries                         standard library
#   qtlib       static libraries using Qt Widgets        + Qt's widgets
#   test        test programs without Qt (they link      standard library + GoogleTest
#               GoogleTest)
#   qttest      test programs using Qt Widgets and Test  + Qt's widgets
#
# Libraries are compiled position-independent and programs as executables
# (-fPIC and -fPIE), which a precompiled header must match, hence a kind for
# each. Only system headers are precompiled, so that a source still has to
# include what it uses: -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds without
# them (the tidy run does so). Other programs and modules, which have few
# sources each, compile as before. A header that a target cannot use stops
# the build (-Winvalid-pch with -Werror), so a mismatch never goes unseen.

set(VEXIL_PCH_STANDARD
    <algorithm> <array> <atomic> <chrono> <condition_variable> <cstddef> <cstdint> <cstdio>
    <cstdlib> <cstring> <deque> <exception> <filesystem> <fstream> <functional> <list> <map>
    <memory> <mutex> <optional> <set> <sstream> <stdexcept> <string> <string_view> <thread>
    <tuple> <unordered_map> <unordered_set> <utility> <variant> <vector>)
set(VEXIL_PCH_GTEST <gtest/gtest.h> <gmock/gmock.h>)
set(VEXIL_PCH_QT
    <QAction> <QApplication> <QCheckBox> <QComboBox> <QEvent> <QFontMetrics> <QGuiApplication>
    <QHeaderView> <QIcon> <QImage> <QKeyEvent> <QLabel> <QLineEdit> <QMenu> <QMouseEvent>
    <QPainter> <QPixmap> <QPlainTextEdit> <QPointer> <QProgressBar> <QPushButton> <QScreen>
    <QString> <QTabWidget> <QTimer> <QToolButton> <QTreeWidget> <QWidget>)

# _vexil_pch_links(<target> <out>): every library the target links, through
# the project's own libraries.
function(_vexil_pch_links target out)
  set(seen "")
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    if(t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    # Imported targets (Qt's, GoogleTest's) are named, not followed; those
    # found in another folder are not even visible here.
    if(NOT TARGET ${t})
      continue()
    endif()
    get_target_property(imported ${t} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(type ${t} TYPE)
    set(props INTERFACE_LINK_LIBRARIES)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      list(APPEND props LINK_LIBRARIES)
    endif()
    foreach(prop ${props})
      get_target_property(libs ${t} ${prop})
      if(libs)
        foreach(lib ${libs})
          if(NOT lib MATCHES "^\\$<")
            list(APPEND todo ${lib})
          endif()
        endforeach()
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# _vexil_pch_donor(<kind>): the target that precompiles the kind's headers.
function(_vexil_pch_donor kind)
  set(donor vexil_pch_${kind})
  if(TARGET ${donor})
    return()
  endif()
  if(kind MATCHES "^qt")
    find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
  endif()
  set(source ${CMAKE_BINARY_DIR}/vexil_pch/${kind}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled headers of the ${kind} kind (cmake/PrecompiledHeaders.cmake).\n")
  set(headers ${VEXIL_PCH_STANDARD})
  if(kind MATCHES "test$")
    list(APPEND headers ${VEXIL_PCH_GTEST})
  endif()
  if(kind MATCHES "^qt")
    list(APPEND headers ${VEXIL_PCH_QT})
  endif()
  if(kind MATCHES "lib$")
    add_library(${donor} STATIC ${source})
  else()
    add_executable(${donor} ${source})
    target_link_libraries(${donor} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  # Qt's test library defines a macro for each folder (QT_TESTCASE_BUILDDIR),
  # so the header is Qt Widgets' only and the programs add the rest.
  if(kind MATCHES "^qt")
    target_link_libraries(${donor} PRIVATE Qt6::Widgets)
  endif()
  target_precompile_headers(${donor} PRIVATE ${headers})
endfunction()

# vexil_precompile_headers(<dir>): gives every static library and test
# program defined under <dir> (recursively) the precompiled headers of its
# kind; called once, after the whole tree is defined.
function(vexil_precompile_headers dir)
  if(CMAKE_DISABLE_PRECOMPILE_HEADERS)
    return()
  endif()
  vexil_targets_under(${dir} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(sources ${target} SOURCES)
    # A target with C sources too (a test host of the file manager's
    # module) is left as it is: the kinds precompile C++ headers only.
    if(target MATCHES "^vexil_pch_" OR NOT sources MATCHES "\\.cpp(;|$)"
       OR sources MATCHES "\\.c(;|$)")
      continue()
    endif()
    _vexil_pch_links(${target} links)
    if(type STREQUAL "STATIC_LIBRARY")
      set(kind lib)
    elseif(type STREQUAL "EXECUTABLE" AND "GTest::gtest" IN_LIST links)
      set(kind test)
    else()
      continue()
    endif()
    # Qt's libraries make their users position-independent (-fPIC): a test
    # program that uses some of Qt, but not its widgets and test library,
    # matches no kind.
    list(FILTER links INCLUDE REGEX "^Qt6::")
    if("Qt6::Widgets" IN_LIST links AND (kind STREQUAL "lib" OR "Qt6::Test" IN_LIST links))
      set(kind qt${kind})
    elseif(links AND kind STREQUAL "test")
      continue()
    endif()
    _vexil_pch_donor(${kind})
    target_precompile_headers(${target} REUSE_FROM vexil_pch_${kind})
  endforeach()
endfunction()
