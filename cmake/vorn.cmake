# Helpers shared by every CMakeLists of the tree.

# vorn_test(NAME SOURCES file... [LIBS lib...] [LABELS label...] [GROUPS group filter...])
# A GoogleTest executable run by CTest as one test; with GROUPS, as one test NAME_group per GoogleTest
# filter and NAME for every test no filter names, so that a long executable runs in parallel pieces
# and none of them nears the suite's time limit on a loaded machine.
function(vorn_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;GROUPS" ${ARGN})
  if(VORN_FUZZ)
    # Declared, so that settings made on it still apply, but never built or run there.
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(tests ${name})
  set(grouped "")
  while(T_GROUPS)
    list(POP_FRONT T_GROUPS group filter)
    add_test(NAME ${name}_${group} COMMAND ${name} --gtest_filter=${filter})
    list(APPEND tests ${name}_${group})
    string(APPEND grouped ":${filter}")
  endwhile()
  if(grouped)
    string(SUBSTRING "${grouped}" 1 -1 grouped)
    add_test(NAME ${name} COMMAND ${name} --gtest_filter=-${grouped})
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  # A filter that no longer names a test would pass having run nothing.
  set_tests_properties(${tests} PROPERTIES
    ENVIRONMENT "VORN_BUILD_DIR=${CMAKE_BINARY_DIR};VORN_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    LABELS "${T_LABELS}"
    FAIL_REGULAR_EXPRESSION "Running 0 tests from")
endfunction()

# vorn_fuzz_target(NAME SOURCES file... [LIBS lib...] CORPUS seed... [DICT file])
# Built only in the clang fuzzing configuration; CTest runs it for VORN_FUZZ_SECONDS on a copy of its
# seeds (folders or files) through scripts/fuzz-target.sh, which prints one summary line.
function(vorn_fuzz_target name)
  cmake_parse_arguments(F "" "DICT" "SOURCES;LIBS;CORPUS" ${ARGN})
  if(NOT VORN_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(vorn_fuzzers ${name})
  if(NOT F_DICT)
    set(F_DICT -)
  endif()
  add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/scripts/fuzz-target.sh $<TARGET_FILE:${name}>
    ${CMAKE_BINARY_DIR}/fuzz/${name}.corpus ${VORN_FUZZ_SECONDS} ${F_DICT} ${F_CORPUS})
  # The run itself, reading the seeds before it and writing the corpus after it.
  math(EXPR timeout "${VORN_FUZZ_SECONDS} + ${VORN_FUZZ_SECONDS} / 10 + 120")
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT ${timeout})
endfunction()

# vorn_kernel_module(NAME SOURCES file... [LIBS objlib...])
# A kernel module built as a loadable shared object named NAME.so in build/modules.
# It carries its own build of the support library; only init_module and cleanup_module are exported,
# every kernel service is resolved from the host that loads it.
function(vorn_kernel_module name)
  cmake_parse_arguments(M "" "" "SOURCES;LIBS" ${ARGN})
  if(VORN_FUZZ)
    return()
  endif()
  add_library(${name} MODULE ${M_SOURCES})
  target_link_libraries(${name} PRIVATE vorn_common_module ${M_LIBS})
  vorn_kernel_flags(${name})
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/modules)
endfunction()

# Compile options of kernel code: C-style C++, no exceptions, nothing exported by default.
function(vorn_kernel_flags target)
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti -fvisibility=hidden)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()
