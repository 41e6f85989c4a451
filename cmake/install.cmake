# What `cmake --install` puts in place: the core's public headers and
# library, a CMake package (find_package(Tessary) gives Tessary::core), a
# pkg-config file, and the programs that install themselves (tessary).
if(NOT TARGET tessary_core)
  return()
endif()
include(CMakePackageConfigHelpers)

set(tessary_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Tessary)
set_target_properties(tessary_core PROPERTIES EXPORT_NAME core)
# The public headers are C++20: the exported target asks its users'
# compiler for that standard, as tessary.pc's Cflags do.
target_compile_features(tessary_core INTERFACE cxx_std_20)
install(TARGETS tessary_core EXPORT TessaryTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/core/include/tessary
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT TessaryTargets NAMESPACE Tessary:: DESTINATION ${tessary_package_dir})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TessaryConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/TessaryConfig.cmake
                              INSTALL_DESTINATION ${tessary_package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TessaryConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TessaryConfig.cmake
              ${PROJECT_BINARY_DIR}/TessaryConfigVersion.cmake
        DESTINATION ${tessary_package_dir})

# The file finds its prefix from where it lies, so that any install prefix
# (or DESTDIR) works.
file(RELATIVE_PATH TESSARY_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/tessary.pc.in ${PROJECT_BINARY_DIR}/tessary.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tessary.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
