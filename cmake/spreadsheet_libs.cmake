# The libraries that read and write .xlsx workbooks, under the same imported
# target names on every system:
#   stukel::xlsxwriter  libxlsxwriter, which writes them
#   stukel::minizip     minizip (zip and unzip on top of zlib), which opens them
#   stukel::expat       expat, which parses the XML inside
#   stukel::zlib        zlib
# Headers: <xlsxwriter.h>, <minizip/unzip.h> (and zip.h, ioapi.h, and on
# Windows iowin32.h for wide file names), <expat.h>, <zlib.h>.
#
# Native builds use the installed libraries (Debian: libxlsxwriter-dev,
# libminizip-dev, libexpat1-dev, zlib1g-dev).
#
# The Windows cross build (STUKEL_SPREADSHEET_FROM_SOURCE) compiles them as
# static libraries, so that the program needs no DLL beside it, from their
# Debian source packages, which tools/windows_sources.sh unpacks into
# STUKEL_WINDOWS_SOURCES (`make windows` and `make package-zip` run it).
# They are built from lists of their sources here, the ones Debian builds,
# with Debian's settings: their own CMake projects build shared libraries
# and programs, rename files in the source tree, look for the other
# libraries installed, or (expat's) are not the build that Debian's fixes
# were made for.

if(WIN32 AND CMAKE_CROSSCOMPILING)
  set(stukel_spreadsheet_from_source_default ON)
else()
  set(stukel_spreadsheet_from_source_default OFF)
endif()
option(STUKEL_SPREADSHEET_FROM_SOURCE
       "Build zlib, minizip, expat and libxlsxwriter from their Debian source packages"
       ${stukel_spreadsheet_from_source_default})

