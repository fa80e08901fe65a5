# Installing on a desktop and the Debian package.
#
#   cmake --install <build> [--prefix DIR]      (default prefix /usr/local)
#   cd <build> && cpack -G DEB                  (installs under /usr)
#
# Layout under the prefix: bin/taq; share/taq/ the program folder (Images, Sound, Smiles,
# Language, Dictionary, Fonts); share/applications/taq.desktop; the icon in the hicolor theme
# (PNGs and SVG); share/metainfo/taq.metainfo.xml; share/man/man1/taq.1.gz; share/doc/taq/ the
# copyright file (licences of everything shipped) and the changelog. The program finds
# share/taq from bin/ (see core/uPaths), and the folder beside the executable in the build tree.
include(GNUInstallDirs)

set(TAQ_PACKAGE_MAINTAINER "Taq developers <developers@taqmessenger.org>" CACHE STRING
    "Maintainer of the Debian package and author of its changelog entries")
set(TAQ_HOMEPAGE "https://taqmessenger.org" CACHE STRING
    "The project's web site: the package's homepage; the metainfo's screenshots lie under screenshots/")

set(TAQ_INSTALL_PROGRAM_DIR ${CMAKE_INSTALL_DATADIR}/taq)
file(RELATIVE_PATH taq_program_dir_from_bin ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${TAQ_INSTALL_PROGRAM_DIR})
set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/core/uPaths.cpp DIRECTORY ${CMAKE_SOURCE_DIR}/src
             APPEND PROPERTY COMPILE_DEFINITIONS TAQ_INSTALLED_PROGRAM_DIR="${taq_program_dir_from_bin}")

# The files of packaging/ that name the version, maintainer or web site, and the gzipped
# changelog and manual page, in <build>/package/.
set(taq_package_dir ${CMAKE_BINARY_DIR}/package)
configure_file(${CMAKE_SOURCE_DIR}/packaging/taq.metainfo.xml ${taq_package_dir}/taq.metainfo.xml @ONLY)
find_program(TAQ_GZIP gzip REQUIRED)
set(taq_gzipped)
foreach(file changelog taq.1)
    configure_file(${CMAKE_SOURCE_DIR}/packaging/${file} ${taq_package_dir}/${file} @ONLY)
    # -n: no name or time stamp in the header, so the same text gives the same file.
    add_custom_command(OUTPUT ${taq_package_dir}/${file}.gz
        COMMAND ${TAQ_GZIP} -9nc ${taq_package_dir}/${file} > ${taq_package_dir}/${file}.gz
        DEPENDS ${taq_package_dir}/${file} VERBATIM)
    list(APPEND taq_gzipped ${taq_package_dir}/${file}.gz)
endforeach()
add_custom_target(taq_package_files ALL DEPENDS ${taq_gzipped})

install(TARGETS taq RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/ DESTINATION ${TAQ_INSTALL_PROGRAM_DIR}
        PATTERN README.md EXCLUDE)
# Copied from Debian's packages into the build's program folder (see TaqResources.cmake).
install(DIRECTORY ${TAQ_PROGRAM_DIR}/Dictionary DESTINATION ${TAQ_INSTALL_PROGRAM_DIR} OPTIONAL)
# Tahoma: a plain install copies fonts-wine's file; the package instead links to it and depends
# on fonts-wine, so the font is on the disk once. The package installs the link's component in
# place of the copy's (CPACK_INSTALL_CMAKE_PROJECTS below).
install(FILES ${TAQ_PROGRAM_DIR}/Fonts/tahoma.ttf DESTINATION ${TAQ_INSTALL_PROGRAM_DIR}/Fonts
        COMPONENT font_copy OPTIONAL)
set(taq_font_link ${taq_package_dir}/Fonts/tahoma.ttf)
file(RELATIVE_PATH taq_font_target /usr/${TAQ_INSTALL_PROGRAM_DIR}/Fonts /usr/share/wine/fonts/tahoma.ttf)
file(MAKE_DIRECTORY ${taq_package_dir}/Fonts)
file(CREATE_LINK ${taq_font_target} ${taq_font_link} SYMBOLIC)
install(FILES ${taq_font_link} DESTINATION ${TAQ_INSTALL_PROGRAM_DIR}/Fonts COMPONENT font_link EXCLUDE_FROM_ALL)

install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${taq_package_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/taq)
install(FILES ${taq_package_dir}/taq.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/taq.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${taq_package_dir}/taq.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 24 32 48 64 128 256)
    install(FILES ${CMAKE_SOURCE_DIR}/resources/Images/Taq/taq_${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME taq.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/resources/Images/Taq/taq.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME taq)
set(CPACK_PACKAGE_VENDOR Taq)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "instant messenger for the VKontakte social network")
# Lines of at most 80 characters; CPack indents them for the control file.
set(CPACK_PACKAGE_DESCRIPTION "Taq shows which of your VKontakte friends are online in a contact tree with
groups, chats with them in tabbed windows, follows their status texts and sets
your own, and reads whole conversation histories, kept in a local archive that
can be searched. New messages and friends coming online are announced with
sliding popups and sounds, and the program lives in the tray.
All texts the program shows are Russian.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TAQ_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TAQ_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# Everything the plain install has but the font copy, and the link to fonts-wine's font.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};Taq;Unspecified;/" "${CMAKE_BINARY_DIR};Taq;font_link;/")
# Depends: the packages of the libraries the program links, and what it loads at run time (the
# SVG icon engine, the SQLite driver of the message archive, the Tahoma font), computed once
# when cpack runs (cmake/TaqPackageDepends.cmake). The platform plugin that draws on X11 ships
# with libqt6gui6, the sound output's GStreamer plugin with libqt6multimedia6.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/TaqPackageDepends.cmake)
set(CPACK_TAQ_EXECUTABLE ${TAQ_PROGRAM_DIR}/taq)
set(CPACK_TAQ_RUNTIME_DEPENDS libqt6svg6 libqt6sql6-sqlite fonts-wine)
set(CPACK_TAQ_WORK_DIR ${taq_package_dir}/shlibdeps)
# Sounds decode through GStreamer (mp3); without these plugins the program stays silent. The
# colour emoji font draws the emoji of messages and status texts.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, fonts-noto-color-emoji, hicolor-icon-theme")
include(CPack)
