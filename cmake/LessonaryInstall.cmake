# What `cmake --install` puts in place and the Debian package (`cpack -G DEB`)
# carries: the programs a user runs, the shared libraries (private ones, in
# lib/<multiarch triplet>/lessonary, found through each file's run path
# relative to itself, so any prefix works), the desktop glue bundle, and the
# systemd user units that start the daemon when the app or the tool connects.
# Test aids (the walk-through over the stand-in app, the exit-order check,
# the test-only library, benchmarks) stay out.
include(GNUInstallDirs)

# Private libraries depend on the architecture, so Debian keeps them below
# the multiarch folder (lib/x86_64-linux-gnu/lessonary). Being private, they
# need no ldconfig run on install or removal: nothing below that folder is
# one ldconfig searches, and CPack adds its ldconfig scripts only for
# libraries in lib/ or /usr/lib/ and their direct subfolders.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(LESSONARY_PRIVATE_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/lessonary)
else()
  set(LESSONARY_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/lessonary)
endif()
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

# The package's own documents: the copyright file and the changelog (a
# native package's, compressed as Debian keeps it).
set(_debian ${CMAKE_SOURCE_DIR}/cmake/debian)
# Who answers for the package; whoever builds one to hand out sets it.
set(LESSONARY_PACKAGE_MAINTAINER "Lessonary developers <lessonary@example.org>"
    CACHE STRING "The Debian package's maintainer, as \"Name <address>\"")
configure_file(${_debian}/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
find_program(LESSONARY_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
                   COMMAND ${LESSONARY_GZIP} -9nc ${CMAKE_BINARY_DIR}/debian/changelog > ${CMAKE_BINARY_DIR}/debian/changelog.gz
                   DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog VERBATIM)
# The manual pages, made from each program's own --help and --version.
find_program(LESSONARY_HELP2MAN help2man)
set(_package_documents ${CMAKE_BINARY_DIR}/debian/changelog.gz)
if(LESSONARY_HELP2MAN)
  set(_manual_summary_mentorixd-varnix "the Lessonary teacher daemon")
  set(_manual_summary_mentorixd-probe "asks the Lessonary teacher daemon for its state")
  set(_manual_summary_lessonary "the Lessonary teacher's diagnostic tool")
  set(_manual_summary_lessonary-students "simulated Lessonary student devices")
  set(_manual_summary_lessonary-relay "the Lessonary relay broker")
  set(_manual_pages "")
  foreach(_program IN LISTS _lessonary_programs)
    set(_page ${CMAKE_BINARY_DIR}/man/${_program}.1.gz)
    set(_summary "${_manual_summary_${_program}}")
    add_custom_command(OUTPUT ${_page}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                       COMMAND ${LESSONARY_HELP2MAN} --no-info --no-discard-stderr --section 1 --name ${_summary}
                               --output ${CMAKE_BINARY_DIR}/man/${_program}.1 $<TARGET_FILE:${_program}>
                       COMMAND ${LESSONARY_GZIP} -9nf ${CMAKE_BINARY_DIR}/man/${_program}.1
                       DEPENDS ${_program} VERBATIM)
    list(APPEND _manual_pages ${_page})
  endforeach()
  install(FILES ${_manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  list(APPEND _package_documents ${_manual_pages})
else()
  message(WARNING "help2man is missing (scripts/setup installs it): the manual pages are not made")
endif()
add_custom_target(lessonary_package_documents ALL DEPENDS ${_package_documents})
install(FILES ${_debian}/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/lessonary)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lessonary)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Classroom device management, teacher side: daemon, libraries and tools")
# The extended description in lines of at most 80 columns, as dpkg shows
# them (CPack gives each line the leading space a control file needs).
set(CPACK_PACKAGE_DESCRIPTION
    "The teacher side of Lessonary, a classroom device-management system: the
daemon mentorixd-varnix, which keeps the classes, runs a class with the
students' devices and gathers their event logs; the libraries the teacher app
is built on; the desktop glue bundle; the diagnostic tool lessonary; simulated
student devices (lessonary-students); the relay broker lessonary-relay; and the
user units that start the daemon when the app or the tool first connects.")
set(CPACK_PACKAGE_CONTACT "${LESSONARY_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LESSONARY_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Programs and libraries without their symbols, as Debian ships them.
set(CPACK_STRIP_FILES ON)
# No maintainer scripts: the user units are enabled by each user, and the
# private libraries need no ldconfig (above).
# lessonary_<version>_<architecture>.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The libraries the files link, found by dpkg-shlibdeps; the libraries the
# programs load at their first use instead are named here: libcurl (the
# first web request), Avahi's client (the first discovery), OpenSSL, SQLite,
# libpng, libjpeg, libmagic, libuuid and libplist (their first call,
# platform/foundation/PFLoadedFunctions.h).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libcurl4, libavahi-client3, libssl3, libsqlite3-0, libpng16-16, libjpeg62-turbo, libmagic1, libuuid1, libplist3")
# Real devices find a class through Avahi; the user units need systemd.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "avahi-daemon, systemd")
include(CPack)
