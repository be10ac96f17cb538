# Precompiled headers: the Qt headers nearly every source parses, compiled once per set of
# compile flags instead of once per source. Only system headers go in, so a change to our own
# headers never rebuilds a precompiled header. GCC refuses a precompiled header built with other
# flags (-Winvalid-pch, an error under TUTORA_WERROR), so a mismatch cannot go unnoticed.

# The client library: few whole Qt modules (loading a large header costs more than it saves on
# a source that uses little of it), the classes most of its sources include.
set(TUTORA_PCH_HEADERS
    <memory> <functional>
    <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QList> <QtCore/QHash>
    <QtCore/QMap> <QtCore/QVector> <QtCore/QVariant> <QtCore/QDebug> <QtCore/QThread>
    <QtCore/QMutex> <QtCore/QTimer> <QtCore/QDir> <QtCore/QFile> <QtCore/QFileInfo>
    <QtCore/QDateTime> <QtCore/QUrl>
    <QtGui/QImage> <QtGui/QPixmap> <QtGui/QPainter>
    <QtWidgets/QWidget> <QtWidgets/QLabel> <QtWidgets/QPushButton> <QtWidgets/QBoxLayout>)

# Tests: QtTest and what the test sources include most.
set(TUTORA_TEST_PCH_HEADERS
    <memory> <functional>
    <QtCore/QtCore> <QtTest/QtTest> <QtTest/QSignalSpy>
    <QtGui/QImage> <QtGui/QPainter>
    <QtNetwork/QTcpServer> <QtNetwork/QTcpSocket>)
# Tests of the client also use its widgets.
set(TUTORA_WIDGET_TEST_PCH_HEADERS ${TUTORA_TEST_PCH_HEADERS}
    <QtWidgets/QApplication> <QtWidgets/QWidget> <QtWidgets/QLabel> <QtWidgets/QPushButton>
    <QtWidgets/QBoxLayout> <QtWidgets/QMessageBox>)

# tutora_add_test_pch_hosts()
# Two small object libraries that compile the tests' precompiled headers once: testpch_client
# with the flags of a test that links the client library, testpch_plain with those of a test that
# links only Qt and the test support library (QtTest's headers read QT_WIDGETS_LIB and
# QT_GUI_LIB, so the two cannot share one). Tests and the support library take theirs with
# REUSE_FROM.
function(tutora_add_test_pch_hosts)
    set(source ${CMAKE_CURRENT_BINARY_DIR}/testpchhost.cpp)
    if(NOT EXISTS ${source})
        file(WRITE ${source} "// Compiles the tests' precompiled header.\n")
    endif()
    add_library(testpch_client OBJECT ${source})
    target_link_libraries(testpch_client PRIVATE Qt5::Test tutora testsupport)
    target_precompile_headers(testpch_client PRIVATE ${TUTORA_WIDGET_TEST_PCH_HEADERS})
    add_library(testpch_plain OBJECT ${source})
    # The support library's own usage requirements: it takes this header itself.
    target_link_libraries(testpch_plain PRIVATE Qt5::Core Qt5::Network Qt5::Test Qt5::Gui QuaZip::QuaZip)
    target_precompile_headers(testpch_plain PRIVATE ${TUTORA_TEST_PCH_HEADERS})
    set_target_properties(testpch_client testpch_plain PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
endfunction()

# tutora_use_test_pch(<target> <libs...>)
# Gives a test program the precompiled header of its kind, chosen by whether it links the client.
function(tutora_use_test_pch target)
    if("tutora" IN_LIST ARGN)
        target_precompile_headers(${target} REUSE_FROM testpch_client)
    else()
        target_precompile_headers(${target} REUSE_FROM testpch_plain)
    endif()
endfunction()
