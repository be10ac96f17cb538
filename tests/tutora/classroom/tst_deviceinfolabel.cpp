// The device check's result row: texts and the colours of a passed or failed verdict.
#include "class/deviceinfolabel.h"

#include <QLabel>
#include <QtTest>

class TstDeviceInfoLabel : public QObject
{
    Q_OBJECT

private slots:
    void verdictColours_data();
    void verdictColours();
};

void TstDeviceInfoLabel::verdictColours_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QColor>("title");
    QTest::addColumn<QColor>("verdict");
    QTest::newRow("normal") << "正常" << QColor(Qt::black) << QColor("#55aa7f");
    QTest::newRow("passed") << "通过" << QColor(Qt::black) << QColor("#55aa7f");
    QTest::newRow("failed") << "未通过" << QColor(Qt::red) << QColor("#da545c");
    QTest::newRow("empty") << "" << QColor(Qt::red) << QColor("#da545c");
}

void TstDeviceInfoLabel::verdictColours()
{
    QFETCH(QString, status);
    QFETCH(QColor, title);
    QFETCH(QColor, verdict);
    DeviceInfoLabel row;
    row.setTitle(QStringLiteral("摄像头"));
    row.setInfo(QStringLiteral("USB Camera"));
    row.setStatus(status);
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));
    QCOMPARE(row.titleLabel()->text(), QStringLiteral("摄像头"));
    QCOMPARE(row.infoLabel()->text(), QStringLiteral("USB Camera"));
    QCOMPARE(row.statusLabel()->text(), status);
    // The colours as the labels paint them, after the style sheets apply.
    QCOMPARE(row.titleLabel()->palette().color(QPalette::WindowText), title);
    QCOMPARE(row.statusLabel()->palette().color(QPalette::WindowText), verdict);
    QCOMPARE(row.infoLabel()->palette().color(QPalette::WindowText), QColor("#666666"));
}

QTEST_MAIN(TstDeviceInfoLabel)
#include "tst_deviceinfolabel.moc"
