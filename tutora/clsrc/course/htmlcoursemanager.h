#pragma once

#include "course/courseboardmanager.h"

#include <QUrl>
#include <QVariant>

class Html5PageGuard;
class QTimer;
class QWebView;

// Drives an HTML5 course package: its page in a web view under the whiteboard, stepped slide
// by slide and animation step by animation step through the player script, zoomed and
// scrolled, one whiteboard page per slide, and every change passed on by its origin to the
// class and the tablet.
class HtmlCourseManager : public CourseBoardManager
{
    Q_OBJECT
public:
    // How often the player script is asked whether it is ready.
    static constexpr int pollMs = 500;

    HtmlCourseManager(DrawBoard *board, QWebView *view, QLabel *label, QObject *parent = nullptr);
    ~HtmlCourseManager() override;

    bool openHtmlFile(const QString &fileIdAll, GlobalEnum::PPMFromType origin);
    bool nextHtmlStep(GlobalEnum::PPMFromType origin);
    bool frontHtmlStep(GlobalEnum::PPMFromType origin);
    bool clearHtmlState();
    bool closeHtmlFile();
    unsigned int getStepId() const { return step; }
    bool isReady() const { return ready; }

public slots:
    bool changeHtmlStep(int page, int step, GlobalEnum::PPMFromType origin);
    bool changeHtmlRate(int rate, GlobalEnum::PPMFromType origin);
    void slotSendHtmlLate(QString uid);
    void slotSetHtmlStep(QString fileIdAll, int page, int step);
    void slotSetHtmlRate(int rate);
    void slotHtmlMsTimeOut();

protected:
    unsigned int currentStep() const override { return step; }
    void contentScaled() override;

private:
    Q_DISABLE_COPY(HtmlCourseManager)

    void storePosition();
    void sendStep(GlobalEnum::PPMFromType origin);
    QVariant runScript(const QString &expression);
    void jumpTo(unsigned int toStep, unsigned int toPage);

    QWebView *webView;
    Html5PageGuard *guard;
    QString *htmlFile;
    QUrl loadedUrl;
    unsigned int step = 0;
    bool ready = false;
    QTimer *pollTimer;
};
