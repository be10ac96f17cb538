/*
 * Builds a framed window around one content widget: a coloured title bar with icon, title, version
 * and class labels and minimise, maximise and close buttons above the content, on top of
 * FramelessWindow. One flag word drives the look through applyFlags, which the constructor,
 * setFlags and show(flags) run; the first show then sizes the frame to the content and centres it
 * on its screen. The frame shows, hides and closes the content along with itself, and deletes
 * itself later once the content is destroyed. Button pictures are picked by style-sheet selectors
 * on a "state" property of small or large.
 */
#include "window/titleview.h"

#include "utils/globalvalues.h"
#include "utils/logentry.h"
#include "window/titlebarwidget.h"
#include "window/windowresources.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Resource prefix of every title-bar button picture; names passed to buttonStyle are appended to
// it.
const QString kPictures = QStringLiteral(":/clsrc/image/titleview/");

// Normal, hover and pressed pictures for the small and the large bar, chosen by the
// button's "state" property.
QString buttonStyle(const QStringList &small, const QStringList &large)
{
    QString s;
    // Index i pairs each pseudo-state with picture i of both lists, so each list needs three names
    // in normal, hover, pressed order.
    const char *pseudo[] = {"", ":hover", ":pressed"};
    for (int i = 0; i < 3; ++i) {
        // For example, i = 1 with "min-2.png" gives
        // QPushButton[state="small"]:hover{...border-image:url(:/clsrc/image/titleview/min-2.png);}.
        s += QStringLiteral("QPushButton[state=\"small\"]%1{background-color:transparent;border:none;"
                            "border-image:url(%2%3);}")
                 .arg(QLatin1String(pseudo[i]), kPictures, small.at(i));
        s += QStringLiteral("QPushButton[state=\"large\"]%1{background-color:transparent;border:none;"
                            "border-image:url(%2%3);}")
                 .arg(QLatin1String(pseudo[i]), kPictures, large.at(i));
    }
    return s;
}

} // namespace

// The outer layout stacks the bar at stretch 0 over centerLayout at stretch 1, so the content
// takes all extra height; these 8-pixel margins are replaced by applyFlags.
void TitleView::Form::setupUi(QWidget *frame)
{
    frame->resize(557, 376);
    titleViewLayout = new QVBoxLayout(frame);
    titleViewLayout->setObjectName(QStringLiteral("titleViewLayout"));
    titleViewLayout->setSpacing(0);
    titleViewLayout->setContentsMargins(8, 8, 8, 8);

    titleWidget = new TitleBarWidget(frame);
    titleWidget->setObjectName(QStringLiteral("titleWidget"));
    titleLayout = new QHBoxLayout(titleWidget);
    titleLayout->setObjectName(QStringLiteral("titleLayout"));
    titleLayout->setSpacing(0);
    titleLayout->setContentsMargins(4, 0, 2, 2);

    widgetLayout = new QHBoxLayout();
    widgetLayout->setObjectName(QStringLiteral("widgetLayout"));
    widgetLayout->setSpacing(10);
    widgetLayout->setContentsMargins(0, 0, 0, 0);
    iconButton = new QToolButton(titleWidget);
    iconButton->setObjectName(QStringLiteral("iconButton"));
    iconButton->setStyleSheet(
        QStringLiteral("border-image: url(:/clsrc/image/titleview/title.png);"));
    iconLabel = new QLabel(titleWidget);
    iconLabel->setObjectName(QStringLiteral("iconLabel"));
    titleName = new QLabel(titleWidget);
    titleName->setObjectName(QStringLiteral("titleName"));
    titleName->setStyleSheet(QStringLiteral("color: rgb(240, 240, 240);"));
    versionLabel = new QLabel(titleWidget);
    versionLabel->setObjectName(QStringLiteral("versionLabel"));
    versionLabel->setStyleSheet(QStringLiteral("color: rgb(240, 240, 240);"));
    indexButton = new QToolButton(titleWidget);
    indexButton->setObjectName(QStringLiteral("indexButton"));
    indexButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    widgetLayout->addWidget(iconButton);
    widgetLayout->addWidget(iconLabel);
    widgetLayout->addWidget(titleName);
    widgetLayout->addWidget(versionLabel);
    widgetLayout->addWidget(indexButton);

    controlLayout = new QHBoxLayout();
    controlLayout->setObjectName(QStringLiteral("controlLayout"));
    controlLayout->setSpacing(0);
    minButton = new QPushButton(titleWidget);
    minButton->setObjectName(QStringLiteral("minButton"));
    maxButton = new QPushButton(titleWidget);
    maxButton->setObjectName(QStringLiteral("maxButton"));
    exitButton = new QPushButton(titleWidget);
    exitButton->setObjectName(QStringLiteral("exitButton"));
    // The buttons never take keyboard focus, so clicking them leaves focus in the content.
    for (QPushButton *b : {minButton, maxButton, exitButton})
        b->setFocusPolicy(Qt::NoFocus);
    controlLayout->addWidget(minButton);
    controlLayout->addWidget(maxButton);
    controlLayout->addWidget(exitButton);

    titleLayout->addLayout(widgetLayout);
    titleLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    titleLayout->addLayout(controlLayout);
    // Stretch index 1 is the spacer, which takes the spare width and pushes the control buttons to
    // the right end.
    titleLayout->setStretch(1, 10);

    centerLayout = new QVBoxLayout();
    centerLayout->setObjectName(QStringLiteral("centerLayout"));
    centerLayout->setSpacing(0);
    titleViewLayout->addWidget(titleWidget, 0);
    titleViewLayout->addLayout(centerLayout, 1);

    // The maximise button gets its pictures from setMaxButtonPictures, as they change with the
    // maximised state.
    minButton->setStyleSheet(buttonStyle({"min-1.png", "min-2.png", "min-3.png"},
                                         {"min-11.png", "min-12.png", "min-13.png"}));
    exitButton->setStyleSheet(buttonStyle({"close-1.png", "close-2.png", "close-3.png"},
                                          {"close-11.png", "close-12.png", "close-13.png"}));
}

