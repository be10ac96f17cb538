#pragma once

// The whole X screen as the server shows it, taken by a program of its own (ImageMagick's
// import), kept under the build folder's screenshots/ for a person to look at.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QTest>

namespace ScreenCapture {

inline QString folder()
{
    const QString dir = qEnvironmentVariable("TUTORA_BINARY_DIR") + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// Lets the windows settle, then captures the root window into screenshots/<name>.
inline QImage rootWindow(const QString &name)
{
    QTest::qWait(300);
    const QString file = folder() + QLatin1Char('/') + name;
    QFile::remove(file);
    QProcess import;
    import.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
    if (!import.waitForStarted(5000))
        return QImage();
    // The windows keep answering the X server meanwhile.
    for (int waited = 0; import.state() != QProcess::NotRunning && waited < 20000; waited += 20)
        QTest::qWait(20);
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

} // namespace ScreenCapture
