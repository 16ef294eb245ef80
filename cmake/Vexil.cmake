# Shared build rules: warnings, sanitizers, one static library per folder and
# one GoogleTest executable per folder's tests.

add_compile_options(-Wall -Wextra)

if(VEXIL_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(VEXIL_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
else()
  # The stack capture of the program's exceptions walks the saved frame pointers.
  add_compile_options(-fno-omit-frame-pointer)
endif()

# vexil_library(<folder> [DEPS lib...]): builds vexil_<folder> from every .cpp
# directly in the folder (tests/ excluded).
function(vexil_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(vexil_${folder} STATIC ${sources})
  target_include_directories(vexil_${folder} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(vexil_${folder} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# vexil_tests(<folder> [DEPS lib...]): one test program from <folder>/tests/*.cpp,
# every test registered with CTest under the folder's label.
function(vexil_tests folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${folder}_tests ${sources})
  target_link_libraries(${folder}_tests PRIVATE vexil_${folder} ${ARG_DEPS} vexil_testsupport
                        GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${folder}_tests
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${folder} TIMEOUT 120
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