// Bit 0x8 asks for an opaque frame; otherwise the base makes it translucent only when a compositor
// runs.
TitleView::TitleView(QWidget *content, const QString &title, unsigned int flags,
                     QWidget *parent)
    : FramelessWindow(!(flags & 0x8), parent), ui(new Form), content(content)
{
    LOG_ENTRY(Debug) << "title:" << title << "flags:" << Qt::hex << flags;
    windowResourcesInitial();
    ui->setupUi(this);
    titleColor = QColor(0, 129, 255);

    if (content) {
        // Adding the content to the layout makes it a child of the frame; the destroyed connection
        // makes the frame delete itself when the content goes.
        ui->centerLayout->addWidget(content);
        connect(content, &QObject::destroyed, this, &TitleView::slotCenterWidgetDestroyed);
    }

    setTitle(title);
    flagWord = flags;
    // Needs ui built: applyFlags sets button visibility, margins, border width, modality, bar
    // height and window options from flagWord.
    applyFlags();

    ui->iconLabel->hide();
    ui->iconButton->setFixedSize(27, 27);
    ui->iconButton->setCursor(Qt::PointingHandCursor);
    ui->versionLabel->setText(QStringLiteral("V%1").arg(g_appVersion));
    ui->indexButton->setEnabled(false);
    ui->indexButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ui->indexButton->setStyleSheet(
        QStringLiteral("QToolButton{color:white;background-color:transparent;border:none;}"));
    setMaxButtonPictures(false);
    // The bar becomes the base's title area: a press on its empty parts, or on a registered
    // caption widget such as the title label, is a caption hit that drags the window.
    setTitleWidget(ui->titleWidget);
    addCaptionWidget(ui->titleName);
    setBackgroundColor(Qt::white);
    // Frame band and bar are painted in the same colour.
    setBorderColor(titleColor);
    ui->titleWidget->setBarColor(titleColor);
    ui->titleWidget->setStyleSheet(
        QStringLiteral("QWidget{background-color:%1;}").arg(titleColor.name()));

    connect(ui->minButton, &QPushButton::clicked, this, &TitleView::slotMinButtonClicked);
    connect(ui->maxButton, &QPushButton::clicked, this, &TitleView::slotMaxButtonClicked);
    connect(ui->exitButton, &QPushButton::clicked, this, &TitleView::slotExitButtonClicked);
    connect(ui->iconButton, &QToolButton::clicked, this, &TitleView::slotIndexButtonClicked);
    // A double click on an active bar toggles maximise exactly as the maximise button does.
    connect(ui->titleWidget, &TitleBarWidget::signalShowMax, this,
            &TitleView::slotMaxButtonClicked);
    // The first show will size the frame to the content once.
    pendingFirstShow = true;
}

TitleView::~TitleView()
{
    LOG_ENTRY(Info);
    // The content is our child: ~QWidget deletes it after this part of the object is gone.
    if (content)
        disconnect(content, &QObject::destroyed, this, &TitleView::slotCenterWidgetDestroyed);
    delete ui;
}

