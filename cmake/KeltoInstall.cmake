# What `cmake --install` (and so `make install` and the Debian package)
# puts where, in the GNU directory layout under the install prefix.
include(GNUInstallDirs)

install(TARGETS kelto keltool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages and the changelog go out gzipped, as Debian keeps them; -n
# leaves the name and time stamp out of the gzip header, so two builds of
# one source give the same bytes.
function(kelto_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" sh ${source} ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${source}"
    VERBATIM)
endfunction()

set(kelto_gzipped)
foreach(page kelto.1 keltool.1 kelto.ctl.5)
  string(REGEX MATCH "[0-9]$" section ${page})
  set(gz ${CMAKE_BINARY_DIR}/man/${page}.gz)
  kelto_gzip(${CMAKE_SOURCE_DIR}/man/${page} ${gz})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  list(APPEND kelto_gzipped ${gz})
endforeach()

set(changelog_gz ${CMAKE_BINARY_DIR}/man/changelog.gz)
kelto_gzip(${CMAKE_SOURCE_DIR}/packaging/changelog ${changelog_gz})
list(APPEND kelto_gzipped ${changelog_gz})
add_custom_target(kelto_docs ALL DEPENDS ${kelto_gzipped})
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/man)

install(FILES
    ${CMAKE_SOURCE_DIR}/README.md
    ${CMAKE_SOURCE_DIR}/examples/Kelto.Ctl.example
    ${CMAKE_SOURCE_DIR}/packaging/copyright
    ${changelog_gz}
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES
    ${CMAKE_SOURCE_DIR}/examples/crontab
    ${CMAKE_SOURCE_DIR}/examples/filefind-about.txt
    ${CMAKE_SOURCE_DIR}/examples/filefind-help.txt
    ${CMAKE_SOURCE_DIR}/examples/kelto-find.timer
    ${CMAKE_SOURCE_DIR}/examples/kelto-nightly.timer
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The service units name kelto where this install puts it: the prefix is
# known only when installing (`cmake --install --prefix`), so they are
# written then, from the examples, with the installed path in ExecStart=.
install(CODE "
  foreach(unit kelto-find.service kelto-nightly.service)
    file(READ \"${CMAKE_SOURCE_DIR}/examples/\${unit}\" text)
    string(REPLACE \"ExecStart=/usr/local/bin/kelto \"
      \"ExecStart=\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/kelto \" text \"\${text}\")
    file(WRITE \"${CMAKE_BINARY_DIR}/units/\${unit}\" \"\${text}\")
  endforeach()
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}/examples\" TYPE FILE
    FILES \"${CMAKE_BINARY_DIR}/units/kelto-find.service\" \"${CMAKE_BINARY_DIR}/units/kelto-nightly.service\")
")

include(${CMAKE_CURRENT_LIST_DIR}/KeltoPackage.cmake)
