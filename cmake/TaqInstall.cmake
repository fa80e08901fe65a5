# Installing on a desktop and the Debian package.
#
#   cmake --install <build> [--prefix DIR]      (default prefix /usr/local)
#   cd <build> && cpack -G DEB                  (installs under /usr)
#
# Layout under the prefix: bin/taq; share/taq/ the program folder (Images, Sound, Smiles,
# Language, Dictionary, Fonts); share/applications/taq.desktop; the icon in the hicolor theme;
# share/doc/taq/ the licences of the pictures and sounds. The program finds share/taq from
# bin/ (see core/uPaths), and the folder beside the executable in the build tree.
include(GNUInstallDirs)

set(TAQ_INSTALL_PROGRAM_DIR ${CMAKE_INSTALL_DATADIR}/taq)
file(RELATIVE_PATH taq_program_dir_from_bin ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${TAQ_INSTALL_PROGRAM_DIR})
set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/core/uPaths.cpp DIRECTORY ${CMAKE_SOURCE_DIR}/src
             APPEND PROPERTY COMPILE_DEFINITIONS TAQ_INSTALLED_PROGRAM_DIR="${taq_program_dir_from_bin}")

install(TARGETS taq RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/ DESTINATION ${TAQ_INSTALL_PROGRAM_DIR}
        PATTERN README.md EXCLUDE PATTERN LICENSES.md EXCLUDE)
# Copied from Debian's packages into the build's program folder (see TaqResources.cmake).
install(DIRECTORY ${TAQ_PROGRAM_DIR}/Dictionary ${TAQ_PROGRAM_DIR}/Fonts
        DESTINATION ${TAQ_INSTALL_PROGRAM_DIR} OPTIONAL)
install(FILES ${CMAKE_SOURCE_DIR}/resources/LICENSES.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/taq)
install(FILES ${CMAKE_SOURCE_DIR}/cmake/taq.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 24 32 48 64 128 256)
    install(FILES ${CMAKE_SOURCE_DIR}/resources/Images/Taq/taq_${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME taq.png)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME taq)
set(CPACK_PACKAGE_VENDOR Taq)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Instant messenger for the VKontakte social network")
set(CPACK_PACKAGE_DESCRIPTION "Taq shows which friends are online in a contact tree with groups, \
chats in tabbed windows, follows friends' status texts, and announces new messages with popups and sounds.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Taq developers <taq@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# The shared libraries the program links (Qt, QtKeychain, hunspell, zlib ...) come from
# dpkg-shlibdeps (the platform plugin that draws on X11 ships with libqt6gui6); the SVG icon
# engine, the sound output and the SQLite driver of the message archive are plugins the program
# loads at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, libqt6multimedia6, libqt6sql6-sqlite")
# Sounds decode through GStreamer (mp3); without these plugins the program stays silent.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-plugins-good, gstreamer1.0-plugins-ugly, hicolor-icon-theme")
include(CPack)
