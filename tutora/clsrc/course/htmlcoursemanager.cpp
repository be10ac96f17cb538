/*
 * Shows an HTML5 package in a disabled web view under the drawing board and keeps its page and
 * step in line with the class. openHtmlFile checks the package files before it changes anything,
 * then loads the page and polls the player until it answers, which sets ready and jumps to the
 * stored position. The moves (next, front, change) update page and step, switch the board's
 * drawing, store the position in fileRegistry, send it by origin and then drive the player.
 * Positions and rates that arrive before the player is ready are stored and applied when it
 * answers.
 */
#include "course/htmlcoursemanager.h"

#include "container/filegraphsethash.h"
#include "course/coursepagelimit.h"
#include "course/coursesend.h"
#include "course/html5package.h"
#include "course/html5pageguard.h"
#include "course/picturefiles.h"
#include "paint/drawboard.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

#include <QTimer>
#include <QWebFrame>
#include <QWebSettings>
#include <QWebView>

HtmlCourseManager::HtmlCourseManager(DrawBoard *board, QWebView *view, QLabel *label,
                                     QObject *parent)
    : CourseBoardManager(board, label, "HTML5", parent), webView(view),
      guard(new Html5PageGuard(view->page(), this)), htmlFile(new QString),
      pollTimer(new QTimer(this))
{
    LOG_ENTRY(Debug);
    // The board above the page takes every input.
    webView->setEnabled(false);
    // Keeps no earlier page in the memory cache; this setting is global and affects every web view
    // in the program.
    QWebSettings::globalSettings()->setMaximumPagesInCache(0);
    pollTimer->setInterval(pollMs);
    connect(pollTimer, &QTimer::timeout, this, &HtmlCourseManager::slotHtmlMsTimeOut);
}

HtmlCourseManager::~HtmlCourseManager()
{
    LOG_ENTRY(Debug);
    pollTimer->stop();
    delete htmlFile;
}

void HtmlCourseManager::sendStep(GlobalEnum::PPMFromType origin)
{
    PPtMessage message(PPtMessage::PageChange);
    message.setDrawControl(currentControl());
    routePosition(message, origin);
}

void HtmlCourseManager::storePosition()
{
    // Stored so that a later open of the file, or the end of the poll, resumes here.
    fileRegistry->insertPageId(*fileIdAll, page);
    fileRegistry->insertStepId(*fileIdAll, step);
}

QVariant HtmlCourseManager::runScript(const QString &expression)
{
    return webView->page()->mainFrame()->evaluateJavaScript(expression);
}

void HtmlCourseManager::jumpTo(unsigned int toStep, unsigned int toPage)
{
    // The player takes the step first and counts pages from 1; page 0, step 2 becomes
    // JumpToAnim(2, 1).
    runScript(QStringLiteral("Presentation.JumpToAnim(%1, %2)").arg(toStep).arg(toPage + 1));
}

