# Installs the build tree into a fresh prefix and uses it from outside: each
# installed header compiled on its own, an outside CMake project and a
# pkg-config build of the same program, both compared with the installed
# tessary program on one outline.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONSUMER_DIR=... -DCXX_COMPILER=...
#         -DCXX_FLAGS=... -DLINKER_FLAGS=... -P check_installed_tree.cmake
# The compiler and flags are the build tree's, so that a sanitizer build's
# library links.
set(prefix ${WORK_DIR}/prefix)
set(outline 8 0 0 4 2 0 4)  # ndiv, then the triangle's vertices
file(REMOVE_RECURSE ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(file include/tessary/cover.h include/tessary/cell_code.h bin/tessary)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# Every installed header compiles on its own with the prefix alone on the
# include path: none leans on a header that stays behind in the source tree.
file(GLOB installed_headers RELATIVE ${prefix}/include ${prefix}/include/tessary/*.h)
if(installed_headers STREQUAL "")
  message(FATAL_ERROR "no headers installed in ${prefix}/include/tessary")
endif()
separate_arguments(compile_flags UNIX_COMMAND "${CXX_FLAGS}")
foreach(header ${installed_headers})
  string(MAKE_C_IDENTIFIER ${header} source_name)
  set(source ${WORK_DIR}/headers/${source_name}.cpp)
  file(WRITE ${source} "#include <${header}>\n")
  run(${CXX_COMPILER} -std=c++20 ${compile_flags} -fsyntax-only -I${prefix}/include ${source})
endforeach()

# The installed program on the same outline, as text on standard input.
file(WRITE ${WORK_DIR}/triangle.txt "0 0\n4 2\n0 4\n")
run(${prefix}/bin/tessary cover --ndiv 8 ${WORK_DIR}/triangle.txt)
set(expected "${out}")
if(expected STREQUAL "" OR expected STREQUAL "(empty)")
  message(FATAL_ERROR "the installed program gave no cover: '${expected}'")
endif()

run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/build -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${WORK_DIR}/build/consumer ${outline})
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "find_package build: '${out}', the program: '${expected}'")
endif()

file(GLOB_RECURSE pc_files ${prefix}/*/tessary.pc)
list(LENGTH pc_files pc_count)
if(NOT pc_count EQUAL 1)
  message(FATAL_ERROR "expected one tessary.pc, found: ${pc_files}")
endif()
get_filename_component(pc_dir ${pc_files} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
run(pkg-config --cflags --libs tessary)
separate_arguments(flags UNIX_COMMAND "${out} ${CXX_FLAGS} ${LINKER_FLAGS}")
run(${CXX_COMPILER} ${CONSUMER_DIR}/consumer.cpp ${flags} -o ${WORK_DIR}/consumer_pc)
run(${WORK_DIR}/consumer_pc ${outline})
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "pkg-config build: '${out}', the program: '${expected}'")
endif()
message(STATUS "installed tree works: ${expected}")
