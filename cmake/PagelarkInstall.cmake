# Installs Pagelark as a desktop program (the executable, its desktop entry,
# icons, AppStream metadata, manual page and documentation) and describes
# the Debian package that `cpack -G DEB` makes from the same rules.
include(GNUInstallDirs)

set(PAGELARK_RELEASE_DATE "2026-12-22")
set(PAGELARK_RELEASE_DATE_RFC2822 "Tue, 22 Dec 2026 12:00:00 +0000")
set(PAGELARK_MAINTAINER "Pagelark maintainers <maintainers@pagelark.example>" CACHE STRING
    "The package's maintainer, as the Debian package and its changelog name them")
set(PAGELARK_SCREENSHOT_URL "https://pagelark.example/screenshot.png" CACHE STRING
    "Where the screenshot that the AppStream metadata shows is published")

set(desktop ${CMAKE_SOURCE_DIR}/desktop)
set(generated ${CMAKE_BINARY_DIR}/desktop)
set(appstream_id org.pagelark.Pagelark)
configure_file(${desktop}/${appstream_id}.metainfo.xml.in ${generated}/${appstream_id}.metainfo.xml @ONLY)
configure_file(${desktop}/pagelark.1 ${generated}/pagelark.1 @ONLY)
configure_file(${desktop}/changelog ${generated}/changelog @ONLY)

# Debian keeps manual pages and changelogs compressed, without a time stamp.
find_program(GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${generated}/pagelark.1.gz ${generated}/changelog.gz
    COMMAND ${GZIP} -9nkf ${generated}/pagelark.1 ${generated}/changelog
    DEPENDS ${generated}/pagelark.1 ${generated}/changelog)
add_custom_target(pagelark_documents ALL DEPENDS ${generated}/pagelark.1.gz ${generated}/changelog.gz)

install(TARGETS pagelark RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${desktop}/pagelark.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${desktop}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${generated}/${appstream_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${generated}/pagelark.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${desktop}/copyright ${generated}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pagelark)
install(FILES ${CMAKE_SOURCE_DIR}/docs/screenshot.png DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pagelark/docs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pagelark)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${PAGELARK_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "plain text notes in folders, rendered with light markup")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PAGELARK_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries (Qt 6 Widgets, iniparser) come from the executable's own
# links; the fonts with Hangul are named, as nothing links them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-nanum")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# CPack puts the summary first and indents these lines itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Pagelark keeps notes as plain text files in a folder tree, with no index or
database beside them. A browser shows the folder tree, the notes of the
chosen folder and a rendered preview; the editor edits a note as text and
shows headings, bullets and numbered items rendered.")
include(CPack)
