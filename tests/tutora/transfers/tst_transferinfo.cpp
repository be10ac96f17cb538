// Transfer rows and the transfer list: texts, sizes, file types, row look-ups, error rows,
// sorting, the current-row signal and the progress bar's painting.
#include "tooltipshown.h"
#include "transferfile/transferinfo.h"
#include "transferfile/transfertreeview.h"
#include "utils/globalvalues.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

// Each private slot is one QtTest case; a slot with a `_data` twin runs once for every row that
// twin adds, and the twin's columns are read back with QFETCH by name and type.
class TstTransferInfo : public QObject
{
    Q_OBJECT

private slots:
    void sizeToText_data();
    void sizeToText();
    void fileType_data();
    void fileType();
    void statusText_data();
    void statusText();
    void copyKeepsTypeOfUnknownSuffix();
    void equalityIsContainment();

    void addSelectUpdateRemove();
    void idsThatContainOthersStayApart();
    void errorRowsAreClearedLater();
    void updateIdRenamesRow();
    void fileNameTipAsTyped();
    void statusHashAndHeaders();
    void sortingBySizeAndByName();
    void currentRowSignal();
    void progressBarPainting();
    void columnWidths();
};

// The rows mark each unit change: under 1024 bytes whole bytes, then whole KB, then MB and GB with
// two decimals. 1048575 bytes gives "1023KB", so the KB figure is cut, not rounded. 1101005 bytes
// is 1075 whole KB (1075.19 cut), and 1075/1024 = 1.0498 gives "1.04MB", where rounding
// bytes/1048576 = 1.05000 would give 1.05. So the expected texts fit whole KB first, then two
// decimals cut.
void TstTransferInfo::sizeToText_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << "0B";
    QTest::newRow("1023") << qint64(1023) << "1023B";
    QTest::newRow("1024") << qint64(1024) << "1KB";
    QTest::newRow("1048575") << qint64(1048575) << "1023KB";
    QTest::newRow("1048576") << qint64(1048576) << "1.00MB";
    QTest::newRow("1101005") << qint64(1101005) << "1.04MB";
    QTest::newRow("1572864") << qint64(1572864) << "1.50MB";
    QTest::newRow("1073741823") << qint64(1073741823) << "1023.99MB";
    QTest::newRow("1073741824") << qint64(1073741824) << "1.00GB";
    QTest::newRow("1610612736") << qint64(1610612736) << "1.50GB";
}

// The static conversion and the text kept by setSize must agree for every row.
void TstTransferInfo::sizeToText()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(TransferInfo::sizeToText(bytes), text);
    TransferInfo info;
    info.setSize(bytes);
    QCOMPARE(info.sizeText(), text);
}

// Type 0 covers pdf and jpg, type 1 covers mp4 and ts, and anything else gives -1. The suffix
// matches in either case ("PDF", "MP4"). Only the part after the last dot counts ("a.b.jpg").
// "jpeg" and a name without a dot both fall to -1.
void TstTransferInfo::fileType_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::newRow("pdf upper") << "Lesson.PDF" << 0;
    QTest::newRow("jpg") << "a.b.jpg" << 0;
    QTest::newRow("mp4 upper") << "clip.MP4" << 1;
    QTest::newRow("ts") << "1_s_u_20200501102030.ts" << 1;
    QTest::newRow("txt") << "notes.txt" << -1;
    QTest::newRow("jpeg") << "photo.jpeg" << -1;
    QTest::newRow("no suffix") << "README" << -1;
}

// setFileName keeps the name exactly as given and sets the type from its suffix in the same call.
void TstTransferInfo::fileType()
{
    QFETCH(QString, name);
    QFETCH(int, type);
    TransferInfo info;
    info.setFileName(name);
    QCOMPARE(info.fileName(), name);
    QCOMPARE(info.fileType(), type);
}

