# Helpers shared by every folder's CMakeLists.txt.

# add_subdirectory for each immediate child of DIR that has a CMakeLists.txt, in name order.
function(zv_add_subdirectories dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir}
       ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# zv_library(NAME [DEPS lib...]): a static library zv_NAME from every .cpp below this folder
# (sub-folders that have their own CMakeLists.txt excepted).
function(zv_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  add_library(zv_${name} STATIC ${sources})
  target_include_directories(zv_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(zv_${name} PUBLIC ${ARG_DEPS})
endfunction()

# zv_test(NAME [DEPS lib...]): one GoogleTest executable test_NAME from every .cpp in this folder,
# registered with CTest. Tests run with this folder's fixtures reachable through ZV_FIXTURES.
function(zv_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(test_${name} PRIVATE
    ZV_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures"
    ZV_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# zv_bench(NAME SOURCES... [DEPS lib...]): a Google Benchmark executable bench_NAME.
function(zv_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/bench)
endfunction()

# zv_fuzz(NAME SOURCE [DEPS lib...] [SEEDS dir]): a fuzz target defining LLVMFuzzerTestOneInput.
# With ZV_LIBFUZZER it is a libFuzzer binary; otherwise it links a small replay driver and CTest runs
# it over its seeds plus a fixed number of deterministic random mutations.
function(zv_fuzz name source)
  cmake_parse_arguments(ARG "" "SEEDS" "DEPS" ${ARGN})
  if(ZV_LIBFUZZER)
    add_executable(fuzz_${name} ${source})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(fuzz_${name} ${source} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    set(seed_args)
    if(ARG_SEEDS)
      set(seed_args ${ARG_SEEDS})
    endif()
    add_test(NAME fuzz_${name} COMMAND fuzz_${name} --runs=20000 ${seed_args})
    set_tests_properties(fuzz_${name} PROPERTIES TIMEOUT 300)
  endif()
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPS})
  target_include_directories(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
endfunction()
