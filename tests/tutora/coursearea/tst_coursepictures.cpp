// The course area's pictures on a real X screen: every picture the style sheets and icons name
// is in the resources, and the page arrows, tool icons, file-type icons and the delete button
// are seen on the screen itself (taken with ImageMagick's import from the root window).
#include "../courseware/coursefixture.h"
#include "areafixture.h"

#include "course/centerview.h"
#include "course/coursefilebutton.h"
#include "course/coursetoolview.h"
#include "course/courseresources.h"
#include "course/picturecourseview.h"
#include "course/toolbutton.h"

#include <QProcess>
#include <QPushButton>
#include <QtTest>

using namespace AreaFixture;
using namespace CourseFixture;

namespace {

QImage screenshot(const QString &name)
{
    const QString dir = qEnvironmentVariable("TUTORA_BINARY_DIR") + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    const QString file = dir + QLatin1Char('/') + name;
    QFile::remove(file);
    QProcess p;
    p.start(QStringLiteral("import"), {"-window", "root", file});
    if (!p.waitForFinished(30000))
        return QImage();
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

// Pixels inside the widget's rectangle on the screen that are near the colour.
int pixelsNear(const QImage &screen, QWidget *widget, const QColor &colour, int tolerance = 40)
{
    const QRect rect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    int count = 0;
    for (int y = qMax(0, rect.top()); y <= qMin(screen.height() - 1, rect.bottom()); ++y)
        for (int x = qMax(0, rect.left()); x <= qMin(screen.width() - 1, rect.right()); ++x) {
            const QColor c = screen.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green())
                    + qAbs(c.blue() - colour.blue()) <= tolerance)
                ++count;
        }
    return count;
}

} // namespace

class TestCoursePictures : public QObject
{
    Q_OBJECT
private slots:
    void everyNamedPictureIsThere();
    void picturesShowOnTheScreen();
};

void TestCoursePictures::everyNamedPictureIsThere()
{
    courseResourcesInitial();
    QStringList names = {"leftarrow-1", "leftarrow-2", "rightarrow-1", "rightarrow-2", "fullppt-1",
                         "fullppt-2", "save-1", "save-2", "deletefile", "defaultview", "ppt",
                         "pdf", "word", "pic", "video", "audio", "add-1", "linewidth-1",
                         "linewidth-2", "linewidth-3"};
    for (const char *stem : {"drag", "laser", "pencil", "text", "line", "ppen", "rect", "eraser",
                             "revert", "cls"})
        for (const char *state : {"-1", "-2", "-3"})
            names << QString::fromLatin1(stem) + state;
    CourseToolView bar; // registers the pen panel's pictures too
    for (const QString &name : names) {
        const QImage image(":/clsrc/image/centerview/" + name + ".png");
        QVERIFY2(!image.isNull() && image.width() >= 16, qPrintable(name));
    }
}

void TestCoursePictures::picturesShowOnTheScreen()
{
    Lesson lesson;
    QVERIFY(lesson.start(true));
    g_scaleFactor = 1.0;
    registerFile("850_1", "lesson.pdf", true);
    QVERIFY(writePicture(lesson.folderOf("850_1"), "p_1.png", {640, 480}, QColor("#fafafa"), "PNG"));
    QVERIFY(writePicture(lesson.folderOf("850_1"), "p_2.png", {640, 480}, QColor("#fafafa"), "PNG"));
    const QStringList files = {"lesson.pdf", "deck.pptx", "plan.docx", "photo.png", "clip.mp4", "song.mp3"};
    CenterView view;
    view.setWindowFlag(Qt::FramelessWindowHint);
    view.setGeometry(0, 0, 1200, 780);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    for (int i = 0; i < files.size(); ++i)
        view.slotAddCourseFile(i == 0 ? "850_1" : QString("85%1_1").arg(i), files.at(i));
    QList<CourseFileButton *> tabs = view.courseTabs();
    // The default page first, then the picture file opened from its tab and delete mode on.
    QTest::qWait(300);
    const QImage start = screenshot("coursearea-default.png");
    QVERIFY(!start.isNull());
    QVERIFY(pixelsNear(start, view.findChild<QWidget *>("defaultLabel"), QColor("#2f80d8")) > 500);

    QTest::mouseClick(tabs.at(0)->fileButton(), Qt::LeftButton);
    QCOMPARE(view.getCurrentCourseType(), 1);
    QTest::mouseClick(tabs.at(0)->fileButton(), Qt::RightButton);
    QTest::qWait(300);
    const QImage shot = screenshot("coursearea-pictures.png");
    QVERIFY(!shot.isNull());

    // Page arrows: the grey tab behind the white chevron.
    auto *right = view.pictureView()->findChild<QPushButton *>("rightButton");
    QVERIFY(right->isVisible());
    QVERIFY(pixelsNear(shot, right, QColor("#b7bec6"), 60) > 50);
    QVERIFY(pixelsNear(shot, right, Qt::white, 30) > 20);
    // Tool icons: the drawing tools in their plain colour, the chosen pen on blue.
    CourseToolView *bar = view.pictureView()->toolView();
    QVERIFY(pixelsNear(shot, bar->findChild<QPushButton *>("lineButton"), QColor("#5a6b7c")) > 20);
    QVERIFY(pixelsNear(shot, bar->findChild<QPushButton *>("penButton"), QColor("#2f80d8")) > 100);
    // The page and zoom combos read black on white, not black on black.
    for (const char *name : {"pageComboBox", "rationComboBox"}) {
        auto *combo = bar->findChild<QWidget *>(name);
        const int area = combo->width() * combo->height();
        QVERIFY2(pixelsNear(shot, combo, Qt::black, 60) < area / 4, name);
    }
    // File-type icons by suffix, and the red delete buttons of delete mode.
    const QList<QColor> iconColours = {QColor("#d83a3a"), QColor("#e2612b"), QColor("#2b62c4"),
                                       QColor("#2f9e57"), QColor("#7b4ac4"), QColor("#178f9a")};
    for (int i = 0; i < tabs.size(); ++i) {
        QVERIFY2(pixelsNear(shot, tabs.at(i)->fileButton(), iconColours.at(i)) > 100,
                 qPrintable(files.at(i)));
        QVERIFY2(pixelsNear(shot, tabs.at(i)->deleteButton(), QColor("#e04848")) > 50,
                 qPrintable(files.at(i)));
    }
}

QTEST_MAIN(TestCoursePictures)
#include "tst_coursepictures.moc"