// Statuses 0-4 and 10-14 take fixed texts and drop the message, as rows 0 and 14 with "x" show.
// Status 5 puts a download-error label and a line break before the message. Status 15 shows the
// message alone, and 30 shows it as given. A status with no entry, such as -1 or 7, leaves the
// earlier text in place.
void TstTransferInfo::statusText_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "x" << "等待下载";
    QTest::newRow("1") << 1 << "" << "准备下载";
    QTest::newRow("2") << 2 << "" << "正在下载";
    QTest::newRow("3") << 3 << "" << "下载暂停";
    QTest::newRow("4") << 4 << "" << "文件已下载";
    QTest::newRow("5") << 5 << "网络错误" << "下载错误:\n网络错误";
    QTest::newRow("10") << 10 << "" << "等待上传";
    QTest::newRow("11") << 11 << "" << "准备上传";
    QTest::newRow("12") << 12 << "" << "正在上传";
    QTest::newRow("13") << 13 << "" << "上传暂停";
    QTest::newRow("14") << 14 << "x" << "文件已上传";
    QTest::newRow("15") << 15 << "网络错误" << "网络错误";
    QTest::newRow("20") << 20 << "" << "正在转换";
    QTest::newRow("21") << 21 << "" << "正在删除";
    QTest::newRow("30") << 30 << "可以上传" << "可以上传";
    QTest::newRow("-1 keeps") << -1 << "ignored" << "before";
    QTest::newRow("7 keeps") << 7 << "ignored" << "before";
}

void TstTransferInfo::statusText()
{
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QString, text);
    // A known starting text, so that "unchanged" can be seen.
    TransferInfo row;
    row.setStatus(TransferInfo::MessageOnly);
    row.setStatusText(QStringLiteral("before"));
    // The status is set before the text because the text chosen depends on the status already
    // held. For -1 and 7 the row still reads "before".
    row.setStatus(TransferInfo::TransferStatus(status));
    row.setStatusText(message);
    QCOMPARE(row.statusText(), text);
}

// The copy constructor carries id, size text, progress, status and time. 2048 bytes reads as
// "2KB", and a txt name has type -1.
void TstTransferInfo::copyKeepsTypeOfUnknownSuffix()
{
    TransferInfo source;
    source.setId(QStringLiteral("a1"));
    source.setFileName(QStringLiteral("notes.txt"));
    source.setSize(2048);
    source.setProgress(500);
    source.setStatus(TransferInfo::Uploading);
    source.setStatusText(QString());
    source.setTime(QStringLiteral("2020-05-01 10:20"));

    const TransferInfo copy(source);
    QCOMPARE(copy.id(), QString("a1"));
    QCOMPARE(copy.fileType(), -1);
    QCOMPARE(copy.sizeText(), QString("2KB"));
    QCOMPARE(copy.progress(), 500);
    QCOMPARE(copy.status(), TransferInfo::Uploading);
    QCOMPARE(copy.time(), QString("2020-05-01 10:20"));

    // The assigned-to row starts with type 1 from "clip.mp4". After assignment it takes the name
    // "notes.txt" but, per the check below, still reports type 1.
    TransferInfo video;
    video.setFileName(QStringLiteral("clip.mp4"));
    video = source; // unknown suffix: the assigned row keeps its type
    QCOMPARE(video.fileType(), 1);
    QCOMPARE(video.fileName(), QString("notes.txt"));
}

// `row == item` holds when item's id occurs inside row's id. "abc123" contains "c12", but not the
// reverse, so the operator is not symmetric. An empty id occurs inside any id, so it equals every
// row.
void TstTransferInfo::equalityIsContainment()
{
    TransferInfo row, item;
    row.setId(QStringLiteral("abc123"));
    item.setId(QStringLiteral("c12"));
    QVERIFY(row == item);
    QVERIFY(!(item == row));
    item.setId(QString());
    QVERIFY(row == item);
}

// The status text is set to empty after the status, so the row shows the status's own text, or the
// message rule for 5, 15 and 30.
static TransferInfo makeRow(const QString &id, const QString &name, qint64 size, int status,
                            const QString &time = QStringLiteral("2020-05-01 10:20"))
{
    TransferInfo info;
    info.setId(id);
    info.setFileName(name);
    info.setSize(size);
    info.setStatus(TransferInfo::TransferStatus(status));
    info.setStatusText(QString());
    info.setTime(time);
    return info;
}