void TitleView::show()
{
    // Only the first show fits the frame, so later shows keep whatever size the window has.
    if (pendingFirstShow)
        fitToContent();
    QWidget::show();
}

void TitleView::show(unsigned int flags)
{
    // The frame is fitted with the flag word in force before this call; the new flags are applied
    // afterwards.
    if (pendingFirstShow)
        fitToContent();
    flagWord = flags;
    applyFlags();
    QWidget::show();
}

void TitleView::setTitle(const QString &title)
{
    titleText = title;
    // The label shows the title after one leading space; the window title gets it bare.
    ui->titleName->setText(QStringLiteral(" ") + title);
    ui->titleName->setStyleSheet(QStringLiteral("font:bold;color:#fff;"));
    ui->titleName->adjustSize();
    setWindowTitle(title);
    ui->titleName->setAlignment(Qt::AlignCenter);
}

void TitleView::setFlags(unsigned int flags)
{
    flagWord = flags;
    applyFlags();
}

void TitleView::setFixedWindowSize(const QSize &size)
{
    setResizable(false);
    // Setting 0x40 keeps the window unresizable through any later applyFlags and makes
    // fitToContent use a fixed size.
    flagWord |= 0x40;
    setFixedSize(size);
}

void TitleView::addCustomWidget(QWidget *w)
{
    if (!w) {
        qWarning() << "TitleView::addCustomWidget w is null!";
        return;
    }
    ui->widgetLayout->addWidget(w);
    addCaptionWidget(w);
    // Custom widgets join the left group, so they follow the large-bar rule here and in every
    // later applyFlags.
    w->setVisible(flagWord & 0x400);
}

void TitleView::setClassTitleVisible(bool on)
{
    if (!on) {
        ui->indexButton->hide();
        return;
    }
    // For example, class title "A" and lecturer "B" give "A(B)".
    ui->indexButton->setText(g_classTitle + QStringLiteral("(") + g_lectName + QStringLiteral(")"));
    // Shown with the large bar, which shows every widget of the left group but the title.
    ui->indexButton->setVisible(flagWord & 0x400);
}

void TitleView::setWideMargins(bool wide)
{
    // Margin and border width change together, leaving flagWord alone, so the next applyFlags
    // resets them from shadowMargin.
    const int m = wide ? 8 : 2;
    ui->titleViewLayout->setContentsMargins(m, m, m, m);
    setBorderWidth(m);
}

void TitleView::applyFlags()
{
    const unsigned int f = flagWord;
    // Bits 0x1, 0x2 and 0x4 hide the close, minimise and maximise buttons; the last two also tell
    // the base the window cannot be minimised or maximised.
    ui->exitButton->setVisible(!(f & 0x1));
    ui->minButton->setVisible(!(f & 0x2));
    setMinimizable(!(f & 0x2));
    ui->maxButton->setVisible(!(f & 0x4));
    setMaximizable(!(f & 0x4));

    // Layout margin equals border width so the content sits just inside the frame band.
    const int m = shadowMargin();
    ui->titleViewLayout->setContentsMargins(m, m, m, m);
    setBorderWidth(m);

    // Without bit 0x10 the window blocks input to every other window of the application.
    setWindowModality((f & 0x10) ? Qt::NonModal : Qt::ApplicationModal);
    ui->titleName->setVisible(!(f & 0x20));

    setResizable(!(f & 0x40));
    setMovable(!(f & 0x80));
    // setStayOnTop recreates the native window only when the hint actually changes.
    setStayOnTop(f & 0x100);

    // Bit 0x400 picks the large bar: there the title label is hidden and every other left-group
    // widget shown; the small bar shows the title label alone.
    const bool large = f & 0x400;
    for (int i = 0; i < ui->widgetLayout->count(); ++i) {
        QWidget *w = ui->widgetLayout->itemAt(i)->widget();
        if (!w)
            continue;
        if (w == ui->titleName)
            w->setVisible(!large);
        else
            w->setVisible(large);
    }
    const int barHeight = large ? largeBarHeight : smallBarHeight;
    ui->titleWidget->setFixedHeight(barHeight);
    // The bottom margin of barHeight - 25 lifts the buttons to the top; a 35-pixel bar, for
    // instance, gets a margin of 10.
    ui->controlLayout->setContentsMargins(0, 0, 0, barHeight - 25);
    const QSize buttonSize = large ? QSize(40, 32) : QSize(25, 25);
    const QString state = large ? QStringLiteral("large") : QStringLiteral("small");
    for (QPushButton *b : {ui->minButton, ui->maxButton, ui->exitButton}) {
        b->setFixedSize(buttonSize);
        b->setProperty("state", state);
        // Changing a dynamic property does not restyle a widget by itself; unpolish and polish
        // make the [state=...] selectors apply again.
        b->style()->unpolish(b);
        b->style()->polish(b);
        b->update();
    }

    // Bit 0x100000 lets the bar handle drags and double clicks itself, with 0x4 also turning off
    // double-click maximise and 0x80 turning off press-move.
    ui->titleWidget->setActive(f & 0x100000);
    if (f & 0x100000) {
        ui->titleWidget->setDoubleClickMaximize(!(f & 0x4));
        ui->titleWidget->setPressMove(!(f & 0x80));
    }
}

