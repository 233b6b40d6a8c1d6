# Installing as a desktop application, in the GNU install folders (cmake --install, or
# make install with DESTDIR and PREFIX), and the Debian package (make deb, through CPack):
#   bin/quarvel, bin/infoscroll, bin/jetcat
#   share/quarvel/quarvel.hlp                       the help file
#   share/applications/com.selwend.quarvel.desktop  the launcher
#   share/metainfo/com.selwend.quarvel.metainfo.xml the AppStream description
#   share/mime/packages/com.selwend.quarvel.xml     .accdb files as Access databases
#   share/icons/hicolor/*/apps/com.selwend.quarvel.{svg,png}
#   share/man/man1/{quarvel,infoscroll,jetcat}.1.gz the man pages
#   share/doc/quarvel/{copyright,changelog.gz}      the licence, and the changes from NEWS
#   share/infoscroll/brisel.nfo                     the sample info file
set(QUARVEL_APP_ID com.selwend.quarvel)

# The icon for the desktop's theme, written from the drawing the window uses.
add_executable(mkicon ${CMAKE_CURRENT_LIST_DIR}/mkicon.cpp)
target_link_libraries(mkicon PRIVATE controls)
set(QUARVEL_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(_icon_files ${QUARVEL_ICON_DIR}/scalable/apps/${QUARVEL_APP_ID}.svg)
foreach(_size 16 22 24 32 48 64 128 256)
  list(APPEND _icon_files ${QUARVEL_ICON_DIR}/${_size}x${_size}/apps/${QUARVEL_APP_ID}.png)
endforeach()
add_custom_command(
  OUTPUT ${_icon_files}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:mkicon> ${QUARVEL_ICON_DIR} ${QUARVEL_APP_ID}
  DEPENDS mkicon
  COMMENT "Drawing the icon for the desktop's icon theme")
add_custom_target(quarvel_icons ALL DEPENDS ${_icon_files})

install(DIRECTORY ${QUARVEL_ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${QUARVEL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${QUARVEL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${QUARVEL_APP_ID}.mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME ${QUARVEL_APP_ID}.xml)

# The man pages and the changelog go in compressed, as the distributions ship them (gzip -9n:
# the same bytes from every build).
find_program(QUARVEL_GZIP gzip REQUIRED)
set(_doc_dir ${CMAKE_BINARY_DIR}/doc)
set(_doc_files)
foreach(_source ${CMAKE_CURRENT_LIST_DIR}/quarvel.1 ${CMAKE_CURRENT_LIST_DIR}/infoscroll.1
                ${CMAKE_SOURCE_DIR}/tools/jetcat/jetcat.1)
  get_filename_component(_page ${_source} NAME_WE)
  add_custom_command(
    OUTPUT ${_doc_dir}/${_page}.1.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${_source} ${_doc_dir}/${_page}.1
    COMMAND ${QUARVEL_GZIP} -9nf ${_doc_dir}/${_page}.1
    DEPENDS ${_source}
    COMMENT "Compressing the man page ${_page}.1"
    VERBATIM)
  list(APPEND _doc_files ${_doc_dir}/${_page}.1.gz)
  install(FILES ${_doc_dir}/${_page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
# The Debian changelog, written from NEWS.
set(CPACK_PACKAGE_CONTACT "Selwend Software <support@selwend.com>")
add_custom_command(
  OUTPUT ${_doc_dir}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -DNEWS=${CMAKE_SOURCE_DIR}/NEWS -DOUT=${_doc_dir}/changelog -DPACKAGE=${PROJECT_NAME}
          "-DMAINTAINER=${CPACK_PACKAGE_CONTACT}" -P ${CMAKE_CURRENT_LIST_DIR}/changelog.cmake
  COMMAND ${QUARVEL_GZIP} -9nf ${_doc_dir}/changelog
  DEPENDS ${CMAKE_SOURCE_DIR}/NEWS ${CMAKE_CURRENT_LIST_DIR}/changelog.cmake
  COMMENT "Writing the changelog from NEWS"
  VERBATIM)
list(APPEND _doc_files ${_doc_dir}/changelog.gz)
add_custom_target(quarvel_docs ALL DEPENDS ${_doc_files})
install(FILES ${_doc_dir}/changelog.gz ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: its library dependencies computed by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarvel)
set(CPACK_PACKAGE_VENDOR "Selwend Software")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Viewer of Microsoft Access databases")
# The extended description: lines of at most 80 characters (the control file keeps the breaks).
set(CPACK_PACKAGE_DESCRIPTION
    "Quarvel opens Microsoft Access databases (.mdb, .accdb) without changing them:
it lists their tables, shows their rows, searches, exports them as
comma-separated text or into an SQLite database, and prints them. With jetcat,
the same engine on the command line (text, CSV, JSON, SQLite and SQL schemas),
and infoscroll, a scroller of info files.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.selwend.com/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Then the sections a shipped program has no use for, as the distributions strip them.
set(CPACK_QUARVEL_OBJCOPY ${CMAKE_OBJCOPY})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/stripsections.cmake)
# The faces the programs draw with where Tahoma, Arial and Courier are missing.
# And the window system's plugins, without which no window opens (Qt's own package only
# recommends them).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wine, fonts-liberation2")
include(CPack)
