#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>

namespace Ui {
class RecordUI;
}

class ClassTipMessage;
class QAction;
class QMenu;
class RecordScreenManager;
class TitleView;

// The recording bar of the school-class board's title bar: starts and stops recordings on
// request (class start and end, logout), names each file and registers it for upload, shows
// the recorded time, pauses and resumes, shows start errors in a small tip window, passes the
// live-share request on, and lets the board wait for the end of a recording.
class RecordUI : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordUI)

public:
    explicit RecordUI(QWidget *parent = nullptr);
    ~RecordUI() override;

    // True while a recording was asked for and not stopped; the caller then waits for
    // signalRecordEnd.
    bool checkRecordingOnExit();

    // "<class digit>_<push stream id>_<user id>_<yyyyMMddhhmmss>.ts"; an id that is not a plain
    // token leaves its part empty.
    static QString recordFileName(int classType, const QString &pushStreamId, const QString &userId,
                                  const QDateTime &when);
    // "hh:mm:ss", two digits each (hours above 99 keep their last two).
    static QString recordTimeText(qlonglong seconds);
    // The time label's text and the tip's text for a start failure (empty: unchanged / none).
    static void recordErrorTexts(int code, QString &label, QString &tip);

    RecordScreenManager *recordManager() const { return manager; }
    ClassTipMessage *tip() const { return tipMessage; }
    TitleView *tipFrame() const { return tipWindow; }
    QAction *startAction() const { return recordAction; }
    QAction *showUploadAction() const { return uploadAction; }
    const QString &lastRecordId() const { return recordId; }

public slots:
    void OnPause(bool checked);
    void recordEngineStartOrStop(const bool &start);
    void ShowRecordTime(qlonglong seconds);
    void slotRecordActionClicked();
    void OnRecordError(int code);
    void OnStartStopRecord(bool start);
    void setRecordIcon(bool on);
    void slotRecordEnd();

signals:
    void signalShowUpload(bool show);
    void signalRecordState(bool recording);
    void signalRecordStartOrEndIn(bool start);
    void signRecordFinishedOut();
    void signalRecordError();
    void signalRecordSuccess();
    void signalRecordEnd();
    void signalRecordShareRtmp();

private:
    void initialUI();

    Ui::RecordUI *ui;
    QMenu *recordMenu = nullptr;
    QAction *uploadAction = nullptr;
    QAction *recordAction = nullptr;
    bool recording = false;
    bool waitEnd = false;
    RecordScreenManager *manager = nullptr;
    QString recordId;
    TitleView *tipWindow = nullptr;
    ClassTipMessage *tipMessage = nullptr;
};