if(NOT STUKEL_SPREADSHEET_FROM_SOURCE)
  set(stukel_spreadsheet_missing)
  find_package(ZLIB)
  if(NOT ZLIB_FOUND)
    list(APPEND stukel_spreadsheet_missing zlib1g-dev)
  endif()
  find_package(EXPAT)
  if(NOT EXPAT_FOUND)
    list(APPEND stukel_spreadsheet_missing libexpat1-dev)
  endif()
  find_path(STUKEL_MINIZIP_INCLUDE_DIR minizip/unzip.h)
  find_library(STUKEL_MINIZIP_LIBRARY minizip)
  if(NOT STUKEL_MINIZIP_INCLUDE_DIR OR NOT STUKEL_MINIZIP_LIBRARY)
    list(APPEND stukel_spreadsheet_missing libminizip-dev)
  endif()
  find_path(STUKEL_XLSXWRITER_INCLUDE_DIR xlsxwriter.h)
  find_library(STUKEL_XLSXWRITER_LIBRARY xlsxwriter)
  if(NOT STUKEL_XLSXWRITER_INCLUDE_DIR OR NOT STUKEL_XLSXWRITER_LIBRARY)
    list(APPEND stukel_spreadsheet_missing libxlsxwriter-dev)
  endif()
  if(stukel_spreadsheet_missing)
    string(JOIN " " stukel_spreadsheet_missing ${stukel_spreadsheet_missing})
    message(FATAL_ERROR "The libraries for .xlsx files are missing: install the Debian packages "
                        "${stukel_spreadsheet_missing} (or the same libraries for this system)")
  endif()

  add_library(stukel::zlib INTERFACE IMPORTED)
  target_link_libraries(stukel::zlib INTERFACE ZLIB::ZLIB)
  add_library(stukel::expat INTERFACE IMPORTED)
  target_link_libraries(stukel::expat INTERFACE EXPAT::EXPAT)
  add_library(stukel::minizip UNKNOWN IMPORTED)
  set_target_properties(stukel::minizip PROPERTIES
    IMPORTED_LOCATION ${STUKEL_MINIZIP_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES
      "${STUKEL_MINIZIP_INCLUDE_DIR};${STUKEL_MINIZIP_INCLUDE_DIR}/minizip"
    INTERFACE_LINK_LIBRARIES stukel::zlib)
  add_library(stukel::xlsxwriter UNKNOWN IMPORTED)
  set_target_properties(stukel::xlsxwriter PROPERTIES
    IMPORTED_LOCATION ${STUKEL_XLSXWRITER_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${STUKEL_XLSXWRITER_INCLUDE_DIR})
  return()
endif()

set(STUKEL_WINDOWS_SOURCES ${CMAKE_BINARY_DIR}/debian-sources
    CACHE PATH "The unpacked Debian source packages of zlib, expat and libxlsxwriter")
foreach(package zlib expat libxlsxwriter)
  if(NOT EXISTS ${STUKEL_WINDOWS_SOURCES}/${package}.version)
    message(FATAL_ERROR "No sources of ${package} in ${STUKEL_WINDOWS_SOURCES}: run "
                        "tools/windows_sources.sh ${STUKEL_WINDOWS_SOURCES} (`make windows` does)")
  endif()
  file(STRINGS ${STUKEL_WINDOWS_SOURCES}/${package}.version STUKEL_${package}_DEBIAN_VERSION
       LIMIT_COUNT 1)
  # A package fetched anew (another version) configures the build again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${STUKEL_WINDOWS_SOURCES}/${package}.version)
  message(STATUS "${package}: Debian source ${STUKEL_${package}_DEBIAN_VERSION}, built here")
endforeach()
set(zlib_dir ${STUKEL_WINDOWS_SOURCES}/zlib)
set(minizip_dir ${zlib_dir}/contrib/minizip)
set(expat_dir ${STUKEL_WINDOWS_SOURCES}/expat/expat)
set(xlsxwriter_dir ${STUKEL_WINDOWS_SOURCES}/libxlsxwriter)

enable_language(C)

# The headers as an installation lays them out: zlib.h and zconf.h, and
# minizip's under minizip/.
set(stukel_spreadsheet_include ${CMAKE_BINARY_DIR}/spreadsheet-libs/include)
foreach(header zlib.h zconf.h)
  configure_file(${zlib_dir}/${header} ${stukel_spreadsheet_include}/${header} COPYONLY)
endforeach()
foreach(header crypt.h ioapi.h iowin32.h mztools.h unzip.h zip.h)
  configure_file(${minizip_dir}/${header} ${stukel_spreadsheet_include}/minizip/${header} COPYONLY)
endforeach()

# Their own warnings and flags, not the ones this project asks of its code.
function(stukel_third_party_library target)
  set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS "")
  set_property(TARGET ${target} PROPERTY C_STANDARD 99)
endfunction()

set(stukel_zlib_sources adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c gzread.c gzwrite.c
                        infback.c inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c)
list(TRANSFORM stukel_zlib_sources PREPEND ${zlib_dir}/)
add_library(stukel_zlib STATIC ${stukel_zlib_sources})
stukel_third_party_library(stukel_zlib)
target_include_directories(stukel_zlib PUBLIC ${stukel_spreadsheet_include})
if(NOT WIN32)
  # As zlib's configure sets it in zconf.h on POSIX systems.
  target_compile_definitions(stukel_zlib PUBLIC Z_HAVE_UNISTD_H)
endif()
add_library(stukel::zlib ALIAS stukel_zlib)

set(stukel_minizip_sources ioapi.c mztools.c unzip.c zip.c)
if(WIN32)
  list(APPEND stukel_minizip_sources iowin32.c)
endif()
list(TRANSFORM stukel_minizip_sources PREPEND ${minizip_dir}/)
add_library(stukel_minizip STATIC ${stukel_minizip_sources})
stukel_third_party_library(stukel_minizip)
target_include_directories(stukel_minizip PUBLIC ${stukel_spreadsheet_include}
                                                 ${stukel_spreadsheet_include}/minizip)
target_link_libraries(stukel_minizip PUBLIC stukel_zlib)
add_library(stukel::minizip ALIAS stukel_minizip)

# expat configured as Debian configures it (its autotools build, with
# XML_GE=1 for the allocation tracking that Debian's fixes rely on); expat's
# own CMake project would define XML_DTD without the value 1 that those
# fixes test.
# Entropy for its hash salts: rand_s() on Windows, /dev/urandom elsewhere.
if(WIN32)
  set(stukel_expat_entropy "")
else()
  set(stukel_expat_entropy "#define XML_DEV_URANDOM 1")
endif()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/spreadsheet-libs/expat/expat_config.h @ONLY CONTENT [[
#ifndef EXPAT_CONFIG_H
#define EXPAT_CONFIG_H 1
#define BYTEORDER 1234
#define HAVE_FCNTL_H 1
#define HAVE_INTTYPES_H 1
#define HAVE_MEMORY_H 1
#define HAVE_STDINT_H 1
#define HAVE_STDLIB_H 1
#define HAVE_STRING_H 1
#define HAVE_SYS_STAT_H 1
#define HAVE_SYS_TYPES_H 1
#define STDC_HEADERS 1
#define XML_CONTEXT_BYTES 1024
#define XML_DTD 1
#define XML_GE 1
#define XML_NS 1
@stukel_expat_entropy@
#endif
]])
add_library(stukel_expat STATIC ${expat_dir}/lib/xmlparse.c ${expat_dir}/lib/xmlrole.c
                                ${expat_dir}/lib/xmltok.c)
