# Installs the program as a desktop application (the binary, its desktop entry, hicolor icons and
# AppStream metadata in the XDG places under the prefix) and packs the same tree into a .deb.
include(GNUInstallDirs)

set(TAVRIN_DESKTOP_DIR "${CMAKE_SOURCE_DIR}/host/desktop")
set(TAVRIN_ICON_DIR "${CMAKE_SOURCE_DIR}/host/icons")

# The command line program sits beside the window's, where `tavrin-desktop --upload` looks for it.
install(TARGETS tavrin-desktop tavrin-desktop-upload RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

foreach(icon IN ITEMS "32x32:32x32.png" "128x128:128x128.png" "256x256:128x128@2x.png")
  string(REPLACE ":" ";" icon "${icon}")
  list(GET icon 0 size)
  list(GET icon 1 file)
  install(FILES "${TAVRIN_ICON_DIR}/${file}"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps"
          RENAME "${TAVRIN_IDENTIFIER}.png")
endforeach()

configure_file("${TAVRIN_DESKTOP_DIR}/app.metainfo.xml.in"
               "${CMAKE_BINARY_DIR}/desktop/${TAVRIN_IDENTIFIER}.metainfo.xml" @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/desktop/${TAVRIN_IDENTIFIER}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

# The desktop entry starts the binary by its full path, so a per-user install under the home
# folder works without that folder's bin on PATH. The prefix is known only when installing
# (`cmake --install --prefix` may change it), so the entry is written then; everything else in it
# is filled in now.
set(TAVRIN_INSTALLED_BINARY "@TAVRIN_INSTALLED_BINARY@")
configure_file("${TAVRIN_DESKTOP_DIR}/app.desktop.in"
               "${CMAKE_BINARY_DIR}/desktop/${TAVRIN_IDENTIFIER}.desktop.in" @ONLY)
unset(TAVRIN_INSTALLED_BINARY)
install(CODE "
  set(TAVRIN_INSTALLED_BINARY \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tavrin-desktop\")
  configure_file(\"${CMAKE_BINARY_DIR}/desktop/${TAVRIN_IDENTIFIER}.desktop.in\"
                 \"${CMAKE_BINARY_DIR}/desktop/installed/${TAVRIN_IDENTIFIER}.desktop\" @ONLY)
")
install(FILES "${CMAKE_BINARY_DIR}/desktop/installed/${TAVRIN_IDENTIFIER}.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${TAVRIN_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "${TAVRIN_PACKAGE_AUTHORS}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${TAVRIN_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAVRIN_PACKAGE_AUTHORS}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TAVRIN_SERVICE_URL}")
# The libraries come from dpkg-shlibdeps; the emoji font draws the page's navigation and menu
# icons, which no library asks for.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-color-emoji")
# A Secret Service keeps the session token out of the web view's storage; without one the app
# still works and keeps it there.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnome-keyring")
include(CPack)
