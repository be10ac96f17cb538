/*
 * Records the recordings of the demo's lessons and serves them back as a lesson review. A lesson
 * start on the class server's message 8 files a Held under its push stream id. The client then
 * uploads the recording range by range over HTTP into the folder and checks its digest with
 * message 27. It then registers the finished file with a five-field message 8, which stamps the
 * recording on the Held. Every web review answer reads only Helds that have a recording and a
 * known row. All handlers share one ReviewState through a shared_ptr, and a registration is
 * refused unless that stream's start came first.
 */
#include "demoreview.h"

#include "classserverpeer.h"
#include "democlassroom.h"
#include "demoworkbook.h"
#include "httppeer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <memory>

namespace {

// The layout of the course list's times and of the export's start column.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// A lesson started with its push stream, and the recording of it once registered.
struct Held
{
    // Stays -1 when the started class code matches no lesson; such a lesson is never listed.
    int row = -1;
    // Taken when the start message arrives, not from the schedule; the lists sort and number
    // recordings by it.
    QDateTime begin;
    // Invalid until the end message arrives; durations then fall back to begin, which gives the
    // minimum of one minute.
    QDateTime end;
    QString recording; // file name in the folder; empty until its upload is registered
};

// Only the handlers that read or write byStream take lock; the upload and digest handlers work on
// files alone.
struct ReviewState
{
    QMutex lock;
    // A second start on the same stream id replaces the earlier Held, dropping its recording.
    QHash<QString, Held> byStream; // by push stream id
};

// The recorder's names only ("1_stream_user_yyyyMMddhhmmss.ts"): nothing else is written.
bool isRecordingName(const QString &name)
{
    // Compiled once. The pattern admits no path separator, so folder + name always names a file
    // directly in the folder.
    static const QRegularExpression pattern(QStringLiteral("^\\d_[A-Za-z0-9]+_[A-Za-z0-9]+_\\d{14}\\.ts$"));
    return pattern.match(name).hasMatch();
}

QByteArray envelope(const QJsonArray &body)
{
    // Every web answer except the exports uses this wrapper around its array.
    return QJsonDocument(QJsonObject{{"requestStatus", "success"}, {"requestBody", body}}).toJson(QJsonDocument::Compact);
}

QByteArray rangeAnswer(const QString &fileId, const QString &status)
{
    // A single-element result array; the stored name is echoed as both id and name.
    return QJsonDocument(QJsonObject{{"result", QJsonArray{QJsonObject{
                                                  {"fileId", fileId}, {"fileName", fileId}, {"status", status}}}}})
        .toJson(QJsonDocument::Compact);
}

// "bytes first-last/size": where the range's data goes; -1 when unreadable.
qint64 rangeStart(const QByteArray &contentRange)
{
    // Example: "bytes 1024-2047/4096" gives 1024; a header without the "bytes " prefix gives -1.
    if (!contentRange.startsWith("bytes "))
        return -1;
    bool ok = false;
    // Skips "bytes " and reads up to the dash. An empty or non-numeric start such as "bytes -5"
    // fails toLongLong and yields -1.
    const qint64 first = contentRange.mid(6).split('-').value(0).toLongLong(&ok);
    return ok && first >= 0 ? first : -1;
}

QByteArray md5Of(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file yields an empty digest. It never matches, since the check also
    // requires a non-empty digest from the client.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&file);
    // Lower-case hex, which is why the client's digest is lower-cased before the comparison.
    return hash.result().toHex();
}

} // namespace

