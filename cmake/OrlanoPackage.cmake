# The Debian package, made by CPack from the install rules: `cpack -G DEB` in the build folder
# (tools/dev.sh package) writes orlano_VERSION_ARCH.deb beside the build.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orlano)
set(CPACK_PACKAGE_VENDOR "The Orlano developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# Folders the package makes are 0755 whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # orlano_1.0.0_amd64.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORLANO_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "song editor and batch tools for ZZT game music")
# Below the summary line (above), the long description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Orlano edits music for ZZT games: songs of numbered modules of #PLAY lines,
saved as .ORL files and exported as ZZT-OOP text to paste into an object.
It plays the music as the game plays it, warns of what the game would drop,
writes text the game plays exactly as written, renders WAV files, converts
ZZM music files and puts a song straight into an object of a ZZT world.
Every command also runs without a window.
.
The ticker tool turns a message into a ZZT-OOP text animation.")
# The libraries the programs link come from dpkg-shlibdeps; Qt also loads plugins at run
# time, which no link names: its platform plugins (the X11 one is in libqt6gui6, the others
# in qt6-qpa-plugins) and, under Wayland, qt6-wayland. Sound goes through PulseAudio's
# library, which libqt6multimedia6 (a linked library) brings with its media plugins.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")

include(CPack)