// addRow refuses a second row with an id already listed and returns false, leaving the count at 1.
// selectRow fills the probe from the stored row, which is why fileName reads back "a.pdf".
void TstTransferInfo::addSelectUpdateRemove()
{
    TransferTreeView view;
    QVERIFY(view.addRow(makeRow("f1", "a.pdf", 10, 14)));
    QVERIFY(!view.addRow(makeRow("f1", "other.pdf", 20, 4)));
    QCOMPARE(view.itemModel()->rowCount(), 1);

    TransferInfo probe;
    probe.setId(QStringLiteral("f1"));
    QVERIFY(view.selectRow(probe));
    QCOMPARE(probe.fileName(), QString("a.pdf"));
    probe.setStatus(TransferInfo::Uploading);
    probe.setProgress(420);
    // A single updateRow sends one dataChanged covering columns 0 to 6. Column 4's UserRole holds
    // the progress (420) and column 5's holds the status (12, Uploading).
    QSignalSpy changed(view.itemModel(), &QAbstractItemModel::dataChanged);
    QVERIFY(view.updateRow(probe));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().column(), 0);
    QCOMPARE(changed.at(0).at(1).toModelIndex().column(), 6);
    const QModelIndex progress = view.itemModel()->index(0, 4);
    QCOMPARE(progress.data(Qt::UserRole).toInt(), 420);
    QCOMPARE(view.itemModel()->index(0, 5).data(Qt::UserRole).toInt(), 12);

    TransferInfo missing;
    missing.setId(QStringLiteral("nope"));
    // ignoreMessage needs this exact warning text; if it is not printed, the test fails.
    QTest::ignoreMessage(QtWarningMsg, "ti not in list ti: \"nope\"");
    QVERIFY(!view.selectRow(missing));
    QVERIFY(view.containsRow(probe));
    QVERIFY(view.removeRow(probe));
    QVERIFY(!view.containsRow(probe));
    QCOMPARE(view.itemModel()->rowCount(), 0);
}

void TstTransferInfo::idsThatContainOthersStayApart()
{
    // Server ids such as "15_1" and "5_1": each finds its own row.
    TransferTreeView view;
    // By the containment rule above, "15_1" == probe "5_1" holds. selecting "5_1" still returns
    // "b.pdf", and removing it leaves "15_1", so look-ups here match the whole id.
    QVERIFY(view.addRow(makeRow("15_1", "a.pdf", 10, 14)));
    QVERIFY(view.addRow(makeRow("5_1", "b.pdf", 10, 14)));
    QCOMPARE(view.itemModel()->rowCount(), 2);
    TransferInfo probe;
    probe.setId(QStringLiteral("5_1"));
    QVERIFY(view.selectRow(probe));
    QCOMPARE(probe.fileName(), QString("b.pdf"));
    QVERIFY(view.removeRow(probe));
    probe.setId(QStringLiteral("15_1"));
    QVERIFY(view.containsRow(probe));
}

void TstTransferInfo::errorRowsAreClearedLater()
{
    TransferTreeView view;
    view.addRow(makeRow("d1", "a.zip", 10, 2));
    view.addRow(makeRow("u1", "b.pdf", 10, 12));
    view.addRow(makeRow("ok", "c.pdf", 10, 12));
    // Statuses 5 and 15 mark rows as failed. The view remembers them so clearErrorRows can remove
    // them, and "u1" stays marked even after it is set back to 12.
    TransferInfo failed = makeRow("d1", "a.zip", 10, 5);
    QVERIFY(view.updateRow(failed));
    TransferInfo upFailed = makeRow("u1", "b.pdf", 10, 15);
    QVERIFY(view.updateRow(upFailed));
    // Updated again afterwards: still dropped when the window closes.
    QVERIFY(view.updateRow(makeRow("u1", "b.pdf", 10, 12)));
    QCOMPARE(view.itemModel()->rowCount(), 3);
    view.clearErrorRows();
    QCOMPARE(view.itemModel()->rowCount(), 1);
    QCOMPARE(view.itemModel()->index(0, 0).data().toString(), QString("ok"));
    // A second clear has nothing left to remove.
    view.clearErrorRows();
    QCOMPARE(view.itemModel()->rowCount(), 1);
}

