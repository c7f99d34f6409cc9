# Helpers shared by every folder's CMakeLists.txt.

include(${CMAKE_CURRENT_LIST_DIR}/DependencyRule.cmake)

# ddz_library(name SOURCES ... DEPS ...): one library target per folder.
# RULE names the dependency rule's entry when it is narrower than the folder's (the library's
# own sources and their headers are then checked against it).
function(ddz_library name)
  cmake_parse_arguments(ARG "" "RULE" "SOURCES;DEPS;PUBLIC_INCLUDE" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  # Includes are qualified by folder: "rules/CardLogic.h", "engine/Node.h".
  target_include_directories(${name} PUBLIC ${DDZ_INCLUDE_ROOTS} ${ARG_PUBLIC_INCLUDE})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  ddz_warnings(${name})
  if(ARG_RULE)
    ddz_register_library(${name} ${ARG_RULE} ONLY_OWN_FILES)
  else()
    ddz_rule_folder_of(${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR} folder)
    ddz_register_library(${name} ${folder})
  endif()
endfunction()

# The main() shared by all test programs (headless SDL drivers, the content folder).
add_library(ddz_test_main STATIC ${CMAKE_CURRENT_LIST_DIR}/../tests/support/TestMain.cpp)
target_link_libraries(ddz_test_main PUBLIC GTest::gtest)
target_include_directories(ddz_test_main PUBLIC ${DDZ_INCLUDE_ROOTS})
target_compile_definitions(ddz_test_main PRIVATE DDZ_TEST_CONTENT_DIR="${DDZ_CONTENT_DIR}")

# ddz_test(name SOURCES ... DEPS ...): a GoogleTest program registered with CTest.
function(ddz_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} ddz_test_main)
  ddz_warnings(${name})
  # Tests load pictures and sounds by name: the content pack is built before them.
  add_dependencies(${name} content)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST)
endfunction()

# ddz_benchmark(name SOURCES ... DEPS ...): a Google Benchmark program (not run by CTest).
function(ddz_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  ddz_warnings(${name})
endfunction()

# ddz_fuzzer(name SOURCES ... DEPS ...): a libFuzzer target (clang, DDZ_FUZZ builds). Its seed
# corpus lives in fuzz/<area>/corpus/<name>; each area replays it in an ordinary test.
function(ddz_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  ddz_warnings(${name})
endfunction()
