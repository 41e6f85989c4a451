# Installs the build tree into a fresh prefix and uses it from outside: the
# core's examples (core/examples) built as an outside CMake project and run,
# their output compared with the installed tessary program's on the same
# outlines; a pkg-config build of one of them; and each installed header
# compiled on its own. Neither sets a language standard:
# the compiler's default holds unless the package asks for more.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DEXAMPLES_DIR=... -DCXX_COMPILER=...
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

# The installed program on the same outline, in the scan mode of the
# library's default options.
file(WRITE ${WORK_DIR}/triangle.txt "0 0\n4 2\n0 4\n")
run(${prefix}/bin/tessary cover --mode scan --ndiv 8 ${WORK_DIR}/triangle.txt)
set(expected "${out}")
if(expected STREQUAL "" OR expected STREQUAL "(empty)")
  message(FATAL_ERROR "the installed program gave no cover: '${expected}'")
endif()

# The installed program finds its OGR module: a GeoJSON triangle read
# through OGR gives the cover that the program's own reader gives.
file(WRITE ${WORK_DIR}/triangle.geojson
     "{\"type\":\"Polygon\",\"coordinates\":[[[0,0],[4,2],[0,4],[0,0]]]}")
run(${prefix}/bin/tessary cover --mode scan --ndiv 8 ${WORK_DIR}/triangle.geojson)
set(read_by_tessary "${out}")
run(${prefix}/bin/tessary cover --mode scan --ndiv 8 --ogr ${WORK_DIR}/triangle.geojson)
if(read_by_tessary STREQUAL "" OR NOT out STREQUAL read_by_tessary)
  message(FATAL_ERROR "the installed program through OGR: '${out}', else '${read_by_tessary}'")
endif()

run(${CMAKE_COMMAND} -S ${EXAMPLES_DIR} -B ${WORK_DIR}/build -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)

function(expect what got wanted)
  if(NOT got STREQUAL wanted)
    message(FATAL_ERROR "${what}: '${got}', expected '${wanted}'")
  endif()
endfunction()

run(${WORK_DIR}/build/cover_outline ${outline})
expect("cover_outline" "${out}" "${expected}")

# cover_positions: a square of fractional positions on the grid of 4 over
# the unit square spans grid units 1.2 .. 2.8, so it shares area with the
# four cells of rows and columns 1 and 2, each of another quarter.
run(${WORK_DIR}/build/cover_positions 4 0 0 1 1 0.3 0.3 0.7 0.3 0.7 0.7 0.3 0.7)
expect("cover_positions" "${out}" "03 12 21 30 ")

# stream_cover counts the codes and the unit cells they hold (a code of n
# quits on the grid of 8, 3 quits, holds 4^(3 - n) cells).
string(STRIP "${expected}" codes)
separate_arguments(codes)
list(LENGTH codes code_count)
set(cell_count 0)
foreach(code ${codes})
  string(LENGTH "${code}" quits)
  math(EXPR cell_count "${cell_count} + (1 << (2 * (3 - ${quits})))")
endforeach()
run(${WORK_DIR}/build/stream_cover ${outline})
expect("stream_cover" "${out}"
       "codes ${code_count} cells ${cell_count}\nrefused: ndiv 0 is outside 1 .. 1073741824\n")

# combine_covers against the program's combine of the same two outlines.
set(square 1 1 1 7 7 7 7 1)
file(WRITE ${WORK_DIR}/square.txt "1 1\n1 7\n7 7\n7 1\n")
run(${prefix}/bin/tessary combine intersection --mode scan --ndiv 8 ${WORK_DIR}/triangle.txt
    ${WORK_DIR}/square.txt)
set(intersection "${out}")
list(SUBLIST outline 1 -1 triangle)
string(JOIN " " triangle ${triangle})
string(JOIN " " square ${square})
run(${WORK_DIR}/build/combine_covers 8 "${triangle}" "${square}")
expect("combine_covers" "${out}" "${intersection}\nintersects 1\n")

file(GLOB_RECURSE pc_files ${prefix}/*/tessary.pc)
list(LENGTH pc_files pc_count)
if(NOT pc_count EQUAL 1)
  message(FATAL_ERROR "expected one tessary.pc, found: ${pc_files}")
endif()
get_filename_component(pc_dir ${pc_files} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
run(pkg-config --cflags tessary)
separate_arguments(pc_cflags UNIX_COMMAND "${out}")
run(pkg-config --libs tessary)
separate_arguments(pc_libs UNIX_COMMAND "${out}")
separate_arguments(build_cxx_flags UNIX_COMMAND "${CXX_FLAGS}")
separate_arguments(build_linker_flags UNIX_COMMAND "${LINKER_FLAGS}")

# Every installed header compiles on its own with the package's flags alone:
# none leans on a header that stays behind in the source tree, or on a flag
# the package does not give.
file(GLOB installed_headers RELATIVE ${prefix}/include ${prefix}/include/tessary/*.h)
if(installed_headers STREQUAL "")
  message(FATAL_ERROR "no headers installed in ${prefix}/include/tessary")
endif()
foreach(header ${installed_headers})
  string(MAKE_C_IDENTIFIER ${header} source_name)
  set(source ${WORK_DIR}/headers/${source_name}.cpp)
  file(WRITE ${source} "#include <${header}>\n")
  run(${CXX_COMPILER} ${pc_cflags} ${build_cxx_flags} -fsyntax-only ${source})
endforeach()

run(${CXX_COMPILER} ${EXAMPLES_DIR}/cover_outline.cpp ${pc_cflags} ${build_cxx_flags} ${pc_libs}
    ${build_linker_flags} -o ${WORK_DIR}/cover_outline_pc)
run(${WORK_DIR}/cover_outline_pc ${outline})
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "pkg-config build: '${out}', the program: '${expected}'")
endif()
message(STATUS "installed tree works: ${expected}")
