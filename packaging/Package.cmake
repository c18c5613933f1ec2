# The Debian package: the whole installation under /usr, made by `cpack` in the build tree
# (scripts/package makes it from a release build).

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vistaro)
set(CPACK_PACKAGE_VERSION ${VISTARO_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR Vistaro)
set(CPACK_PACKAGE_CONTACT ${VISTARO_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "watch and control this computer's webcam over the local network")
set(CPACK_PACKAGE_DESCRIPTION [=[A phone, a tablet or another computer watches and controls this
computer's webcam over the local network: no account, no server outside
the network. Installations find each other by UDP multicast, mDNS and
address scans, pair once with self-signed certificates and the host user's
approval, then a controller opens a webcam session with a WebRTC live
preview. Photos and videos are captured on the host, carried to the
controller over the HTTPS API, checked and kept as records.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://vistaro.app)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The shared libraries the program and its library link name their packages; the library of the
# program itself comes with it (the program's run path leads to it).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the program loads by name at run time, which no link names: the QML modules of its screens, the
# font its screens draw their icons with, GStreamer's libraries and the keyring's client (each loaded
# with the first call into it), and the GStreamer elements of its cameras, preview, photos and videos
# (base, good: camera, encoders and muxer; bad: webrtcbin; nice: ICE). The tray icon reaches into
# the toolkit's platform layer, whose interface holds for one Qt version only.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-base-abi (= ${Qt6Gui_VERSION}), qml6-module-qtqml, qml6-module-qtqml-workerscript, qml6-module-qtquick, qml6-module-qtquick-controls, \
qml6-module-qtquick-dialogs, qml6-module-qtquick-layouts, qml6-module-qtquick-templates, \
qml6-module-qtquick-window, qml6-module-qtmultimedia, fonts-material-design-icons-iconfont, \
libgstreamer1.0-0 (>= 1.22), libgstreamer-plugins-base1.0-0 (>= 1.22), libgstreamer-plugins-bad1.0-0 (>= 1.22), \
libsecret-1-0 (>= 0.7), \
gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-nice")
# What the program runs without, doing less: the mDNS daemon of its discovery, fonts with the glyphs of
# all its languages (Arabic, Greek and Cyrillic in DejaVu; Japanese, Korean and Chinese in Noto CJK),
# the H.264 decoder of the media probe and of a received preview, and the H.264 encoder of the preview
# and of videos (the VP8 preview and photos need neither).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "avahi-daemon, fonts-dejavu-core, fonts-noto-cjk, gstreamer1.0-libav, gstreamer1.0-plugins-ugly")
# The text overlays of the synthetic cameras (--synthetic-camera).
set(CPACK_DEBIAN_PACKAGE_SUGGESTS gstreamer1.0-x)

include(CPack)
