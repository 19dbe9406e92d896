# What `cmake --install` puts where, and the packages that CPack makes of it
# (`make package`): a Debian package of the Linux build, a zip of the Windows
# cross build.

include(GNUInstallDirs)

# The manual pages, in English and in Chinese, carry the version set in
# project().
configure_file(doc/stukel.1.in ${CMAKE_BINARY_DIR}/stukel.1 @ONLY)
configure_file(doc/stukel.zh_CN.1.in ${CMAKE_BINARY_DIR}/zh_CN/stukel.1 @ONLY)

if(WIN32)
  # A zip to unpack anywhere: the program, the README, the licence and the
  # example roster side by side.
  install(TARGETS stukel RUNTIME DESTINATION .)
  install(FILES README.md DESTINATION .)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
  install(FILES examples/stu.txt DESTINATION examples)
  # The terms of the libraries compiled into stukel.exe, in licenses/.
  if(STUKEL_SPREADSHEET_FROM_SOURCE)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/windows-licenses.txt.in
                   ${CMAKE_BINARY_DIR}/licenses/README.txt @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/licenses/README.txt DESTINATION licenses)
    set(files ${STUKEL_SPREADSHEET_LICENSE_FILES})
    while(files)
      list(POP_FRONT files file name)
      install(FILES ${file} DESTINATION licenses RENAME ${name})
    endwhile()
    install(FILES ${STUKEL_SPREADSHEET_MPL_SOURCES} DESTINATION licenses/tmpfileplus)
    install(FILES ${STUKEL_MPL_TEXT} DESTINATION licenses RENAME MPL-2.0.txt)
    # The MinGW-w64 runtime (threads, C runtime start-up), linked in statically.
    if(STUKEL_MINGW_COPYRIGHT)
      install(FILES ${STUKEL_MINGW_COPYRIGHT} DESTINATION licenses RENAME mingw-w64-runtime.txt)
    endif()
  endif()
else()
  install(TARGETS stukel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_BINARY_DIR}/stukel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_BINARY_DIR}/zh_CN/stukel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/zh_CN/man1)
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES examples/stu.txt DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
endif()

set(STUKEL_PACKAGE_MAINTAINER "Students Kel developers <stukel@example.org>"
    CACHE STRING "The Debian package's Maintainer field")

set(CPACK_PACKAGE_NAME stukel)
set(CPACK_PACKAGE_VENDOR "Students Kel developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keep a roster of students at the terminal")
# Debian shows these lines as they are: each under 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "Students Kel keeps a roster of students in an interactive console program:"
       "load it from a text file, list it whole or by chosen columns, search it,"
       "add, modify and delete students, sort it by any field, show statistics,"
       "and save it back. One user, one terminal, a numbered menu; rosters are"
       "plain text files.")
set(CPACK_STRIP_FILES ON)
# Directories that the package creates: rwxr-xr-x whatever the umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # stukel_VERSION_ARCH.deb
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${STUKEL_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION education)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # ICU is loaded with dlopen, which dpkg-shlibdeps does not see: the
  # Chinese collation needs the library of the version built with.
  string(REGEX MATCH "^[0-9]+" icu_major "${ICU_VERSION}")
  if(icu_major)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libicu${icu_major}")
  endif()
  # Debian's own files in the package only: the copyright file (with the
  # terms of LICENSE), the changelog, and the manual page compressed.
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian-files.cmake)
  set(CPACK_STUKEL_LICENSE_FILE ${PROJECT_SOURCE_DIR}/LICENSE)
endif()

include(CPack)
