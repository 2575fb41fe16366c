# Installation into the freedesktop.org locations, and the Debian package built from it.
include(GNUInstallDirs)

set(TESSALINE_APP_ID io.github.tessaline.Tessaline)
set(_pkg_dir ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS tessaline RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${_pkg_dir}/${TESSALINE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size IN ITEMS 16 24 32 48 64 128 256)
  install(FILES ${_pkg_dir}/icons/${size}/${TESSALINE_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${_pkg_dir}/icons/${TESSALINE_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The release entry takes the project's version; the date honours SOURCE_DATE_EPOCH.
string(TIMESTAMP TESSALINE_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file(${_pkg_dir}/${TESSALINE_APP_ID}.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/packaging/${TESSALINE_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/${TESSALINE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tessaline)

set(TESSALINE_MAINTAINER "The Tessaline developers <tessaline@users.noreply.github.com>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessaline)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tessaline developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Type, paste or open an HTML document in the editor pane, press F5, and the browser pane beside it shows the page with its scripts running. Text files are read and written in a chosen code page, and the editor's lines are kept from one run to the next.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://github.com/tessaline/tessaline")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TESSALINE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The buttons' labels are Chinese.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)
