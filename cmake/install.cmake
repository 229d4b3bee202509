# What `cmake --install` gives: both libraries, their headers and data directories, a CMake package
# and a pkg-config file.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/mpgkit)
set(data_dir ${CMAKE_INSTALL_DATADIR}/mpgkit)

# The library finds its data directory from its own folder, so that any prefix works.
set(data_from_library ${CMAKE_INSTALL_FULL_DATADIR}/mpgkit/sys)
cmake_path(RELATIVE_PATH data_from_library BASE_DIRECTORY ${CMAKE_INSTALL_FULL_LIBDIR})
set_property(SOURCE system/ksfile.cpp APPEND PROPERTY COMPILE_DEFINITIONS
             "MPGKIT_INSTALLED_DATA_DIR=\"${data_from_library}\"")

set_target_properties(mpgkit_sim PROPERTIES
    EXPORT_NAME sim
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    INSTALL_RPATH $ORIGIN)

foreach(target mpgkit mpgkit_sim)
    install(TARGETS ${target} EXPORT mpgkit-targets
            FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/mpgkit)
endforeach()
install(DIRECTORY sys DESTINATION ${data_dir})
install(DIRECTORY ${PROJECT_BINARY_DIR}/sim/data/ DESTINATION ${data_dir}/sim/sys PATTERN .made EXCLUDE)

install(EXPORT mpgkit-targets NAMESPACE mpgkit:: DESTINATION ${package_dir})
configure_package_config_file(cmake/mpgkit-config.cmake.in mpgkit-config.cmake
                              INSTALL_DESTINATION ${package_dir} PATH_VARS data_dir)
write_basic_package_version_file(mpgkit-config-version.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/mpgkit-config.cmake
              ${PROJECT_BINARY_DIR}/mpgkit-config-version.cmake DESTINATION ${package_dir})

# pkg-config keeps every ".." of a path, so the file is written when it is installed, with plain
# paths under the prefix of that moment: `--prefix` may still change it.
file(CONFIGURE OUTPUT mpgkit-pc.cmake @ONLY CONTENT [[
set(PROJECT_DESCRIPTION "@PROJECT_DESCRIPTION@")
set(PROJECT_VERSION "@PROJECT_VERSION@")
cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX NORMALIZE OUTPUT_VARIABLE prefix)
set(libdir "@CMAKE_INSTALL_LIBDIR@")
set(includedir "@CMAKE_INSTALL_INCLUDEDIR@")
set(datadir "@data_dir@/sys")
set(simdatadir "@data_dir@/sim/sys")
foreach(path libdir includedir datadir simdatadir)
    cmake_path(ABSOLUTE_PATH ${path} BASE_DIRECTORY "${prefix}" NORMALIZE)
endforeach()
configure_file("@PROJECT_SOURCE_DIR@/cmake/mpgkit.pc.in" "@PROJECT_BINARY_DIR@/mpgkit.pc" @ONLY)
]])
install(SCRIPT ${PROJECT_BINARY_DIR}/mpgkit-pc.cmake)
install(FILES ${PROJECT_BINARY_DIR}/mpgkit.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