stukel_third_party_library(stukel_expat)
if(NOT MSVC)
  target_compile_options(stukel_expat PRIVATE -fno-strict-aliasing)
endif()
target_include_directories(stukel_expat PRIVATE ${CMAKE_BINARY_DIR}/spreadsheet-libs/expat
                                        PUBLIC ${expat_dir}/lib)
# Without XML_STATIC, expat.h declares its functions as a DLL's.
target_compile_definitions(stukel_expat PUBLIC XML_STATIC)
add_library(stukel::expat ALIAS stukel_expat)

# libxlsxwriter as Debian builds it, but static and with its own MD5 rather
# than OpenSSL's; with the minizip above, not the copy it carries.
file(GLOB stukel_xlsxwriter_sources ${xlsxwriter_dir}/src/*.c)
add_library(stukel_xlsxwriter STATIC ${stukel_xlsxwriter_sources}
                                     ${xlsxwriter_dir}/third_party/tmpfileplus/tmpfileplus.c
                                     ${xlsxwriter_dir}/third_party/md5/md5.c)
stukel_third_party_library(stukel_xlsxwriter)
target_compile_definitions(stukel_xlsxwriter PRIVATE USE_SYSTEM_MINIZIP NOCRYPT NOUNCRYPT)
target_include_directories(stukel_xlsxwriter PUBLIC ${xlsxwriter_dir}/include
                                             PRIVATE ${xlsxwriter_dir}/include/xlsxwriter)
target_link_libraries(stukel_xlsxwriter PUBLIC stukel_minizip stukel_zlib)
add_library(stukel::xlsxwriter ALIAS stukel_xlsxwriter)

# Their licences go into the Windows zip (cmake/packaging.cmake): each
# package's Debian copyright file, the text of the MPL 2.0 that it refers to
# (libxlsxwriter's temporary files), and the sources under that licence, which
# it asks to be given with the program.
set(STUKEL_SPREADSHEET_LICENSE_FILES
    ${zlib_dir}/debian/copyright zlib-and-minizip.txt
    ${expat_dir}/../debian/copyright expat.txt
    ${xlsxwriter_dir}/debian/copyright libxlsxwriter.txt)
set(STUKEL_SPREADSHEET_MPL_SOURCES ${xlsxwriter_dir}/third_party/tmpfileplus/tmpfileplus.c
                                   ${xlsxwriter_dir}/third_party/tmpfileplus/tmpfileplus.h)
set(STUKEL_MPL_TEXT /usr/share/common-licenses/MPL-2.0
    CACHE FILEPATH "The text of the Mozilla Public License 2.0 (Debian: base-files)")
if(WIN32 AND CMAKE_CROSSCOMPILING)
  set(stukel_mingw_copyright /usr/share/doc/mingw-w64-x86-64-dev/copyright)
endif()
set(STUKEL_MINGW_COPYRIGHT "${stukel_mingw_copyright}"
    CACHE FILEPATH "The copyright file of the MinGW-w64 runtime libraries (empty: none)")
foreach(file STUKEL_MPL_TEXT STUKEL_MINGW_COPYRIGHT)
  if(${file} AND NOT EXISTS ${${file}})
    message(FATAL_ERROR "${${file}} is missing (set ${file}): the Windows zip carries it")
  endif()
endforeach()
