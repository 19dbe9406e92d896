# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the files staged for the Debian
# package: adds the copyright file and the changelog that Debian's policy
# asks of every package, and compresses the changelog and the manual pages
# as it also asks. `cmake --install` alone installs none of this.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(doc "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/stukel")
set(man "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/man")

# The copyright file in Debian's machine-readable form. The licence's terms
# are LICENSE's from "Permission" on (its title and copyright line are the
# fields above them), each line indented by a space and an empty one
# written as " .".
file(READ "${CPACK_STUKEL_LICENSE_FILE}" licence)
string(FIND "${licence}" "Permission is hereby granted" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${CPACK_STUKEL_LICENSE_FILE} holds no MIT terms")
endif()
string(SUBSTRING "${licence}" ${start} -1 terms)
string(STRIP "${terms}" terms)
string(REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " terms "${terms}")
file(WRITE "${doc}/copyright"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: stukel
Upstream-Contact: ${CPACK_DEBIAN_PACKAGE_MAINTAINER}

Files: *
Copyright: 2026 the Students Kel developers
License: MIT

License: MIT
 ${terms}
")

# Honours SOURCE_DATE_EPOCH, for builds that must be repeatable.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${doc}/changelog"
"stukel (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium

  * Packaged from the project's sources.

 -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${date}
")

# -n leaves out the name and the time: the same input compresses the same.
foreach(file "${doc}/changelog" "${man}/man1/stukel.1" "${man}/zh_CN/man1/stukel.1")
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${file}")
  endif()
endforeach()
