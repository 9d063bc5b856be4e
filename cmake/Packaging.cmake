# The Debian package: `cmake --build <dir> --target package` writes
# wharfline_<version>-1_<arch>.deb into the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wharfline)
set(CPACK_PACKAGE_VERSION ${WHARFLINE_VERSION_NAME})
set(CPACK_PACKAGE_VENDOR "The Wharfline developers")
set(CPACK_PACKAGE_CONTACT "The Wharfline developers <developers@wharfline.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Move files between devices on the local network")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Wharfline moves files between the devices of one local network, with no cloud in between.\n\
Every device runs a small node that publishes the folders you chose; peers connect by a short\n\
connection code or an address, browse each other's folders, download and upload files and share\n\
one clipboard text. Runs without a window where there is no display.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.wharfline.invalid/")
# Shared libraries come from dpkg-shlibdeps (Qt's platform and SVG plugins
# sit in the packages of the libraries it finds). What is loaded only as a
# plugin has to be named: the image formats for thumbnails beyond PNG and
# JPEG, and the SQLite driver of the kept transfer list; Chinese glyphs and
# the native Wayland plugin are welcome, not needed.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-image-formats-plugins, libqt6sql6-sqlite, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk, qt6-wayland")
include(CPack)