// The reply already set for message 8 is captured and chained, so it must be in place before this
// call. room and review are copied into the handlers, so later changes to the caller's objects are
// not seen.
void installDemoReview(HttpPeer &web, ClassServerPeer &peer, const DemoClassroom &room, const DemoReview &review)
{
    // A failed mkpath is not reported; uploads then fail when they open their file.
    QDir().mkpath(review.folder);
    const auto state = std::make_shared<ReviewState>();
    // With the trailing slash, folder + name yields the file's path.
    const QString folder = review.folder + QLatin1Char('/');

    // Lesson start "8 uid 0 classCode streamId type 1" and end "8 uid 1 classCode streamId
    // recordId": which lesson a recording of that stream belongs to. Registration of an upload
    // "8 uid streamId fileName count": the lesson goes into the review list.
    const ClassServerPeer::Script lessons = peer.replyScript(8);
    // Messages this handler does not consume are passed on to the earlier script for 8.
    peer.setReply(8, [lessons, state, room, folder](const QStringList &f) -> QList<QStringList> {
        // The lock is held for the whole reply, including the chained script.
        QMutexLocker locker(&state->lock);
        // Example: "8 10001 0 C102 s1 7 1" files stream s1 under row 2 (lesson 102). A start then
        // falls through to the earlier script, which still answers it.
        if (f.size() == 7 && f.value(2) == QLatin1String("0")) {
            Held held;
            held.row = room.rowOfClass(f.value(3));
            held.begin = QDateTime::currentDateTime();
            state->byStream.insert(f.value(4), held);
        } else if (f.size() == 6 && f.value(2) == QLatin1String("1") && state->byStream.contains(f.value(4))) {
            // An end for a stream that never started is ignored here but still passed on.
            state->byStream[f.value(4)].end = QDateTime::currentDateTime();
        } else if (f.size() == 5) {
            // In a registration, field 2 is the stream and field 3 is the file name.
            const QString name = f.value(3);
            // Refused ("1") when the name isn't a recorder name, no range of it has arrived, or
            // its stream never started.
            if (!isRecordingName(name) || !QFile::exists(folder + name) || !state->byStream.contains(f.value(2)))
                return {{"8", f.value(1), "1", name}};
            // Registering again replaces the name. From here on, the lesson appears in the review
            // lists.
            state->byStream[f.value(2)].recording = name;
            return {{"8", f.value(1), "0", name}};
        }
        // Without an earlier script, unmatched messages get no answer.
        return lessons ? lessons(f) : QList<QStringList>();
    });
    // The check of a finished upload, "27 uid streamId fileName md5": "1" when the file as
    // received has that digest.
    peer.setReply(27, [folder](const QStringList &f) -> QList<QStringList> {
        const QString name = f.value(3);
        // The digest is of the file as it is on disk now, after all ranges.
        const bool same = isRecordingName(name) && !f.value(4).isEmpty()
                          && md5Of(folder + name) == f.value(4).toLatin1().toLower();
        // The field-1 value of the request is echoed back in the answer.
        return {{"27", f.value(1), name, same ? "1" : "0"}};
    });

    // The file server's ranged upload: each range written where its Content-Range puts it.
    HttpPeer *server = &web;
    web.setHandler(QStringLiteral("/vSocket/socket/recevieClient/uploadFile"), [server, folder](const HttpPeer::Request &r) {
        // Nothing of the bodies is kept beyond the file itself.
        server->clearRequests();
        // The query's fileId is the recording's file name itself.
        const QString name = r.query.value(QStringLiteral("fileId"));
        // Bodies without a multipart part are refused like bad names.
        if (!isRecordingName(name) || r.parts.isEmpty())
            return HttpPeer::Reply::json(rangeAnswer(name, QStringLiteral("The upload file type is incorrect")));
        // Only uploadType 2 is ranged; any other upload writes from byte 0. Example: "bytes
        // 0-1023/4096" then "bytes 1024-2047/4096" write the two halves in turn.
        const qint64 first = r.query.value(QStringLiteral("uploadType")) == QLatin1String("2") ? rangeStart(r.contentRange) : 0;
        QFile file(folder + name);
        // A range at 0 truncates, so a repeated upload starts a fresh file. Later ranges open
        // without truncation to keep the earlier bytes.
        const QIODevice::OpenMode mode = first == 0 ? QIODevice::WriteOnly | QIODevice::Truncate : QIODevice::ReadWrite;
        const QByteArray &data = r.parts.first().data;
        // A range starting past the current end is refused, since it would leave a gap. Ranges
        // must come in order, or repeat ones already written.
        if (first < 0 || !file.open(mode) || file.size() < first || !file.seek(first) || file.write(data) != data.size())
            return HttpPeer::Reply::json(rangeAnswer(name, QStringLiteral("Upload failure")));
        return HttpPeer::Reply::json(rangeAnswer(name, QStringLiteral("success")));
    });

    // The review list: one course per lesson with a registered recording, its lessons (the
    // recordings), and the address a lesson plays from.
    const auto registered = [state, room](const QString &lessonId) {
        // An empty lessonId selects recordings of every lesson.
        QList<Held> out;
        QMutexLocker locker(&state->lock);
        for (const Held &held : qAsConst(state->byStream))
            if (!held.recording.isEmpty() && held.row >= 0
                && (lessonId.isEmpty() || QString::number(room.lessons.at(held.row).id) == lessonId))
                out.append(held);
        // Ordered by actual start, so the numbering "(1)", "(2)" in the lists follows the order
        // the lessons were held.
        std::sort(out.begin(), out.end(), [](const Held &a, const Held &b) { return a.begin < b.begin; });
        return out;
    };
    // Only page 1 carries courses, so a client paging on gets an empty page and stops.
    web.setHandler(QStringLiteral("/mobile/courseReview"), [registered, room](const HttpPeer::Request &r) {
        QJsonArray courses;
        QList<int> listed;
        const QString type = r.form.value(QStringLiteral("lessonType"));
        if (r.form.value(QStringLiteral("pageIndex")) == QLatin1String("1")) {
            for (const Held &held : registered(QString())) {
                const DemoClassroom::Lesson &lesson = room.lessons.at(held.row);
                // lessonType "all" takes every type. A lesson with several recordings is listed
                // once.
                if (listed.contains(lesson.id) || (type != QLatin1String("all") && type != QString::number(lesson.lessonType)))
                    continue;
                listed.append(lesson.id);
                // Both begin times come from the schedule, not from when the lesson was actually
                // held.
                courses.append(QJsonObject{{"id", lesson.id}, {"title", lesson.title},
                                           {"beginTime", room.beginOf(held.row).toString(kTimeFormat)},
                                           {"planBeginTime", room.beginOf(held.row).toString(kTimeFormat)},
                                           {"planEndTime", room.endOf(held.row).toString(kTimeFormat)},
                                           {"gradeName", QStringLiteral("七年级")}, {"className", QStringLiteral("一班")},
                                           {"teacherId", "10001"}, {"teacherName", ClassServerDemoAccount().userName},
                                           {"status", 3}, {"isParent", 1}, {"isCanLook", 1}, {"lessonType", lesson.lessonType}});
            }
        }
        return HttpPeer::Reply::json(envelope(courses));
    });
    // Each recording of the lesson given by id becomes one row.
    web.setHandler(QStringLiteral("/mobile/lessonList"), [registered, room](const HttpPeer::Request &r) {
        QJsonArray rows;
        if (r.form.value(QStringLiteral("pageIndex")) == QLatin1String("1")) {
            int n = 0;
            for (const Held &held : registered(r.form.value(QStringLiteral("id")))) {
                const DemoClassroom::Lesson &lesson = room.lessons.at(held.row);
                // Without an end message the duration is zero seconds.
                const QDateTime end = held.end.isValid() ? held.end : held.begin;
                // Ids are lesson id times 100 plus the count: lesson 102's second recording is
                // 10202. The minutes are rounded up with a floor of 1, so 61 s gives (61+59)/60 =
                // 2.
                rows.append(QJsonObject{{"id", lesson.id * 100 + ++n},
                                        {"title", QStringLiteral("%1 (%2)").arg(lesson.title).arg(n)},
                                        {"actualTime", QString::number(qMax<qint64>(1, (held.begin.secsTo(end) + 59) / 60))},
                                        {"beginTime", held.begin.toString(QStringLiteral("yyyy-MM-dd hh:mm"))},
                                        {"videoId", held.recording}, {"isCanLook", 1}, {"lessonType", lesson.lessonType},
                                        {"parentId", lesson.id}, {"status", 3}, {"isParent", 0}});
            }
        }
        return HttpPeer::Reply::json(envelope(rows));
    });
    // The statistics exports of the series list: a table of the series' lessons (type 1) or of
    // one lesson's students (type 2, from a lesson's row), written beside the recordings, and its
    // address in the answer the list downloads it from.
    const auto exportTable = [registered, room, folder, review](const HttpPeer::Request &r) {
        // Any exportType other than "2" gives the series table.
        const bool oneLesson = r.form.value(QStringLiteral("exportType")) == QLatin1String("2");
        // For a student table, parentId only goes into the file name. An empty one makes the
        // series table take every lesson.
        const QString series = r.form.value(QStringLiteral("parentId"));
        QList<QStringList> rows;
        if (oneLesson) {
            rows.append({QStringLiteral("学生"), QStringLiteral("账号"), QStringLiteral("出勤")});
            for (const DemoClassroom::Student &s : room.students)
                rows.append({s.userName, QStringLiteral("A") + s.userId, QStringLiteral("在线")});
        } else {
            rows.append({QStringLiteral("课时"), QStringLiteral("开始时间"), QStringLiteral("时长（分钟）"), QStringLiteral("点赞数")});
            int n = 0;
            for (const Held &held : registered(series)) {
                const QDateTime end = held.end.isValid() ? held.end : held.begin;
                rows.append({QStringLiteral("%1 (%2)").arg(room.lessons.at(held.row).title).arg(++n),
                             held.begin.toString(kTimeFormat), QString::number(qMax<qint64>(1, (held.begin.secsTo(end) + 59) / 60)),
                             QStringLiteral("0")});
            }
        }
        // Example: exportType 1 with parentId 102 gives statistics-1-102.xlsx; a non-numeric
        // parentId gives 0. The same name is overwritten by each export.
        const QString name = QStringLiteral("statistics-%1-%2.xlsx").arg(oneLesson ? 2 : 1).arg(series.toInt());
        // A table that is only its header, meaning no recordings, answers with an empty body, as a
        // failed write does.
        if (rows.size() < 2 || !writeDemoWorkbook(folder + name, rows))
            return HttpPeer::Reply::json(QJsonDocument(QJsonObject{{"loginStatu", 0}, {"requestBody", QJsonArray()}})
                                             .toJson(QJsonDocument::Compact));
        // The file lies in the served folder, so videoUrl plus the name is its download address.
        return HttpPeer::Reply::json(
            QJsonDocument(QJsonObject{{"loginStatu", 0}, {"requestBody", QJsonArray{QJsonObject{{"result", review.videoUrl + name}}}}})
                .toJson(QJsonDocument::Compact));
    };
    web.setHandler(QStringLiteral("/mobile/exportStatistics"), exportTable);
    web.setHandler(QStringLiteral("/mobile/exportCfxyStatistics"), exportTable);
    // Copied so the handler needn't capture the whole review.
    const QString videoUrl = review.videoUrl;
    web.setHandler(QStringLiteral("/lesson/review/getVideoUrl"), [registered, room, videoUrl](const HttpPeer::Request &r) {
        QJsonArray videos;
        const QString videoId = r.form.value(QStringLiteral("videoId"));
        // A video id that is not a registered recording gets an empty array.
        for (const Held &held : registered(QString()))
            if (held.recording == videoId)
                videos.append(QJsonObject{{"playId", videoId}, {"title", room.lessons.at(held.row).title},
                                          {"videoUrl", videoUrl + videoId}});
        return HttpPeer::Reply::json(envelope(videos));
    });
}
