#pragma once

// HTML5 course packages made by the tests: a page with a small player script that records
// every move it is asked for, the outline and the slide picture.
#include "coursefixture.h"

#include <QFile>
#include <QStringList>

namespace Html5Fixture {

inline bool writeText(const QString &path, const QByteArray &text)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// The packets of the personal forwards the peer received for one user, in order.
inline QStringList personalPackets(const ClassServerPeer &peer, const QString &userId)
{
    QStringList out;
    for (const ClassServerPeer::Received &line : peer.receivedOfType(11))
        if (line.fields.size() >= 5 && line.fields.at(1) == "1" && line.fields.at(2) == userId)
            out << line.fields.at(3);
    return out;
}

// An outline with a declaration and one element per slide.
inline QByteArray outline(int slides)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<presentation>\n";
    for (int i = 1; i <= slides; ++i)
        xml += "  <slide n=\"" + QByteArray::number(i) + "\"/>\n";
    return xml + "</presentation>\n";
}

// The player: Presentation.moves lists the moves asked for ("JumpToAnim(s, n)", "Prev()");
// clicks holds each slide's step count; while ready is false it does not answer.
inline QByteArray playerScript(const QList<int> &clicks, bool ready)
{
    QStringList counts;
    for (int c : clicks)
        counts << QString::number(c);
    return QStringLiteral(
               "var Presentation = {\n"
               "  moves: [], ready: %1, clicks: [%2], slide: 1, step: 0,\n"
               "  CurrentStatus: function() { return this.ready ? 'playing' : undefined; },\n"
               "  ClickCount: function() { return this.ready ? this.clicks[this.slide - 1] : undefined; },\n"
               "  JumpToAnim: function(s, n) {\n"
               "    this.moves.push('JumpToAnim(' + s + ', ' + n + ')');\n"
               "    this.step = s; this.slide = n;\n"
               "    document.getElementById('slide').textContent = n + '.' + s;\n"
               "  },\n"
               "  Prev: function() { this.moves.push('Prev()'); if (this.step > 0) --this.step; }\n"
               "};\n")
        .arg(ready ? "true" : "false", counts.join(", "))
        .toUtf8();
}

// A page of the slide's size that loads the player and may run a script of its own.
inline QByteArray page(const QByteArray &bodyScript = QByteArray())
{
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
           "<script src=\"player.js\"></script></head>\n"
           "<body style=\"margin:0;width:400px;height:300px;background:#ffffff\">"
           "<div id=\"slide\" style=\"font-size:40px\">1.0</div>\n<script>"
           + bodyScript + "</script></body></html>\n";
}

// A whole package in folder.
inline bool writePackage(const QString &folder, const QList<int> &clicks, bool ready = true,
                         const QByteArray &bodyScript = QByteArray(),
                         const QString &htmlName = QStringLiteral("index.html"))
{
    return writeText(folder + "/" + htmlName, page(bodyScript))
           && writeText(folder + "/player.js", playerScript(clicks, ready))
           && writeText(folder + "/data/pres/outline.xml", outline(clicks.size()))
           && CourseFixture::writePicture(folder + "/data/pres", "sb1.jpg", {400, 300},
                                          Qt::white, "JPG");
}

} // namespace Html5Fixture
