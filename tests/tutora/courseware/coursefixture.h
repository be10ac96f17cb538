#pragma once

// A logged-in class-server link on loopback, a private working folder for the course-file
// cache, generated picture course files, and the routing of the peer's courseware messages to
// a course view's entry signals (the course area will bring that routing).
#include "../classlink/managerfixture.h"

#include "message/tsprotocolanalysis.h"
#include "utils/globalvalues.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

namespace CourseFixture {

// Writes a picture of the given size and colour with the given format to folder/name.
inline bool writePicture(const QString &folder, const QString &name, const QSize &size,
                         const QColor &colour, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return QDir().mkpath(folder) && image.save(folder + "/" + name, format);
}

// The PPt packets of the type-11 lines the peer received from the client, in order.
inline QStringList sentPackets(const ClassServerPeer &peer)
{
    QStringList out;
    for (const ClassServerPeer::Received &line : peer.receivedOfType(11))
        if (line.fields.size() >= 5 && line.fields.at(3).startsWith("0$"))
            out << line.fields.at(3);
    return out;
}

inline PPtMessage decode(const QString &packet)
{
    PPtMessage message;
    TSProtocolAnalysis::readPPtMessage(packet, message);
    return message;
}

// A course view at a size where the pages fit with room around them, on screen.
inline bool showView(QWidget &view)
{
    view.resize(900, 700);
    view.show();
    return QTest::qWaitForWindowExposed(&view);
}

// Everything a course test needs: the link, the peer, a private working folder.
struct Lesson
{
    ManagerFixture::Session session;
    QTemporaryDir work;
    QString previousDir;

    bool start(bool lecturer)
    {
        ManagerFixture::resetGlobals();
        g_classId = QStringLiteral("C100");
        g_boardShown = true;
        if (!work.isValid() || !session.start())
            return false;
        g_userType = lecturer ? 0 : 1;
        g_isLect = lecturer;
        g_socketClientManager = &session.manager;
        previousDir = QDir::currentPath();
        return QDir::setCurrent(work.path());
    }
    ~Lesson()
    {
        g_socketClientManager = nullptr;
        g_isLect = false;
        g_boardShown = false;
        if (!previousDir.isEmpty())
            QDir::setCurrent(previousDir);
    }
    QString folderOf(const QString &fileIdAll) const
    {
        return work.path() + "/fileRecv/" + g_userId + "/" + fileIdAll;
    }
    // Waits until the peer has count type-11 lines carrying PPt packets.
    bool waitForPackets(int count, int timeoutMs = 3000)
    {
        QElapsedTimer clock;
        clock.start();
        while (sentPackets(session.peer).size() < count && clock.elapsed() < timeoutMs)
            QTest::qWait(10);
        return sentPackets(session.peer).size() >= count;
    }
};

} // namespace CourseFixture
