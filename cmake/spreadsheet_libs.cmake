# The libraries behind .xlsx workbooks, as imported targets that the program
# links by these names on every system:
#   stukel::xlsxwriter  writes workbooks (libxlsxwriter)
#   stukel::minizip     opens the zip container of a workbook being read
#   stukel::expat       parses the XML parts inside it
# On Linux they are the system's own (Debian: libxlsxwriter-dev,
# libminizip-dev, libexpat1-dev, zlib1g-dev), found through pkg-config. A
# cross build that compiles them itself defines the same targets before this
# file is included, and this file then leaves them alone.
if(TARGET stukel::xlsxwriter AND TARGET stukel::minizip AND TARGET stukel::expat)
  return()
endif()

find_package(PkgConfig REQUIRED)
foreach(library IN ITEMS xlsxwriter minizip expat)
  pkg_check_modules(spreadsheet_${library} QUIET IMPORTED_TARGET ${library})
  if(NOT spreadsheet_${library}_FOUND)
    message(FATAL_ERROR
      "The ${library} library was not found (pkg-config ${library}); the Debian packages "
      "libxlsxwriter-dev, libminizip-dev, libexpat1-dev and zlib1g-dev bring the libraries "
      "that .xlsx workbooks need: run tools/packages.sh build.")
  endif()
  add_library(stukel::${library} INTERFACE IMPORTED)
  target_link_libraries(stukel::${library} INTERFACE PkgConfig::spreadsheet_${library})
endforeach()
