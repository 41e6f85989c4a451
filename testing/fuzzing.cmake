# libFuzzer builds (clang only): a library is instrumented for coverage and
# the sanitizers so that the fuzzer sees inside it, and each fuzz target
# replays its seed corpus and its regression inputs (the corpus folder's
# sibling "regressions", named alike) as a test of the fuzz build.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "The fuzz targets need clang: configure with CXX=clang++")
endif()

set(tessary_fuzz_sanitizers
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

function(tessary_instrument_for_fuzzing library)
  target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link ${tessary_fuzz_sanitizers})
  target_link_options(${library} INTERFACE -fsanitize=address,undefined)
endfunction()

# tessary_add_fuzz_target(NAME CORPUS_DIR LIBRARY SOURCE...)
function(tessary_add_fuzz_target name corpus library)
  add_executable(${name} ${ARGN})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer ${tessary_fuzz_sanitizers})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${library})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                                             ${PROJECT_SOURCE_DIR}/testing)
  string(REPLACE "/corpus" "/regressions" regressions ${corpus})
  set(inputs ${corpus})
  if(EXISTS ${regressions})
    list(APPEND inputs ${regressions})
  endif()
  add_test(NAME ${name}_seeds COMMAND ${name} -runs=0 ${inputs})
endfunction()
