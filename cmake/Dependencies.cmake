# Every library the client, the updater and the tests use.
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Network Sql Xml Multimedia
             WebKit WebKitWidgets Test PrintSupport LinguistTools)
# PrintSupport must be found before QCustomPlot (its target links it without finding it).
find_package(QCustomPlot REQUIRED)
find_package(QuaZip-Qt5 1.0 REQUIRED)
find_package(tinyxml2 REQUIRED)
find_package(SDL2 REQUIRED)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libavdevice
                  libavfilter libswscale libswresample)
pkg_check_modules(LIBVLC REQUIRED IMPORTED_TARGET libvlc)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
pkg_check_modules(SPEEXDSP REQUIRED IMPORTED_TARGET speexdsp)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(LIBPULSE REQUIRED IMPORTED_TARGET libpulse)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)

set(TUTORA_QT_LIBS Qt5::Core Qt5::Gui Qt5::Widgets Qt5::Network Qt5::Sql Qt5::Xml
    Qt5::Multimedia Qt5::WebKit Qt5::WebKitWidgets Qt5::PrintSupport)
set(TUTORA_OTHER_LIBS QCustomPlot::QCustomPlot QuaZip::QuaZip tinyxml2::tinyxml2 SDL2::SDL2
    PkgConfig::FFMPEG PkgConfig::LIBVLC PkgConfig::QRENCODE PkgConfig::SPEEXDSP
    PkgConfig::SODIUM PkgConfig::LIBPULSE PkgConfig::ALSA Threads::Threads ${CMAKE_DL_LIBS})
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
# The whiteboard loads its font aliases into fontconfig at start.
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
list(APPEND TUTORA_OTHER_LIBS PkgConfig::FONTCONFIG)
