# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the files staged for the Debian
# package: adds the copyright file and the changelog that Debian's policy
# asks of every package, and compresses the changelog and the manual page as
# it also asks. `cmake --install` alone installs none of this.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(doc "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/stukel")
set(man "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/man/man1")

# No licence has been chosen for the program yet, so none is claimed here.
file(WRITE "${doc}/copyright"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: stukel
Upstream-Contact: ${CPACK_DEBIAN_PACKAGE_MAINTAINER}

Files: *
Copyright: 2026 the Students Kel developers
License: none-granted
 No licence has been granted for this program yet: all rights are reserved
 by its authors.
")

# Honours SOURCE_DATE_EPOCH, for builds that must be repeatable.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${doc}/changelog"
"stukel (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium

  * Packaged from the project's sources.

 -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${date}
")

# -n leaves out the name and the time: the same input compresses the same.
foreach(file "${doc}/changelog" "${man}/stukel.1")
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${file}")
  endif()
endforeach()
