#include "viewui/logoutview.h"
#include "viewui/popup.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QtTest>

// Real windows on an X server: the toast rises at the screen's bottom right and the logout
// panel shows its picture, text and buttons. The screenshot is kept for a look.
class TstKitScreenshot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void popUpAndLogoutOnScreen();
};

void TstKitScreenshot::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (runs under xvfb-run)");
}

void TstKitScreenshot::popUpAndLogoutOnScreen()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    QCOMPARE(area.size(), QSize(1280, 800));

    LogoutView logout(0);
    logout.setText(QStringLiteral("确定退出课堂吗?"));
    logout.setStyleSheet(QStringLiteral("LogoutView{background:white;}"));
    logout.setAttribute(Qt::WA_StyledBackground);
    logout.move(200, 200);
    logout.show();
    QVERIFY(QTest::qWaitForWindowExposed(&logout));

    PopUp pop;
    QCOMPARE(pop.size(), QSize(160, 120)); // 1280 / 8, (160 / 4) * 3
    pop.showDialog(QStringLiteral("学生 小明 举手了"));
    QVERIFY(QTest::qWaitForWindowExposed(&pop));
    QTRY_COMPARE_WITH_TIMEOUT(pop.pos(), QPoint(area.right() - 160, area.bottom() - 120), 5000);
    QTest::qWait(300); // let the X server catch up with the last move

    const QImage shot = screen->grabWindow(0).toImage();
    const QString dir = qEnvironmentVariable("TUTORA_BINARY_DIR") + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    QVERIFY(shot.save(dir + QStringLiteral("/kit_popup_logout.png")));

    // The toast's grey title bar sits at the bottom right, just above its content.
    const QPoint titleAt = pop.pos() + QPoint(80, 3);
    QCOMPARE(QColor(shot.pixel(titleAt)), QColor(70, 70, 70));
    QCOMPARE(shot.pixel(pop.pos() + QPoint(80, 100)) == QColor(70, 70, 70).rgb(), false);
    // The exclamation picture's orange in the logout panel.
    auto *image = logout.findChild<QWidget *>("imageLabel");
    const QPoint imageAt = logout.mapToGlobal(image->geometry().topLeft() + QPoint(6, 20));
    QCOMPARE(QColor(shot.pixel(imageAt)), QColor(255, 130, 20));
}

QTEST_MAIN(TstKitScreenshot)
#include "tst_kitscreenshot.moc"