bool HtmlCourseManager::openHtmlFile(const QString &fia, GlobalEnum::PPMFromType origin)
{
    LOG_ENTRY(Info) << "fileIdAll:" << fia << "origin:" << origin;
    const QString folder = PictureFiles::folderOf(fia);
    const QString html = Html5Package::findHtmlFile(folder);
    if (html.isEmpty()) {
        qWarning().noquote() << "htmlFile is null!";
        return false;
    }
    QImage picture;
    PictureFiles::loadPicture(Html5Package::slidePicturePath(folder), picture);
    // The slide picture gives the slide size; a size of 0x0 means it could not be loaded.
    if (picture.width() == 0 && picture.height() == 0) {
        qWarning().noquote() << "htmlSize = 0!";
        return false;
    }
    const unsigned int count = Html5Package::readSlideCount(Html5Package::outlinePath(folder));
    if (count == 0) {
        qWarning().noquote() << "pageCount = 0!";
        return false;
    }
    // Only a package that passed every check replaces what is shown.
    *fileIdAll = fia;
    *htmlFile = html;
    pictureImage = picture;
    slideSize = picture.size();
    pageCount = count;
    board->setDefaultSize(slideSize);
    pageList = fileRegistry->getPageGraphSetList(pageCount, fia);
    unsigned int storedPage = fileRegistry->selectPageId(fia);
    step = fileRegistry->selectStepId(fia);
    // A stored position past the last slide is reset to the start and written back.
    if (storedPage >= pageCount) {
        qWarning().noquote() << "the stored page is beyond the file! page:" << storedPage
                             << "pageCount:" << pageCount;
        storedPage = 0;
        step = 0;
        storePosition();
    }
    switchBoardTo(storedPage, false);

    PPtMessage message(PPtMessage::OpenFile);
    message.setDrawControl(currentControl());
    routePosition(message, origin);
    // A lecturer opening from their own interface also sends the current rate, to the class and
    // out.
    if (g_isLect && origin == GlobalEnum::FromOwnUi) {
        message.setRate(rate);
        message.setPpmType(PPtMessage::rateChange);
        CourseSend::toClass(message);
        emit signalSendPPtMessageOut(message);
    }

    // Cleared before the load, so moves made meanwhile are only stored until the poll sees the
    // player answer.
    ready = false;
    guard->setPackageFolder(folder);
    loadedUrl = QUrl::fromLocalFile(html);
    webView->load(loadedUrl);
    pollTimer->start();
    // Refits with the last centre size, because the slide size may have changed.
    slotCenterWidgetResize(centreSize);
    return true;
}

void HtmlCourseManager::slotHtmlMsTimeOut()
{
    // Until the package's own document is in place, an answer would come from the page before.
    QVariant answer;
    // Compared with the loaded URL, so that a check made while the old page is still shown yields
    // an invalid answer.
    if (webView->page()->mainFrame()->url() == loadedUrl)
        answer = runScript(QStringLiteral("Presentation.CurrentStatus()"));
    if (!Html5Package::isReadyAnswer(answer)) {
        qDebug().noquote() << "Invalid res";
        return;
    }
    pollTimer->stop();
    ready = true;
    // A change that arrived while the player was loading was stored; this shows it.
    unsigned int storedPage = fileRegistry->selectPageId(*fileIdAll);
    // A stored page that is out of range keeps the page shown now.
    if (storedPage >= pageCount)
        storedPage = page;
    const unsigned int storedStep = fileRegistry->selectStepId(*fileIdAll);
    jumpTo(storedStep, storedPage);
    slotCenterWidgetResize(centreSize);
}

bool HtmlCourseManager::nextHtmlStep(GlobalEnum::PPMFromType origin)
{
    if (!isFileOpen())
        return false;
    unsigned int clicks = 0;
    if (!Html5Package::readClickCount(runScript(QStringLiteral("Presentation.ClickCount()")),
                                      clicks)) {
        qDebug().noquote() << "Presentation.ClickCount() toUInt failed!";
        return false;
    }
    unsigned int newPage = page;
    // Example: with 3 clicks on page 0 of 5, step 2 goes to 3, and step 3 goes to page 1, step 0.
    if (step < clicks) {
        ++step;
    } else if (page + 1 < pageCount) {
        newPage = page + 1;
        step = 0;
    } else {
        qDebug().noquote() << "pageId >= pageCount!";
        return false;
    }
    if (newPage != page)
        switchBoardTo(newPage, true);
    sendStep(origin);
    storePosition();
    jumpTo(step, page);
    return true;
}

bool HtmlCourseManager::frontHtmlStep(GlobalEnum::PPMFromType origin)
{
    if (!isFileOpen())
        return false;
    unsigned int clicks = 0;
    if (!Html5Package::readClickCount(runScript(QStringLiteral("Presentation.ClickCount()")),
                                      clicks)) {
        qWarning().noquote() << "Presentation.ClickCount() toUInt failed!";
        return false;
    }
    unsigned int newPage = page;
    if (step > 0) {
        --step;
    } else if (page > 0) {
        // Over a slide boundary back lands on the start of the slide before.
        newPage = page - 1;
        step = 0;
    } else {
        qWarning().noquote() << "pageId <= 0!";
        return false;
    }
    if (newPage != page)
        switchBoardTo(newPage, true);
    storePosition();
    sendStep(origin);
    // Inside a slide, one step back uses the player's own Prev; at step 0, it jumps to the slide's
    // start.
    if (step != 0)
        runScript(QStringLiteral("Presentation.Prev()"));
    else
        jumpTo(0, page);
    return true;
}

