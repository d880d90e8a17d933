# The author's kit: what `cmake --install` puts under a prefix and what CPack packs.
#
#   bin/tarvpack[.exe]                      the packer
#   share/tarvinstall/setup.exe             the release stub (32-bit)
#   share/tarvinstall/Tarv-UnInstall.exe    the uninstaller, packed beside it by default
#   share/tarvinstall/default.lng           the default language file
#   share/doc/tarvinstall/                  the author's documents
#   share/man/man1/tarvpack.1.gz            (Linux) the manual page, made from --help
#
# The packer finds the stub and the language file from its own folder (../share/tarvinstall), so
# the layout works under any prefix: /usr from the .deb, a folder unpacked from the .tar.gz or the
# .zip. Linux packages come from the release preset (TARV_WINDOWS_PROGRAMS=ON builds the stubs with
# MinGW), the Windows .zip from the kit-win32 preset.

include(GNUInstallDirs)

install(TARGETS tarvpack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(TARV_KIT_DATA_DIR ${CMAKE_INSTALL_DATADIR}/tarvinstall)
install(FILES ${PROJECT_SOURCE_DIR}/tools/tarvpack/lang/default.lng DESTINATION ${TARV_KIT_DATA_DIR})
if(TARV_RELEASE_SETUP)
  install(FILES ${TARV_RELEASE_SETUP} ${TARV_RELEASE_UNINSTALLER} DESTINATION ${TARV_KIT_DATA_DIR})
else()
  message(STATUS "No release setup.exe in this build: the kit installs without a stub "
                 "(configure with -DTARV_WINDOWS_PROGRAMS=ON, or use the release preset)")
endif()

install(FILES
    ${PROJECT_SOURCE_DIR}/docs/kit/README.md
    ${PROJECT_SOURCE_DIR}/docs/tarvpack.md
    ${PROJECT_SOURCE_DIR}/docs/uninstaller.md
    ${PROJECT_SOURCE_DIR}/docs/exit-codes.md
    ${PROJECT_SOURCE_DIR}/docs/codecs.md
    ${PROJECT_SOURCE_DIR}/docs/lifecycle.md
    ${PROJECT_SOURCE_DIR}/docs/temp-files.md
    ${PROJECT_SOURCE_DIR}/docs/security.md
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarvinstall)

# The manual page: the packer's own --help and --version, so that it never disagrees with them.
if(NOT CMAKE_CROSSCOMPILING)
  set(_man ${CMAKE_BINARY_DIR}/man/tarvpack.1.gz)
  add_custom_command(OUTPUT ${_man}
    COMMAND ${CMAKE_COMMAND} -DTARVPACK=$<TARGET_FILE:tarvpack> -DOUTPUT=${CMAKE_BINARY_DIR}/man/tarvpack.1
            -DGZIP_OUTPUT=${_man} -DDATA_DIR=${CMAKE_INSTALL_DATADIR}/tarvinstall
            -P ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake
    DEPENDS tarvpack ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake
    COMMENT "Writing the tarvpack manual page"
    VERBATIM)
  add_custom_target(tarvpack_man ALL DEPENDS ${_man})
  install(FILES ${_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_PACKAGE_NAME tarvinstall)
set(CPACK_PACKAGE_VENDOR TarvSoft)
set(CPACK_PACKAGE_CONTACT "TarvSoft <support@tarvsoft.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "TarvInstall author's kit: tarvpack, the setup and uninstall programs, the language file")
set(CPACK_PACKAGE_DESCRIPTION
  "tarvpack packs a product's files and its install project behind setup.exe, a 32-bit Windows\n\
setup wizard, into one setup file (and volume files). The kit holds the packer, the release\n\
setup.exe and Tarv-UnInstall.exe, the default language file and the documents.")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/docs/kit/README.md)
set(CPACK_PACKAGE_CHECKSUM SHA256)
# Strips the installed targets, that is the packer (the stubs are installed as files, stripped
# by their own build).
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x86)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME windows-x64)
  endif()
else()
  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_SYSTEM_NAME linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tarvsoft.example/tarvinstall")
  # The packer's library dependencies, read from the binary by dpkg-shlibdeps.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wine")
endif()
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME})
include(CPack)
