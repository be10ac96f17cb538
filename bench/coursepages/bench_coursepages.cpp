// Milliseconds per page change of the picture course manager with 0, 100 and 1,000 strokes on
// the page turned to, against a plain decode and scale of the same picture file; and the change
// that lands on the strokes against that decode and scale plus one drawing of those strokes.
// The strokes are a teacher's handwriting: lines of characters, each a few short pen strokes
// with their start and end points set.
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

#include <cmath>
#include <cstdio>

namespace {

// Stroke s of the page's writing: characters 40 units square, 25 to a line and five strokes each,
// lines 130 units apart; a stroke is 12 to 24 pen samples 3 units apart (36 to 72 units long)
// that turn a little at each sample and stay inside their character.
DrawSignal handwrittenStroke(int s)
{
    const int character = s / 5;
    const QPointF corner(40 + (character % 25) * 60, 60 + (character / 25) * 130);
    quint32 seed = quint32(s) * 2654435761u + 12345u;
    const auto next = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % quint32(n));
    };
    const auto inside = [&corner](QPointF p) {
        return QPointF(qBound(corner.x(), p.x(), corner.x() + 40), qBound(corner.y(), p.y(), corner.y() + 40));
    };
    DrawSignal line;
    line.setId(quint32(s + 1));
    line.setShapeType(DrawSignal::Irreg);
    line.setPenWidth(2);
    QPointF at = corner + QPointF(next(41), next(41));
    double heading = next(360) * M_PI / 180.0;
    line.setStartPoint(at.toPoint());
    const int samples = 12 + next(13);
    for (int p = 1; p < samples; ++p) {
        heading += (next(41) - 20) * M_PI / 180.0;
        at = inside(at + 3.0 * QPointF(std::cos(heading), std::sin(heading)));
        if (p + 1 < samples)
            line.appendPoint(at.toPoint());
    }
    line.setEndPoint(at.toPoint());
    return line;
}

} // namespace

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
            set->addPointSet(new PointSet(handwrittenStroke(s)));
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
        // The change that lands on the strokes alone, against the decode and scale alone.
        std::printf("BENCH\tpicture page change onto %d strokes (ref.: decode, scale)\t%.2f ms\t%.2f ms\t%.2f\t-\n",
                    strokes, landingMs, referenceMs, landingMs / referenceMs);
        std::printf("BENCH\tpicture page change onto %d strokes (ref.: decode, scale, one redraw)"
                    "\t%.2f ms\t%.2f ms\t%.2f\t-\n",
                    strokes, landingMs, referenceMs + redrawMs, landingMs / (referenceMs + redrawMs));
    }
    return 0;
}
