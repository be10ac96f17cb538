// The device check's result row: texts and the colours of a passed or failed verdict.
#include "class/deviceinfolabel.h"

#include <QLabel>
#include <QtTest>

class TstDeviceInfoLabel : public QObject
{
    Q_OBJECT

private slots:
    void newRow();
    void verdictColours_data();
    void verdictColours();
    void textsAloneKeepColours();
};

// The check waits for exposure so that the layout has given the labels their sizes.
void TstDeviceInfoLabel::newRow()
{
    DeviceInfoLabel row;
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));
    QCOMPARE(row.height(), 50);
    for (QLabel *label : {row.titleLabel(), row.infoLabel(), row.statusLabel()})
        QVERIFY(label->text().isEmpty());
    // Stretched 1 : 3 : 1 across the row.
    QVERIFY(row.infoLabel()->width() > 2 * row.titleLabel()->width());
    QCOMPARE(row.titleLabel()->width(), row.statusLabel()->width());
}

void TstDeviceInfoLabel::verdictColours_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QColor>("title");
    QTest::addColumn<QColor>("verdict");
    // Only the exact texts 正常 and 通过 count as a pass, with a black title and a green verdict. A
    // trailing space or an empty text fails like 不通过, with a red title.
    QTest::newRow("normal") << "正常" << QColor(Qt::black) << QColor("#55aa7f");
    QTest::newRow("passed") << "通过" << QColor(Qt::black) << QColor("#55aa7f");
    QTest::newRow("not passed") << "不通过" << QColor(Qt::red) << QColor("#da545c");
    QTest::newRow("passed with a space") << "通过 " << QColor(Qt::red) << QColor("#da545c");
    QTest::newRow("empty") << "" << QColor(Qt::red) << QColor("#da545c");
}

void TstDeviceInfoLabel::verdictColours()
{
    QFETCH(QString, status);
    QFETCH(QColor, title);
    QFETCH(QColor, verdict);
    DeviceInfoLabel row;
    row.setTitleText(QStringLiteral("系统"));
    row.setInfoText(QStringLiteral("系统资源正常"));
    row.setStatusText(status);
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));
    QCOMPARE(row.titleLabel()->text(), QStringLiteral("系统"));
    QCOMPARE(row.infoLabel()->text(), QStringLiteral("系统资源正常"));
    QCOMPARE(row.statusLabel()->text(), status);
    // The colours as the labels paint them, after the style sheets apply, in every group.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        QCOMPARE(row.titleLabel()->palette().color(group, QPalette::WindowText), title);
        QCOMPARE(row.statusLabel()->palette().color(group, QPalette::WindowText), verdict);
        // The info label keeps #666666 whatever the verdict.
        QCOMPARE(row.infoLabel()->palette().color(group, QPalette::WindowText), QColor("#666666"));
    }
    // A later verdict recolours the row.
    row.setStatusText(title == QColor(Qt::black) ? QStringLiteral("不通过") : QStringLiteral("通过"));
    // This flips the verdict and checks only that the title has left its old colour.
    QVERIFY(row.titleLabel()->palette().color(QPalette::WindowText) != title);
}

// Title colour comes from the status alone. Text set before any status leaves the default palette,
// and a later title text keeps the colour the status gave.
void TstDeviceInfoLabel::textsAloneKeepColours()
{
    DeviceInfoLabel row;
    const QColor before = row.titleLabel()->palette().color(QPalette::WindowText);
    row.setTitleText(QStringLiteral("内存"));
    row.setInfoText(QStringLiteral("8 GB"));
    QCOMPARE(row.titleLabel()->palette().color(QPalette::WindowText), before);
    QCOMPARE(row.infoLabel()->palette().color(QPalette::WindowText), before);
    row.setStatusText(QStringLiteral("正常"));
    row.setTitleText(QStringLiteral("硬盘"));
    QCOMPARE(row.titleLabel()->palette().color(QPalette::WindowText), QColor(Qt::black));
}

QTEST_MAIN(TstDeviceInfoLabel)
#include "tst_deviceinfolabel.moc"