// A file name holding markup reads as it stands in the row and in its tip.
void TstTransferInfo::fileNameTipAsTyped()
{
    const QString name = QStringLiteral("<b>a</b><img src=\"/etc/hostname\">.pdf");
    TransferTreeView view;
    QVERIFY(view.addRow(makeRow("f1", name, 10, 12)));
    // Column 2 holds the file name: both its display text and its tooltip must give back the
    // markup characters as typed.
    const QModelIndex cell = view.itemModel()->index(0, 2);
    QCOMPARE(cell.data().toString(), name);
    QCOMPARE(toolTipShown(cell.data(Qt::ToolTipRole).toString()), name);
}

void TstTransferInfo::updateIdRenamesRow()
{
    TransferTreeView view;
    view.addRow(makeRow("RANDOM40", "a.txt", 10, 12));
    // updateId finds the row by its old id and replaces both id and name. Column 1's UserRole then
    // reads 0 for the pptx name. The old id is no longer found, so a second call warns and returns
    // false.
    QVERIFY(view.updateId("RANDOM40", "99_1", "lesson.pptx"));
    QCOMPARE(view.itemModel()->index(0, 0).data().toString(), QString("99_1"));
    QCOMPARE(view.itemModel()->index(0, 2).data().toString(), QString("lesson.pptx"));
    QCOMPARE(view.itemModel()->index(0, 1).data(Qt::UserRole).toInt(), 0);
    QTest::ignoreMessage(QtWarningMsg, "ti not in list ti: \"RANDOM40\"");
    QVERIFY(!view.updateId("RANDOM40", "x", "y"));
}

void TstTransferInfo::statusHashAndHeaders()
{
    TransferTreeView view;
    view.addRow(makeRow("a", "a.pdf", 1, 14));
    view.addRow(makeRow("b", "b.pdf", 1, 12));
    // statusHash maps each listed id to its current status, one entry per row.
    const auto hash = view.statusHash();
    QCOMPARE(hash.size(), 2);
    QCOMPARE(hash.value("a"), TransferInfo::Uploaded);
    QCOMPARE(hash.value("b"), TransferInfo::Uploading);
    TransferItemModel *model = view.itemModel();
    // The model has seven columns. Only some columns carry a horizontal header: column 0 has none
    // and is hidden in the view, and no vertical headers are given. The name cell has no icon, and
    // rows have no children.
    QCOMPARE(model->columnCount(), 7);
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QString("名称"));
    QCOMPARE(model->headerData(6, Qt::Horizontal).toString(), QString("日期"));
    QVERIFY(!model->headerData(0, Qt::Horizontal).isValid());
    QVERIFY(!model->headerData(2, Qt::Vertical).isValid());
    QVERIFY(!model->index(0, 2).data(Qt::DecorationRole).isValid());
    QCOMPARE(toolTipShown(model->index(0, 2).data(Qt::ToolTipRole).toString()), QString("a.pdf"));
    QCOMPARE(model->rowCount(model->index(0, 0)), 0);
    QVERIFY(view.isColumnHidden(0));
}

void TstTransferInfo::sortingBySizeAndByName()
{
    TransferTreeView view;
    view.addRow(makeRow("1", "b.pdf", 2 * 1024 * 1024, 14, "2020-01-01 10:00")); // "2.00MB"
    view.addRow(makeRow("2", "c.pdf", 900, 12, "2021-01-01 10:00"));              // "900B"
    view.addRow(makeRow("3", "a.pdf", 300 * 1024, 4, "2019-01-01 10:00"));        // "300KB"
    // view.model() is the sorting proxy over itemModel(), so reading rows through it gives the
    // shown order.
    QAbstractItemModel *proxy = view.model();
    auto order = [&] {
        QStringList ids;
        for (int r = 0; r < proxy->rowCount(); ++r)
            ids << proxy->index(r, 0).data().toString();
        return ids;
    };
    // Newest first by default.
    QCOMPARE(order(), QStringList({"2", "1", "3"}));
    // As text, "2.00MB" < "300KB" < "900B" would give 1,3,2. Sorting by bytes instead gives 900 <
    // 307200 < 2097152, which is 2,3,1.
    view.sortByColumn(3, Qt::AscendingOrder); // bytes, not the size text
    QCOMPARE(order(), QStringList({"2", "3", "1"}));
    // Column 4 has no display text, so the rows fall back to their names: a(3), b(1), c(2).
    view.sortByColumn(4, Qt::AscendingOrder); // no text: by name
    QCOMPARE(order(), QStringList({"3", "1", "2"}));
    view.sortByColumn(1, Qt::DescendingOrder);
    QCOMPARE(order(), QStringList({"2", "1", "3"}));
}

