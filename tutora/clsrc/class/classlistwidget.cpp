/*
 * A paged list of class cards. requestFirstPage and the scroll bar emit page requests, the owner
 * answers with appendGroupInfos, and a paging row kept at the bottom shows the load state. pages
 * counts the full pages received, so the next request asks for pages + 1. state gates the scroll
 * bar so that only one request is open at a time.
 */
#include "class/classlistwidget.h"

#include "class/classinfowidget.h"
#include "networktimes/cnetwork.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

#include <QLabel>
#include <QPointer>
#include <QScrollBar>

ClassListWidget::ClassListWidget(const QString &type, int mode, QWidget *parent)
    : QListWidget(parent), listType(type), cardMode(mode)
{
    setObjectName(QStringLiteral("ClassListWidget"));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFocusPolicy(Qt::NoFocus);
    setSelectionMode(QAbstractItemView::NoSelection);
    setStyleSheet(QStringLiteral(
        "QListWidget::item{height:100px;margin:10px;background-color:white;background-clip:content;}"
        "QListWidget::disabled{background-color:transparent;}"));
    verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical{width:8px;background:transparent;margin:0px;}"
        "QScrollBar::handle:vertical{border-radius:4px;min-height:30px;background:rgba(0,0,0,20%);}"
        "QScrollBar::handle:vertical:hover{background:rgba(0,0,0,50%);}"
        "QScrollBar::handle:vertical:pressed{background:rgba(0,0,0,40%);}"
        "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{background:transparent;}"
        "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}"));

    // The paging row is the first item created, and every card is inserted before it, so it stays
    // the last row.
    pagingItem = new QListWidgetItem(this);
    // With only the enabled flag set, the row cannot be selected.
    pagingItem->setFlags(Qt::ItemIsEnabled);
    pagingLabel = new QLabel(this);
    pagingLabel->setObjectName(QStringLiteral("pagingLabel"));
    pagingLabel->setAlignment(Qt::AlignCenter);
    pagingLabel->setStyleSheet(QStringLiteral("QLabel{color:#C0C0C0}"));
    setItemWidget(pagingItem, pagingLabel);
    // Until a page is asked for, the list says there is no more to load and the scroll bar asks
    // for nothing.
    setLoadState(NoMorePages);

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            &ClassListWidget::slotVerticalBarChanged);
}

ClassListWidget::~ClassListWidget() = default;

QString ClassListWidget::pagingText() const
{
    return pagingLabel->text();
}

void ClassListWidget::setLoadState(int value)
{
    // Any value is stored; an unlisted one leaves the text as it was.
    state = value;
    switch (value) {
    case MorePages:
        pagingLabel->setText(QStringLiteral("加载更多"));
        break;
    case Loading:
        pagingLabel->setText(QStringLiteral("正在加载..."));
        break;
    case NoMorePages:
        pagingLabel->setText(QStringLiteral("没有更多了"));
        break;
    case LoadFailed:
        pagingLabel->setText(QStringLiteral("网络连接异常，加载数据失败！\n请检查您的网络连接后点击刷新重试！"));
        break;
    default:
        break;
    }
}

void ClassListWidget::requestFirstPage()
{
    LOG_ENTRY(Debug) << "type:" << listType;
    setLoadState(Loading);
    // Cards already shown are not removed here; the count restarts, so after a full first page the
    // next scroll asks for page 2.
    pages = 0;
    emit signalRequestGroupInfo(listType, 1);
}

void ClassListWidget::appendGroupInfos(const QList<GroupInfo> &list)
{
    LOG_ENTRY(Debug) << "type:" << listType << "count:" << list.size();
    // An out-of-step clock is corrected by the offset measured at start: asking a time
    // server here would hold the whole window for seconds.
    const QDateTime now = g_timeOutOfSync ? g_networkTime.currentTime()
                                          : QDateTime::currentDateTime();
    // Every card of one page is judged against the single time read above.
    for (const GroupInfo &info : list) {
        auto *item = new QListWidgetItem();
        auto *card = new ClassInfoWidget(cardMode, this);
        card->setGroupInfo(info, now);
        connect(card, &ClassInfoWidget::signalEnterButtonClicked, this,
                &ClassListWidget::signalEnterButtonClicked);
        // Inserting at count() - 1 places each card just above the paging row and keeps the
        // received order.
        insertItem(count() > 0 ? count() - 1 : 0, item);
        setItemWidget(item, card);
    }
    // A page shorter than pageSize ends the list. 20 entries raise pages from 0 to 1 and allow
    // page 2; 7 entries set NoMorePages and leave pages unchanged.
    if (list.size() < pageSize) {
        setLoadState(NoMorePages);
    } else {
        setLoadState(MorePages);
        ++pages;
    }
}

void ClassListWidget::clearItems()
{
    // Stopping at one item keeps the paging row, which is last, so item 0 is a card on every pass.
    while (count() > 1) {
        // The card may be the sender of the click that led here: it goes later.
        const QPointer<QWidget> card = itemWidget(item(0));
        delete takeItem(0);
        // The QPointer becomes null if the widget is already gone, so hide and deleteLater only
        // touch a live card.
        if (card) {
            card->hide();
            card->deleteLater();
        }
    }
    pages = 0;
}

void ClassListWidget::slotVerticalBarChanged(int value)
{
    // Loading happens only at the very bottom while more pages exist. Setting Loading before
    // emitting stops further scroll moves from sending the same request again.
    if (value != verticalScrollBar()->maximum() || state != MorePages)
        return;
    LOG_ENTRY(Debug) << "type:" << listType << "page:" << pages + 1;
    setLoadState(Loading);
    emit signalRequestGroupInfo(listType, pages + 1);
}
