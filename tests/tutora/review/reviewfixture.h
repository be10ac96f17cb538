#pragma once

// Shared by the lesson-review tests: the web API of lesson review on the loopback HTTP peer
// (three tabs of courses, series of lessons, video lists, exports), the client's web-API
// client pointed at it, and a look-up for modal boxes.
#include "../storage/networkfixture.h"
#include "httppeer.h"
#include "testenv.h"

#include "utils/globalvalues.h"
#include "utils/httpclientmanager.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QMutex>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>

#include <memory>

namespace ReviewFixture {

// Courses per lesson type: "all" has three pages (20, 20, 5), "4" one short page, "8" two.
inline int courseCount(const QString &lessonType)
{
    if (lessonType == QLatin1String("all"))
        return 45;
    if (lessonType == QLatin1String("4"))
        return 3;
    return 21;
}

inline QString courseTitle(const QString &lessonType, int n)
{
    return QStringLiteral("%1-课程%2").arg(lessonType).arg(n);
}

// Lessons per series id: "25" has 25, anything else 7.
inline int lessonCount(const QString &seriesId)
{
    return seriesId == QLatin1String("25") ? 25 : 7;
}

inline QString lessonTitle(const QString &seriesId, int n)
{
    return QStringLiteral("系列%1-第%2课").arg(seriesId).arg(n);
}

inline QByteArray envelope(const QJsonArray &body)
{
    return QJsonDocument(QJsonObject{{"requestStatus", "success"}, {"requestBody", body}})
        .toJson(QJsonDocument::Compact);
}

inline QByteArray coursePage(const QString &lessonType, int page)
{
    QJsonArray body;
    const int total = courseCount(lessonType);
    for (int n = (page - 1) * 20 + 1; n <= qMin(total, page * 20); ++n) {
        const int seriesId = n == 1 ? 25 : 1000 + n;
        body.append(QJsonObject{{"id", seriesId}, {"title", courseTitle(lessonType, n)},
                                {"planBeginTime", "2019-03-01 08:00:00"}, {"planEndTime", "2019-06-30 08:00:00"},
                                {"teacherName", "王老师"}, {"status", 1}, {"isParent", 1}, {"isCanLook", 1},
                                {"lessonType", lessonType == QLatin1String("all") ? 4 : lessonType.toInt()}});
    }
    return envelope(body);
}

inline QByteArray lessonPage(const QString &seriesId, int page)
{
    QJsonArray body;
    const int total = lessonCount(seriesId);
    for (int n = (page - 1) * 20 + 1; n <= qMin(total, page * 20); ++n)
        body.append(QJsonObject{{"id", 100 + n}, {"title", lessonTitle(seriesId, n)}, {"actualTime", "45"},
                                {"beginTime", "2019-03-01 08:00"}, {"videoId", QStringLiteral("v%1").arg(n)},
                                {"isCanLook", 1}, {"lessonType", 4}, {"parentId", seriesId.toInt()},
                                {"status", 3}, {"isParent", 0}});
    return envelope(body);
}

// The review web API on an HTTP peer; a reply of a path can be held back for a while.
struct ReviewServer
{
    HttpPeer peer;
    std::shared_ptr<QHash<QString, int>> delays = std::make_shared<QHash<QString, int>>();
    std::shared_ptr<QMutex> lock = std::make_shared<QMutex>();

    ReviewServer()
    {
        auto delayOf = [d = delays, l = lock](const QString &key) {
            QMutexLocker locker(l.get());
            return d->value(key);
        };
        peer.setHandler("/mobile/courseReview", [delayOf](const HttpPeer::Request &r) {
            const QString type = r.form.value("lessonType");
            const int page = r.form.value("pageIndex").toInt();
            return HttpPeer::Reply::json(coursePage(type, page))
                .withDelay(delayOf(QStringLiteral("course:%1:%2").arg(type).arg(page)));
        });
        peer.setHandler("/mobile/lessonList", [delayOf](const HttpPeer::Request &r) {
            const QString id = r.form.value("id");
            const int page = r.form.value("pageIndex").toInt();
            return HttpPeer::Reply::json(lessonPage(id, page))
                .withDelay(delayOf(QStringLiteral("lesson:%1:%2").arg(id).arg(page)));
        });
    }

    // Holds the reply to that key ("course:all:2", "lesson:25:1") back for ms.
    void setDelay(const QString &key, int ms)
    {
        QMutexLocker locker(lock.get());
        delays->insert(key, ms);
    }

    QStringList formValues(const QString &path, const QString &field) const
    {
        QStringList values;
        for (const HttpPeer::Request &r : peer.requests(path))
            values << r.form.value(field);
        return values;
    }
};

// The web-API client of the process, on the "Network Engine" thread, talking to the peer.
struct Client
{
    QThread *engine = nullptr;
    std::unique_ptr<HttpClientManager> manager;

    void start(const HttpPeer &peer)
    {
        engine = NetworkFixture::startNetworkEngine();
        manager = std::make_unique<HttpClientManager>();
        manager->setDnsUrl(peer.hostPort());
        g_httpClientManager = manager.get();
        g_userId = QStringLiteral("u1");
        g_loginSignId = QStringLiteral("sign1");
    }

    ~Client()
    {
        g_httpClientManager = nullptr;
        manager.reset();
        if (engine)
            NetworkFixture::stopNetworkEngine(engine);
    }
};

// Answers the modal windows that come up while a test waits (their own event loop holds the
// test's code): each visible window of type W is handed to answer once, from a timer. A window
// still there 15 s after its answer is handed to it again: an answer lost on a loaded machine
// would otherwise hold the test in the window's loop for good.
template <typename W>
struct ModalAnswerer
{
    static constexpr qint64 answerAgainMs = 15000;
    QTimer timer;
    QList<QPointer<W>> seen;
    QHash<W *, qint64> answeredAt;
    QElapsedTimer clock;

    explicit ModalAnswerer(std::function<void(W *)> answer)
    {
        clock.start();
        QObject::connect(&timer, &QTimer::timeout, [this, answer] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *window = qobject_cast<W *>(w);
                if (!window || !window->isVisible())
                    continue;
                if (seen.contains(window)) {
                    if (!answeredAt.contains(window) || clock.elapsed() - answeredAt.value(window) < answerAgainMs)
                        continue;
                    qWarning() << "the window is still open" << answerAgainMs << "ms after its answer; answering again";
                } else {
                    seen.append(window);
                }
                answeredAt.remove(window);
                answer(window);
                answeredAt.insert(window, clock.elapsed());
            }
        });
        timer.start(50);
    }
};

// The visible modal message box, or null.
inline QMessageBox *activeBox()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w))
            if (box->isVisible())
                return box;
    return nullptr;
}

} // namespace ReviewFixture
