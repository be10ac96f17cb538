// Milliseconds per page change of the picture course manager with 0, 100 and 1,000 strokes on
// the page turned to, against a plain decode and scale of the same picture file; and the change
// that lands on the strokes against that decode and scale plus one drawing of those strokes.
#include "course/picturecoursemanager.h"
#include "paint/drawboard.h"
#include "paint/graphset.h"
#include "paint/pointset.h"
#include "utils/globalvalues.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    g_userId = QStringLiteral("b1");
    g_userType = 0;
    const QString folder = "fileRecv/b1/1_1";
    QDir().mkpath(folder);
    QImage page(1600, 1200, QImage::Format_RGB32);
    page.fill(Qt::darkCyan);
    page.save(folder + "/p_1.png");
    page.save(folder + "/p_2.png");
    const QSize centre(1200, 800);
    const int rounds = 20;

    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < rounds; ++i) {
        QImage decoded(folder + "/p_2.png");
        QPixmap::fromImage(decoded.scaled(QSize(1067, 800), Qt::IgnoreAspectRatio,
                                          Qt::SmoothTransformation));
    }
    const double referenceMs = double(clock.nsecsElapsed()) / 1e6 / rounds;

    for (int strokes : {0, 100, 1000}) {
        DrawBoard board;
        QLabel label;
        PictureCourseManager manager(&board, &label);
        manager.openPictureFile("1_1", GlobalEnum::FromServer);
        manager.slotCenterWidgetResize(centre);
        manager.changePicturePage(1, GlobalEnum::FromServer);
        GraphSet *set = board.graphSet();
        for (int s = 0; s < strokes; ++s) {
            DrawSignal line;
            line.setId(quint32(s + 1));
            line.setShapeType(DrawSignal::Irreg);
            for (int p = 0; p < 20; ++p)
                line.appendPoint(QPoint((s * 7 + p * 13) % 1600, (s * 11 + p * 5) % 1200));
            set->addPointSet(new PointSet(line));
        }
        qint64 allNs = 0;
        qint64 landingNs = 0;
        for (int i = 0; i < rounds; ++i) {
            clock.restart();
            manager.changePicturePage(0, GlobalEnum::FromServer);
            const qint64 away = clock.nsecsElapsed();
            clock.restart();
            manager.changePicturePage(1, GlobalEnum::FromServer);
            landingNs += clock.nsecsElapsed();
            allNs += away + clock.nsecsElapsed();
        }
        // Two changes per round: only the second lands on the page with strokes.
        const double oursMs = double(allNs) / 1e6 / (2 * rounds);
        std::printf("BENCH\tpicture page change %d strokes\t%.2f ms\t%.2f ms\t%.2f\t-\n", strokes,
                    oursMs, referenceMs, oursMs / referenceMs);
        // The change that lands on the strokes against what it cannot do without: the picture's
        // decode and scale and one drawing of the page's strokes at the board's scale.
        QImage strokesImage(board.getCommittedImage().size(), QImage::Format_ARGB32);
        clock.restart();
        for (int i = 0; i < rounds; ++i) {
            strokesImage.fill(Qt::transparent);
            set->drawAll(&strokesImage, board.getRate());
        }
        const double redrawMs = double(clock.nsecsElapsed()) / 1e6 / rounds;
        const double landingMs = double(landingNs) / 1e6 / rounds;
        std::printf("BENCH\tpicture page change onto %d strokes (ref.: decode, scale, one redraw)"
                    "\t%.2f ms\t%.2f ms\t%.2f\t-\n",
                    strokes, landingMs, referenceMs + redrawMs, landingMs / (referenceMs + redrawMs));
    }
    return 0;
}
