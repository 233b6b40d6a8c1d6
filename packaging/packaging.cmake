# Installing as a desktop application, in the GNU install folders (cmake --install, or
# make install with DESTDIR and PREFIX), and the Debian package (make deb, through CPack):
#   bin/quarvel, bin/infoscroll, bin/jetcat
#   share/quarvel/quarvel.hlp                       the help file
#   share/applications/com.selwend.quarvel.desktop  the launcher
#   share/metainfo/com.selwend.quarvel.metainfo.xml the AppStream description
#   share/icons/hicolor/*/apps/com.selwend.quarvel.{svg,png}
#   share/man/man1/jetcat.1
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

# The Debian package: its library dependencies computed by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarvel)
set(CPACK_PACKAGE_VENDOR "Selwend Software")
set(CPACK_PACKAGE_CONTACT "Selwend Software <support@selwend.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Viewer of Microsoft Access databases")
set(CPACK_PACKAGE_DESCRIPTION "Quarvel opens Microsoft Access databases (.mdb, .accdb) without changing them: it lists their tables, shows their rows, searches, exports them as comma-separated text and prints them. With jetcat, the same engine on the command line, and infoscroll, a scroller of info files.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.selwend.com/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# The faces the programs draw with where Tahoma, Arial and Courier are missing.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wine, fonts-liberation2")
include(CPack)
