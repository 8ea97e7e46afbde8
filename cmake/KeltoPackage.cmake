# The Debian package of the installed files (`make deb`, CPack's DEB
# generator). The version comes from the program's own version header. The
# maintainer is the packager's (KELTO_MAINTAINER, "Name <email>"; `make deb`
# sets it from MAINTAINER); without one, the signer of the packaging
# changelog's latest entry.
file(STRINGS ${CMAKE_SOURCE_DIR}/src/common/version.h version_line REGEX "kVersion = \"")
string(REGEX REPLACE ".*kVersion = \"([^\"]+)\".*" "\\1" KELTO_VERSION "${version_line}")
set(KELTO_MAINTAINER "" CACHE STRING "The Debian package's Maintainer field, \"Name <email>\"")
set(kelto_maintainer "${KELTO_MAINTAINER}")
if(kelto_maintainer STREQUAL "")
  file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog trailer REGEX "^ -- ")
  list(GET trailer 0 trailer)
  string(REGEX REPLACE "^ -- (.*>).*" "\\1" kelto_maintainer "${trailer}")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelto)
set(CPACK_PACKAGE_VERSION ${KELTO_VERSION})
set(CPACK_PACKAGE_CONTACT "${kelto_maintainer}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${kelto_maintainer}")
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "file finder and new-files announcer for Maximus BBS systems")
file(READ ${CMAKE_SOURCE_DIR}/packaging/description CPACK_DEBIAN_PACKAGE_DESCRIPTION)
# CPack puts the summary in front of this as the synopsis line.
string(STRIP "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}" CPACK_DEBIAN_PACKAGE_DESCRIPTION)
include(CPack)
