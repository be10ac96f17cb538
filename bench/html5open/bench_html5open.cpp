// Open-to-ready time of an HTML5 course package with 10 and 100 slides: from the HTML5 course
// manager's open until its readiness poll has seen the player answer, against a bare web view
// loading the same page until the player answers there.
#include "../benchline.h"
#include "course/htmlcoursemanager.h"
#include "paint/drawboard.h"
#include "utils/globalvalues.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QWebFrame>
#include <QWebView>

namespace {

// Creates the parent folders first so nested paths such as data/pres/outline.xml can be opened; if
// the open fails, the bytes are dropped and nothing is reported.
void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// A package whose page holds one block per slide and a player that answers once loaded.
void writePackage(const QString &folder, int slides)
{
    // The outline holds one empty slide element per slide, while the page holds one hidden 960x540
    // block with a 400-character filler per slide, so the page grows with the slide count.
    QByteArray outline = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<presentation>\n";
    QByteArray blocks;
    for (int i = 1; i <= slides; ++i) {
        outline += "<slide/>\n";
        blocks += "<div class=\"s\" id=\"s" + QByteArray::number(i)
                  + "\" style=\"display:none;width:960px;height:540px\"><h1>Slide "
                  + QByteArray::number(i) + "</h1><p>" + QByteArray(400, 'x') + "</p></div>\n";
    }
    write(folder + "/data/pres/outline.xml", outline + "</presentation>\n");
    // CurrentStatus returns undefined until the window load event sets ready, and
    // evaluateJavaScript turns undefined into an invalid QVariant, so the bare check in main only
    // passes once the page has loaded.
    write(folder + "/player.js",
          "var Presentation = { ready: false, slide: 1, step: 0,\n"
          " CurrentStatus: function() { return this.ready ? 'playing' : undefined; },\n"
          " ClickCount: function() { return 0; },\n"
          " JumpToAnim: function(s, n) { this.step = s; this.slide = n; },\n"
          " Prev: function() {} };\n"
          "window.addEventListener('load', function() { Presentation.ready = true; });\n");
    write(folder + "/index.html", "<!DOCTYPE html><html><head><script src=\"player.js\"></script>"
                                  "</head><body>" + blocks + "</body></html>\n");
    QImage picture(960, 540, QImage::Format_RGB32);
    picture.fill(Qt::white);
    picture.save(folder + "/data/pres/sb1.jpg", "JPG");
}

// Pumps events in 5 ms slices until done holds or the timeout passes, then returns done() once
// more, so a timeout gives false; main ignores that result, and a round that times out still adds
// its full time to the average.
bool waitFor(const std::function<bool()> &done, int timeoutMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is built so web views and widgets run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Drops every Qt message so the output is only the report lines.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QTemporaryDir work;
    // Relative package paths resolve inside the temporary folder; the user id "b1" matches the
    // fileRecv/b1 folder segment.
    QDir::setCurrent(work.path());
    g_userId = QStringLiteral("b1");
    const int rounds = 5;

    for (int slides : {10, 100}) {
        // For 10 slides this gives "10_2" and the folder fileRecv/b1/10_2.
        const QString fia = QStringLiteral("%1_2").arg(slides);
        const QString folder = "fileRecv/b1/" + fia;
        writePackage(folder, slides);
        const QUrl page = QUrl::fromLocalFile(QFileInfo(folder + "/index.html").absoluteFilePath());

        double bareMs = 0;
        for (int i = 0; i < rounds; ++i) {
            QWebView bare;
            QElapsedTimer clock;
            clock.start();
            bare.load(page);
            // The URL test keeps the initial blank frame from counting; the page must also answer
            // with a valid status.
            waitFor([&] {
                return bare.page()->mainFrame()->url() == page
                       && bare.page()->mainFrame()
                              ->evaluateJavaScript("Presentation.CurrentStatus()")
                              .isValid();
            });
            // Nanoseconds over 1e6 keep fractional milliseconds; the five rounds are summed here
            // and divided below.
            bareMs += double(clock.nsecsElapsed()) / 1e6;
        }
        bareMs /= rounds;

        double oursMs = 0;
        for (int i = 0; i < rounds; ++i) {
            // A fresh board, view, label and manager each round, so no loaded page carries over
            // between rounds.
            DrawBoard board;
            QWebView view;
            QLabel label;
            HtmlCourseManager manager(&board, &view, &label);
            // The view is sized before the clock starts, so the resize is not part of the time.
            manager.slotCenterWidgetResize(QSize(1200, 800));
            QElapsedTimer clock;
            clock.start();
            manager.openHtmlFile(fia, GlobalEnum::FromServer);
            waitFor([&] { return manager.isReady(); });
            oursMs += double(clock.nsecsElapsed()) / 1e6;
        }
        oursMs /= rounds;

        // The bench line's ratio is oursMs / bareMs; for example, 180 ms against 120 ms gives 1.5.
        std::printf("open-to-ready of a %d-slide package: %.1f ms (bare web view %.1f ms; the "
                    "manager polls the player every %d ms)\n",
                    slides, oursMs, bareMs, HtmlCourseManager::pollMs);
        benchLine(QStringLiteral("html5 open-to-ready %1 slides").arg(slides),
                  benchFigure(oursMs, "ms", 1), benchFigure(bareMs, "ms", 1), oursMs / bareMs,
                  QString());
    }
    return 0;
}
