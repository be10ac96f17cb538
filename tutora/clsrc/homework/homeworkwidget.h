#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>
#include <QWidget>

class ClassTipMessage;
class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;
class QVBoxLayout;
class QWebFrame;
class QWebPage;
class QWebView;
class TitleView;

// The class manager's homework tab: the teacher's homework course list from the class-server
// host in a web view, an error picture when the page cannot be had, and downloads of the
// files the page offers with a progress box. Fetches the page at the first showing and again
// at the next showing after a failure. A download, or a load of the page, that receives nothing
// for the network engine's stall limit fails; closing the progress box cancels the running
// downloads. A file is written aside and takes the chosen name only once it has arrived whole.
class HomeworkWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeworkWidget)

public:
    explicit HomeworkWidget(QWidget *parent = nullptr);
    ~HomeworkWidget() override;

    QWebView *webView() const { return view; }
    QLabel *errorLabel() const { return error; }
    TitleView *progressWindow() const { return progress; }
    ClassTipMessage *tipBox() const { return tip; }
    QUrl pageUrl() const { return url; }
    bool isReloadPending() const { return reloadPending; }

signals:
    void signalStartRequest();

public slots:
    void slotFinished(QByteArray data);
    void slotUploadReplyFinished(QNetworkReply *reply);
    void urlChanged(const QUrl &next);
    void slotUnsupportedContent(QNetworkReply *reply);
    void slotStartDownload(QString &path, QUrl &link);
    void slotOn_readyRead();
    void slotOnDownloadProgress(qlonglong received, qlonglong total);
    void slotReplyFinished(QNetworkReply *reply);

protected:
    void showEvent(QShowEvent *event) override;
    // Asks where to save; an empty answer cancels. Tests answer without a dialog.
    virtual QString askSavePath(const QString &defaultPath, const QString &filter);

private slots:
    void slotCancelDownloads();

private:
    struct Download
    {
        QSaveFile *file = nullptr;
        qint64 written = 0;
        bool lengthKnown = false;
    };

    void showError();
    void startFetch();
    void showFailure();
    void showProgress(qint64 received, qint64 total);

    QVBoxLayout *layout;
    QWebView *view;
    QLabel *error;
    QWebPage *page;
    QWebFrame *mainFrame;
    QNetworkAccessManager *downloadManager;
    QNetworkAccessManager *pageManager;
    QHash<QNetworkReply *, Download> downloads; // each running download has its own file
    ClassTipMessage *tip;
    TitleView *progress;
    QUrl url;
    bool reloadPending = true;
    bool firstDownload = true;
    QString saveFolder;
    QNetworkAccessManager *sharedManager;
};