bool HtmlCourseManager::changeHtmlStep(int newPage, int newStep, GlobalEnum::PPMFromType origin)
{
    LOG_ENTRY(Info) << "page:" << newPage << "step:" << newStep << "origin:" << origin;
    if (!isFileOpen() || newPage < 0 || unsigned(newPage) >= pageCount) {
        qWarning().noquote() << "pageId:" << newPage << "pageCount:" << pageCount;
        return false;
    }
    if (newStep < 0) {
        qWarning().noquote() << "the step is negative! stepId:" << newStep;
        return false;
    }
    // Example: from page 2, step 4, a request for page 2, step 3 is one step back and uses Prev.
    const bool oneBack = unsigned(newPage) == page && unsigned(newStep) + 1 == step;
    if (unsigned(newPage) != page)
        switchBoardTo(unsigned(newPage), true);
    step = unsigned(newStep);
    storePosition();
    sendStep(origin);
    // Only a move from the server updates the combobox; a move from the own interface is already
    // shown there.
    if (origin == GlobalEnum::FromServer)
        emit signalSetPageCombox(int(page), int(pageCount));
    // While the player is loading, the position is only stored; the poll jumps to it once the
    // player is ready.
    if (ready) {
        if (oneBack)
            runScript(QStringLiteral("Presentation.Prev()"));
        else
            jumpTo(step, page);
    }
    return true;
}

bool HtmlCourseManager::changeHtmlRate(int newRate, GlobalEnum::PPMFromType origin)
{
    LOG_ENTRY(Info) << "rate:" << newRate << "origin:" << origin;
    // When storeRate refuses the value, nothing is sent and nothing is refitted.
    if (!storeRate(newRate))
        return false;
    PPtMessage message(PPtMessage::rateChange);
    message.setDrawControl(currentControl());
    message.setRate(rate);
    routePosition(message, origin);
    if (origin == GlobalEnum::FromServer)
        emit signalSetRateCombox(rate / 100.0);
    // While the player is loading, the resize at the end of the poll applies the new rate.
    if (ready)
        slotCenterWidgetResize(centreSize);
    return true;
}

void HtmlCourseManager::contentScaled()
{
    // The page is laid out at the slide's size; the web view shows it at the board's scale.
    webView->setZoomFactor(scale);
}

void HtmlCourseManager::slotSendHtmlLate(QString uid)
{
    sendFileLate(uid);
}

void HtmlCourseManager::slotSetHtmlStep(QString fia, int newPage, int newStep)
{
    // Checked only against CoursePageLimit::mostPages, since the file named may not be open and
    // its page count unknown.
    if (newPage < 0 || quint32(newPage) >= CoursePageLimit::mostPages || newStep < 0) {
        qWarning().noquote() << "the stored position is out of range! page:" << newPage
                             << "step:" << newStep;
        return;
    }
    fileRegistry->insertPageId(fia, unsigned(newPage));
    fileRegistry->insertStepId(fia, unsigned(newStep));
}

void HtmlCourseManager::slotSetHtmlRate(int newRate)
{
    // Only stored: nothing is sent and nothing is refitted here.
    storeRate(newRate);
}

bool HtmlCourseManager::closeHtmlFile()
{
    LOG_ENTRY(Info);
    // Called before the page is replaced by the blank one.
    keepShownDrawing();
    webView->load(QUrl(QStringLiteral("about:blank")));
    // From now on no file gets through; the "about:blank" load is still allowed by its scheme.
    guard->setPackageFolder(QString());
    pollTimer->stop();
    ready = false;
    return true;
}

bool HtmlCourseManager::clearHtmlState()
{
    LOG_ENTRY(Info);
    // The board's state is cleared first, then the step is set back to 0.
    clearBoardState();
    step = 0;
    return true;
}