void TstTransferInfo::currentRowSignal()
{
    TransferTreeView view;
    view.addRow(makeRow("x1", "a.pdf", 1, 12));
    view.addRow(makeRow("x2", "b.pdf", 1, 30));
    QSignalSpy spy(&view, &TransferTreeView::signalCurrentItemChange);
    // Both rows share one time, so which id sorts first is read from the proxy rather than
    // assumed.
    const QModelIndex first = view.model()->index(0, 2);
    const QString firstId = first.sibling(0, 0).data().toString();
    view.setCurrentIndex(first);
    QCOMPARE(spy.count(), 1);
    // The signal carries the current row's id first and its status second.
    QCOMPARE(spy.last().at(0).toString(), firstId);

    // The selected row changes state: the owner hears of it again.
    TransferInfo row;
    row.setId(firstId);
    QVERIFY(view.selectRow(row));
    row.setStatus(TransferInfo::UploadFailed);
    row.setStatusText(QStringLiteral("上传失败"));
    view.updateRow(row);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.last().at(1).value<TransferInfo::TransferStatus>(), TransferInfo::UploadFailed);

    // Another row's change is not reported.
    TransferInfo other;
    // This picks whichever of the two rows is not current.
    other.setId(firstId == "x1" ? "x2" : "x1");
    QVERIFY(view.selectRow(other));
    other.setProgress(10);
    view.updateRow(other);
    QCOMPARE(spy.count(), 2);

    // No row: empty id and status 30.
    view.setCurrentIndex(QModelIndex());
    QCOMPARE(spy.count(), 3);
    QCOMPARE(spy.last().at(0).toString(), QString());
    QCOMPARE(spy.last().at(1).value<TransferInfo::TransferStatus>(), TransferInfo::MessageOnly);
}

// This counts pixels with strong blue, little red and middling green. On the white background only
// painted bar pixels pass.
static int bluePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > 200 && c.red() < 80 && c.green() > 100 && c.green() < 160)
                ++count;
        }
    }
    return count;
}

void TstTransferInfo::progressBarPainting()
{
    TransferTreeView view;
    view.addRow(makeRow("c", "conv.pdf", 1, 20));
    view.addRow(makeRow("f", "done.pdf", 1, 14));
    // Both rows are brought to full progress (1000), so only their status can make the painted
    // bars differ.
    for (const QString &id : {QStringLiteral("c"), QStringLiteral("f")}) {
        TransferInfo row;
        row.setId(id);
        view.selectRow(row);
        row.setProgress(1000);
        view.updateRow(row);
    }
    auto *delegate = qobject_cast<QStyledItemDelegate *>(view.itemDelegate());
    QVERIFY(delegate);
    auto paintRow = [&](const QString &id) {
        TransferItemModel *model = view.itemModel();
        int row = -1;
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, 0).data().toString() == id)
                row = r;
        QImage image(60, 40, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 60, 40);
        // Column 4 is the progress column. The delegate paints it straight into a 60x40 image,
        // without a visible view.
        delegate->paint(&painter, option, model->index(row, 4));
        painter.end();
        return image;
    };
    // A converting row shows its filled bar; a finished one shows none.
    QVERIFY(bluePixels(paintRow("c")) > 100);
    QCOMPARE(bluePixels(paintRow("f")), 0);
}

void TstTransferInfo::columnWidths()
{
    // The scale factor is set to 1.0 before the view is built so the fixed widths below are
    // unscaled.
    g_scaleFactor = 1.0;
    TransferTreeView view;
    view.resize(900, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.columnWidth(1), 40);
    QCOMPARE(view.columnWidth(3), 80);
    // The last column also takes what is left of the width.
    QVERIFY(view.columnWidth(6) >= 120);
    // Column 2 gets the 900 pixels less 420, the width the other shown columns take together at
    // scale 1.0.
    QCOMPARE(view.columnWidth(2), 900 - 420);
}

QTEST_MAIN(TstTransferInfo)
#include "tst_transferinfo.moc"
