# What `cmake --install` puts in place and the Debian package (`cpack -G DEB`)
# carries: the programs a user runs, the shared libraries (private ones, in
# <libdir>/lessonary, found through each file's run path relative to itself,
# so any prefix works), the desktop glue bundle, and the systemd user units
# that start the daemon when the app or the tool connects. Test aids (the
# walk-through over the stand-in app, the exit-order check, the test-only
# library, benchmarks) stay out.
include(GNUInstallDirs)

set(LESSONARY_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/lessonary)
# Where systemd looks for user units below the prefix (/usr and /usr/local:
# lib/systemd/user; a prefix of ~/.local: share/systemd/user).
set(LESSONARY_SYSTEMD_USER_UNIT_DIR lib/systemd/user CACHE STRING "User unit folder, relative to the prefix")

set(_lessonary_programs mentorixd-varnix mentorixd-probe lessonary lessonary-students lessonary-relay)
# MentorixKitCairo (loaded on the first drawing) sits beside MentorixKit.
set(_lessonary_libraries MentorixKit MentorixKitCairo LessonaryViewModelKit LessonaryDeskframeGlue
                         LessonaryDeskframeGlueBundle)

file(RELATIVE_PATH _bin_to_private /${CMAKE_INSTALL_BINDIR} /${LESSONARY_PRIVATE_LIBDIR})
set_target_properties(${_lessonary_programs} PROPERTIES INSTALL_RPATH "$ORIGIN/${_bin_to_private}")
set_target_properties(${_lessonary_libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS ${_lessonary_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ${_lessonary_libraries} LIBRARY DESTINATION ${LESSONARY_PRIVATE_LIBDIR})
# MentorixKit's bundle: its pictures in the Resources folder beside it.
install(FILES ${MXK_RESOURCE_FILES} DESTINATION ${LESSONARY_PRIVATE_LIBDIR}/Resources)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/lessonary)

# The service names the daemon by its installed path, which is known only
# when installing (`cmake --install --prefix`, or CPack's /usr).
set(_units ${CMAKE_SOURCE_DIR}/extension_host/systemd)
install(FILES ${_units}/mentorixd-varnix.socket DESTINATION ${LESSONARY_SYSTEMD_USER_UNIT_DIR})
install(CODE "
  set(LESSONARY_INSTALLED_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  configure_file(\"${_units}/mentorixd-varnix.service.in\"
                 \"${CMAKE_BINARY_DIR}/installed-units/mentorixd-varnix.service\" @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${LESSONARY_SYSTEMD_USER_UNIT_DIR}\" TYPE FILE
       FILES \"${CMAKE_BINARY_DIR}/installed-units/mentorixd-varnix.service\")
")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lessonary)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Classroom device management, teacher side: daemon, libraries and tools")
set(CPACK_PACKAGE_CONTACT "Lessonary developers <lessonary@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# lessonary_<version>_<architecture>.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The libraries the files link, found by dpkg-shlibdeps; libcurl is loaded
# at the first web request and Avahi's client at the first discovery
# instead, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4, libavahi-client3")
# Real devices find a class through Avahi; the user units need systemd.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "avahi-daemon, systemd")
include(CPack)