int TitleView::shadowMargin() const
{
    // A thin frame, or one built opaque for want of a compositor, has no shadow band.
    return (flagWord & 0x8) || !isTranslucent() ? 2 : 8;
}

void TitleView::fitToContent()
{
    // Cleared first, so whichever show reaches here fits the frame only once.
    pendingFirstShow = false;
    const int m = shadowMargin();
    const QSize contentSize = content ? content->size() : QSize(0, 0);
    // For example, content 400 x 300, margin 8 and a 30-pixel bar give 416 x 346; the bar's height
    // is the fixed one set by applyFlags.
    const QSize frameSize(contentSize.width() + 2 * m,
                          contentSize.height() + 2 * m + ui->titleWidget->height());
    if (flagWord & 0x40) {
        setResizable(false);
        flagWord |= 0x40;
        setFixedSize(frameSize);
    } else {
        // A resizable frame may grow but never shrinks below the content's starting size.
        setMinimumSize(frameSize);
        resize(frameSize);
    }
    // Centred within the available area of the frame's own screen.
    QScreen *s = QWidget::screen();
    if (!s)
        return;
    const QRect area = s->availableGeometry();
    // For example, an available area at (0,0) 1920 wide with a 416-wide frame gives x = (1920 -
    // 416) / 2 = 752.
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

void TitleView::setMaxButtonPictures(bool maximised)
{
    if (maximised)
        ui->maxButton->setStyleSheet(buttonStyle({"max-4.png", "max-5.png", "max-6.png"},
                                                 {"max-14.png", "max-15.png", "max-16.png"}));
    else
        ui->maxButton->setStyleSheet(buttonStyle({"max-1.png", "max-2.png", "max-3.png"},
                                                 {"max-11.png", "max-12.png", "max-13.png"}));
}

void TitleView::slotMinButtonClicked()
{
    showMinimized();
}

void TitleView::slotMaxButtonClicked()
{
    if (isMaximized()) {
        showNormal();
        setMaxButtonPictures(false);
        emit signalRestoreOrMaxsize(false);
    } else {
        showMaximized();
        emit signalRestoreOrMaxsize(true);
        setMaxButtonPictures(true);
    }
}

void TitleView::slotExitButtonClicked()
{
    // With bit 0x200000 the close button only emits signalCustomClose and the window stays open;
    // its receiver decides what follows.
    if (flagWord & 0x200000) {
        emit signalCustomClose();
        return;
    }
    // The :hover picture follows this attribute; clearing it keeps the button from showing its
    // hover picture when the frame is shown again.
    ui->exitButton->setAttribute(Qt::WA_UnderMouse, false);
    close();
}

void TitleView::slotIndexButtonClicked()
{
    // Opens the server's site in the default browser over plain HTTP.
    QDesktopServices::openUrl(QUrl(QStringLiteral("http://%1").arg(g_socketHost)));
}

void TitleView::slotPrimeButtonClicked()
{
    QDesktopServices::openUrl(
        QUrl(QStringLiteral("http://%1/login.html?jump=memberRight.html").arg(g_socketHost)));
}

void TitleView::slotCenterWidgetDestroyed(QObject *obj)
{
    // Only the tracked content counts; the frame is deleted once control returns to the event
    // loop, not inside this slot.
    if (obj == content) {
        content = nullptr;
        deleteLater();
    }
}

void TitleView::closeEvent(QCloseEvent *event)
{
    // Cleared here as well, so closing by any route resets the hover picture.
    ui->exitButton->setAttribute(Qt::WA_UnderMouse, false);
    // signalClose goes out before the content is closed.
    emit signalClose();
    if (content)
        content->close();
    FramelessWindow::closeEvent(event);
}

void TitleView::showEvent(QShowEvent *event)
{
    // Content visibility follows the frame's own show and hide events.
    if (content)
        content->show();
    FramelessWindow::showEvent(event);
}

void TitleView::hideEvent(QHideEvent *event)
{
    if (content)
        content->hide();
    FramelessWindow::hideEvent(event);
}
