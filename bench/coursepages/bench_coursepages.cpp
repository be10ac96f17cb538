// Milliseconds per page change of the picture course manager with 0, 100 and 1,000 strokes on
// the page turned to, against a plain decode and scale of the same picture file.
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
        clock.restart();
        for (int i = 0; i < rounds; ++i) {
            manager.changePicturePage(0, GlobalEnum::FromServer);
            manager.changePicturePage(1, GlobalEnum::FromServer);
        }
        // Two changes per round: only the second lands on the page with strokes.
        const double oursMs = double(clock.nsecsElapsed()) / 1e6 / (2 * rounds);
        std::printf("BENCH\tpicture page change %d strokes\t%.2f ms\t%.2f ms\t%.2f\t-\n", strokes,
                    oursMs, referenceMs, oursMs / referenceMs);
    }
    return 0;
}
