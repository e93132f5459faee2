# The installed layout, the exported CMake package, kardonex.pc and the Debian packages.
# Components: program (kardonex), library (libkardonexs1), development (libkardonexs-dev).
include(CMakePackageConfigHelpers)

install(TARGETS kardonex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(DIRECTORY resources/bitmaps DESTINATION ${CMAKE_INSTALL_DATADIR}/kardonex COMPONENT program)
install(FILES resources/schema/status.schema.json resources/schema/users.schema.json
        DESTINATION ${CMAKE_INSTALL_DATADIR}/kardonex COMPONENT program)
# The manual page, compressed as Debian keeps them (-n: the same bytes on every build).
configure_file(packaging/kardonex.1.in ${CMAKE_BINARY_DIR}/kardonex.1 @ONLY)
find_program(KX_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/kardonex.1.gz
                   COMMAND ${KX_GZIP} -9 -n -c ${CMAKE_BINARY_DIR}/kardonex.1 > ${CMAKE_BINARY_DIR}/kardonex.1.gz
                   DEPENDS ${CMAKE_BINARY_DIR}/kardonex.1 VERBATIM)
add_custom_target(kardonex_manual ALL DEPENDS ${CMAKE_BINARY_DIR}/kardonex.1.gz)
add_dependencies(kardonex kardonex_manual)
install(FILES ${CMAKE_BINARY_DIR}/kardonex.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
install(FILES packaging/kardonex.bash-completion RENAME kardonex
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT program)
install(FILES packaging/kardonex.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        COMPONENT program)

# Hosts include <kardonex/kardonex.h> and <kardonex/face.h>; the C++ face includes
# "runtime/value.h" beside it, so the headers keep that shape.
target_include_directories(kardonexs INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_features(kardonexs INTERFACE cxx_std_20)  # the C++ face; C hosts need nothing
install(TARGETS kardonexs EXPORT kardonexTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development)
install(FILES src/frame/kardonex.h src/frame/face.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kardonex COMPONENT development)
install(FILES src/runtime/value.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kardonex/runtime
        COMPONENT development)

set(KX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kardonex)
install(EXPORT kardonexTargets NAMESPACE kardonex:: DESTINATION ${KX_CMAKE_DIR}
        COMPONENT development)
configure_package_config_file(packaging/kardonexConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/kardonexConfig.cmake INSTALL_DESTINATION ${KX_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/kardonexConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/kardonexConfig.cmake ${CMAKE_BINARY_DIR}/kardonexConfigVersion.cmake
        DESTINATION ${KX_CMAKE_DIR} COMPONENT development)
# Relative to the file itself, so an installed tree can move (cmake --install --prefix).
file(RELATIVE_PATH KX_PREFIX_FROM_PC ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
configure_file(packaging/kardonex.pc.in ${CMAKE_BINARY_DIR}/kardonex.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/kardonex.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT development)

# Each package carries the copyright file in its own documentation folder.
foreach(pair "program;kardonex" "library;libkardonexs${PROJECT_VERSION_MAJOR}"
        "development;libkardonexs-dev")
  list(GET pair 0 component)
  list(GET pair 1 pkg)
  install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${pkg}
          COMPONENT ${component})
endforeach()

# Debian packages: cpack -G DEB in a tree configured with -DCMAKE_INSTALL_PREFIX=/usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kardonex)
set(CPACK_PACKAGE_VENDOR "the kardonex developers")
set(CPACK_PACKAGE_CONTACT "the kardonex developers <kardonex@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "database-location library of an accounting suite")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL program library development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The library package says which package a program linked against it needs, so that
# dpkg-shlibdeps can name it for such a program: a shlibs file, "libkardonexs 1
# libkardonexs1 (>= VERSION)".
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The crypto library is opened by its soname at run time, so dpkg-shlibdeps does not see
# it: the package that holds the one we built against is named by hand.
set(KX_CRYPTO_PACKAGE libssl3)
find_program(KX_DPKG_QUERY dpkg-query)
if(KX_DPKG_QUERY AND OPENSSL_CRYPTO_LIBRARY)
  get_filename_component(KX_CRYPTO_FILE ${OPENSSL_CRYPTO_LIBRARY} REALPATH)
  execute_process(COMMAND ${KX_DPKG_QUERY} -S ${KX_CRYPTO_FILE} OUTPUT_VARIABLE KX_CRYPTO_OWNER
                  ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(KX_CRYPTO_OWNER MATCHES "^([^:, ]+)")
    set(KX_CRYPTO_PACKAGE ${CMAKE_MATCH_1})
  endif()
endif()
string(REGEX MATCH "^[0-9]+" KX_CRYPTO_MAJOR "${OPENSSL_VERSION}")
set(KX_CRYPTO_DEPENDS "${KX_CRYPTO_PACKAGE} (>= ${KX_CRYPTO_MAJOR}.0.0)")
# Packed relative relocations need a loader that knows them (glibc 2.36); dpkg-shlibdeps
# reads symbols only and does not see that.
if(KX_HAVE_PACKED_RELOCS)
  string(APPEND KX_CRYPTO_DEPENDS ", libc6 (>= 2.36)")
endif()
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME kardonex)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS ${KX_CRYPTO_DEPENDS})
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libkardonexs${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS ${KX_CRYPTO_DEPENDS})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libkardonexs-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "libkardonexs${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_PROGRAM_DESCRIPTION
    "host program of the kardonex database-location library\n The program kardonex runs the administration window (terminal or desktop)\n and evaluates calls of the library's procedures.")
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION
    "kardonex database-location library\n The shared library with its C entry points and C++ face.")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "kardonex database-location library, development files\n Headers, the CMake package and the pkg-config file.")
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS library)
include(CPack)
