#ifndef CRASHREPORTUPLOADER_H
#define CRASHREPORTUPLOADER_H

#include <QMap>
#include <QObject>
#include <QStringList>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// Sends the crash reports an earlier run left under the report folder, one after another, as
// multipart/form-data POSTs: one text part per report field (properties under their own names),
// the backtrace, and each attached file with its description. A report the server accepted
// (2xx) is removed; any other outcome, a send silent for the network engine's stall limit
// included, keeps it for the next start.
class CrashReportUploader final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CrashReportUploader)

public:
    CrashReportUploader(const QString &reportFolder, const QUrl &uploadUrl,
                        QObject *parent = nullptr);
    ~CrashReportUploader() override;

    // Complete report folders under reportFolder, oldest first.
    static QStringList pendingReports(const QString &reportFolder);

    // One report's fields in file order; values unescaped. Empty when unreadable.
    static QList<QPair<QString, QString>> readReport(const QString &reportDir);

    void start();

signals:
    void finished(int uploaded, int kept);

private:
    void uploadNext();
    void onReplyFinished();

    QString m_reportFolder;
    QUrl m_uploadUrl;
    QNetworkAccessManager *m_manager;
    QStringList m_queue;
    QString m_current;
    QNetworkReply *m_reply = nullptr;
    int m_uploaded = 0;
    int m_kept = 0;
};

#endif // CRASHREPORTUPLOADER_H
