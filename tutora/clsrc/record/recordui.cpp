/*
 * The recording bar widget: it builds a menu button with start and upload actions, a pause button
 * and a time label, and drives a RecordScreenManager that it owns. A start or stop comes from the
 * menu action, which toggles, or from signalRecordStartOrEndIn. Both reach OnStartStopRecord,
 * which checks the manager's status, restyles the bar through setRecordIcon and calls
 * recordEngineStartOrStop to name the file, start the manager and register an upload row. The
 * manager's signals come back as the running time, errors (mapped to a label text and a tip
 * window) and the finish. checkRecordingOnExit arms waitEnd so the next finish is passed on as
 * signalRecordEnd.
 */
#include "record/recordui.h"
#include "ui_recordui.h"

#include "class/classtipmessage.h"
#include "record/recorduploadrow.h"
#include "record/recordscreenmanager.h"
#include "socketclientmanager.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"
#include "window/titleview.h"

#include <QAction>
#include <QDir>
#include <QMenu>

// The bar's pictures live in the static library: registered before the first use.
static void recordResourcesInitial()
{
    // A function-local static is initialised once, and thread-safely, so the resource is
    // registered only on the first construction and later bars skip it.
    static const bool registered = [] {
        Q_INIT_RESOURCE(record);
        return true;
    }();
    Q_UNUSED(registered)
}

namespace {

const char *const recordButtonStyle =
    "QToolButton::menu-indicator {image:None;}QToolButton {color: white;border: 0px;border-radius: "
    "9px;padding: 5px;background: qradialgradient(cx: 0.3, cy: -0.4,fx: 0.3, fy: -0.4,radius: 1.44, "
    "stop: 0 #fff, stop: 1 #aa0000);min-width: 80px;}QToolButton:hover {background: qradialgradient(cx: "
    "0.3, cy: -0.4,fx: 0.3, fy: -0.4,radius: 1.44, stop: 0 #fff, stop: 1 #aa5555);}QToolButton:pressed "
    "{background: qradialgradient(cx: 0.4, cy: -0.1,fx: 0.4, fy: -0.1,radius: 1.44, stop: 0 #fff, stop: 1 "
    "#aa8080);}";

const char *const pauseOnStyle =
    "QPushButton{border-image: url(:/image/media/stop-0);}QPushButton:hover{border-image: "
    "url(:/image/media/stop-0);margin:2 2 2 2;}QPushButton:checked {border-image:url(:/image/media/record-1);}";

// Grey while no recording runs. A bare background colour is not painted on a flat push button
// (its native border covers it): the border is taken off so the grey shows.
const char *const pauseOffStyle = "background-color:rgb(70,70,70);border:none;";

} // namespace

RecordUI::RecordUI(QWidget *parent) : QWidget(parent), ui(new Ui::RecordUI)
{
    LOG_ENTRY(Debug) << "parent:" << parent;
    recordResourcesInitial();
    ui->setupUi(this);
    waitEnd = false;
    recording = false;
    // The recordings and the uploaded ones, in the working folder as the upload page has them.
    QDir current = QDir::current();
    // A failed mkpath is only warned about: construction goes on, and a recording started later
    // may have no folder to write into.
    for (const QString &folder : {RecordUploadRow::mediaFolder(), RecordUploadRow::finishedFolder()}) {
        if (!current.exists(folder) && !current.mkpath(folder))
            qWarning() << "the folder could not be made! folder:" << current.absoluteFilePath(folder);
    }
    initialUI();
    recordId = QStringLiteral("0");
    // Created without a parent, so it is not freed with the widget; the destructor deletes it
    // explicitly.
    manager = new RecordScreenManager;

    connect(recordAction, &QAction::triggered, this, &RecordUI::slotRecordActionClicked);
    connect(ui->pauseBtn, &QPushButton::clicked, this, &RecordUI::OnPause);
    connect(manager, &RecordScreenManager::signalRecordTimer, this, &RecordUI::ShowRecordTime);
    connect(manager, &RecordScreenManager::signalRecordError, this, &RecordUI::OnRecordError);
    // Both slots hang on signalRecordFinished and run in connection order, so
    // signRecordFinishedOut goes out before slotRecordEnd can emit signalRecordEnd.
    connect(manager, &RecordScreenManager::signalRecordFinished, this, &RecordUI::signRecordFinishedOut);
    connect(manager, &RecordScreenManager::signalRecordFinished, this, &RecordUI::slotRecordEnd);
    connect(uploadAction, &QAction::triggered, this, &RecordUI::signalShowUpload);
    // With a direct connection, the status check and start run inside the emit, on the emitting
    // thread, before emit returns.
    connect(this, &RecordUI::signalRecordStartOrEndIn, this, &RecordUI::OnStartStopRecord, Qt::DirectConnection);
    connect(manager, &RecordScreenManager::signalRecordSuccess, this, &RecordUI::signalRecordSuccess);
    connect(this, &RecordUI::signalRecordShareRtmp, manager, &RecordScreenManager::onSloStartShare);
    // tipWindow is the context object, so both connections are dropped if the tip window is
    // destroyed first.
    connect(tipMessage, &ClassTipMessage::signalShows, tipWindow, [this] { tipWindow->show(); });
    connect(tipMessage, &ClassTipMessage::signalCloseButtonClicked, tipWindow, &QWidget::hide);
    qDebug() << "over.";
}

RecordUI::~RecordUI()
{
    LOG_ENTRY(Debug);
    recordAction->deleteLater();
    uploadAction->deleteLater();
    recordMenu->deleteLater();
    // The manager waits for a running recording's routines before it releases its context.
    delete manager;
    tipWindow->deleteLater();
    delete ui;
}

void RecordUI::initialUI()
{
    LOG_ENTRY(Debug) << "enter ";
    recordMenu = new QMenu(this);
    recordMenu->setFixedWidth(100);
    // The icon and text are swapped between start and stop by OnStartStopRecord. uploadAction is
    // reachable through showUploadAction, and its trigger is forwarded as signalShowUpload.
    recordAction = new QAction(QIcon(QStringLiteral(":/image/media/record-1.png")), QStringLiteral("开始录屏"), this);
    uploadAction = new QAction(QIcon(QStringLiteral(":/image/function/content.png")), QStringLiteral("录屏上传"), this);
    recordMenu->addAction(recordAction);

    ui->recordBtn->setText(QStringLiteral("录屏"));
    ui->recordBtn->setPopupMode(QToolButton::InstantPopup);
    ui->recordBtn->setMenu(recordMenu);
    ui->recordBtn->setStyleSheet(QString::fromLatin1(recordButtonStyle));

    ui->pauseBtn->setFlat(true);
    // Disabled until setRecordIcon(true) enables it at a start; setRecordIcon(false) disables it
    // again.
    ui->pauseBtn->setEnabled(false);
    ui->pauseBtn->setFixedSize(32, 32);

    ui->recordTime->hide();
    // Hidden here and again on every stop by setRecordIcon(false).
    ui->recordBtn->hide();

    tipMessage = new ClassTipMessage;
    tipWindow = new TitleView(tipMessage, QStringLiteral("晨帆学苑"), 0x46);
    tipWindow->setFixedWindowSize(QSize(300, 180));
    qDebug() << "leave ";
}

QString RecordUI::recordFileName(int classType, const QString &pushStreamId, const QString &userId,
                                 const QDateTime &when)
{
    // Every class type of 1 or less, including 0 and negatives, gives "1"; a type of 3 gives "3".
    // For example, type 0 with ids "s1" and "u7" gives "1_s1_u7_" plus 14 time digits plus ".ts".
    const QString classDigit = classType <= 1 ? QStringLiteral("1") : QString::number(classType);
    // Ids that come from the server become parts of a local file name only as plain tokens.
    const auto part = [](const QString &id, const char *what) {
        // An empty id is kept as is and leaves an empty part, so an empty push stream id gives
        // "1__u7_...".
        if (id.isEmpty() || SocketClientManager::isPlainToken(id))
            return id;
        qWarning() << "the id is not a plain token, left out of the file name:" << what;
        return QString();
    };
    return classDigit + QLatin1Char('_') + part(pushStreamId, "pushStreamId") + QLatin1Char('_')
           + part(userId, "userId") + QLatin1Char('_') + when.toString(QStringLiteral("yyyyMMddHHmmss"))
           + QStringLiteral(".ts");
}

QString RecordUI::recordTimeText(qlonglong seconds)
{
    // Example: 3725 s gives hours 1, minutes (3725 - 3600) / 60 = 2 and rest 3725 % 60 = 5, which
    // is "01:02:05".
    const qlonglong hours = seconds / 3600;
    const qlonglong minutes = (seconds - hours * 3600) / 60;
    const qlonglong rest = seconds % 60;
    // The value is zero-padded on the left and the last two characters kept: 5 becomes "005", then
    // "05"; 123 becomes "00123", then "23".
    const auto two = [](qlonglong value) { return QStringLiteral("00%1").arg(value).right(2); };
    return QStringLiteral("%1:%2:%3").arg(two(hours), two(minutes), two(rest));
}

void RecordUI::recordErrorTexts(int code, QString &label, QString &tip)
{
    label.clear();
    tip.clear();
    // Codes 1 to 9 are audio and 10 to 12 video; 28 and up sets a label but no tip. Any other
    // code, such as 0, 13 to 27 or a negative one, leaves both strings empty, and the caller then
    // changes nothing.
    if (code >= 1 && code <= 9) {
        label = QStringLiteral("音频设备打开失败");
        tip = QStringLiteral("音频开启失败，请退出课堂进行设备检测。");
    } else if (code >= 10 && code <= 12) {
        label = QStringLiteral("视频设备打开失败");
        tip = QStringLiteral("视频开启失败，请退出课堂进行设备检测。");
    } else if (code >= 28) {
        label = QStringLiteral("输出文件打开失败");
    }
}

void RecordUI::OnStartStopRecord(bool start)
{
    LOG_ENTRY(Info) << "start:" << start << "status:" << manager->getStatus();
    if (start) {
        // A start while the manager is Starting, Recording or Leaving is dropped, so a second
        // request cannot open a second recording.
        if (manager->getStatus() != RecordScreenManager::Idle)
            return;
        // The flag and the bar switch before the engine is asked to start; a failed start comes
        // back later through OnRecordError.
        recording = true;
        qInfo() << "OnStartStopRecord: " << recording;
        recordAction->setIcon(QIcon(QStringLiteral(":/image/media/play-0.png")));
        recordAction->setText(QStringLiteral("结束录屏"));
        ui->pauseBtn->setEnabled(true);
        setRecordIcon(true);
        recordEngineStartOrStop(true);
        return;
    }
    // A stop is taken while the recording runs and also while it is still starting: a
    // logout that waits for the end never waits on a start that nobody stops.
    const int status = manager->getStatus();
    if (status != RecordScreenManager::Recording && status != RecordScreenManager::Starting)
        return;
    recording = false;
    qInfo() << "OnStartStopRecord: " << recording;
    recordAction->setIcon(QIcon(QStringLiteral(":/image/media/record-1.png")));
    recordAction->setText(QStringLiteral("开始录屏"));
    recordEngineStartOrStop(false);
    setRecordIcon(false);
}

void RecordUI::slotRecordActionClicked()
{
    // The toggle follows the recording flag rather than the manager's status; OnStartStopRecord
    // still checks the status before acting.
    OnStartStopRecord(!recording);
}

void RecordUI::recordEngineStartOrStop(const bool &start)
{
    LOG_ENTRY(Info) << "RecordUI::recordEngineStartOrStop():" << "state:" << start;
    if (!start) {
        manager->exitRecord();
        return;
    }
    // The ids are read from the globals at each start. Two starts in the same second with the same
    // ids produce the same name.
    recordId = recordFileName(g_classType, g_pushStreamId, g_userId, QDateTime::currentDateTime());
    qInfo() << "print record id:" << recordId;
    // Resolves to an absolute, cleaned path under the working folder, such as
    // "<cwd>/media/1_s1_u7_....ts".
    manager->setRecordFile(
        QDir::cleanPath(QDir::current().absoluteFilePath(RecordUploadRow::mediaFolder() + QLatin1Char('/') + recordId)));
    // Each recording starts unpaused, whatever state the button was left in.
    ui->pauseBtn->setChecked(false);
    manager->StartRecord();
    // Registered before the file has content; the transfer pages upload it later. A failed save
    // is logged and the recording goes on.
    RecordUploadRow::save(recordId);
}

void RecordUI::setRecordIcon(bool on)
{
    LOG_ENTRY(Debug) << "on:" << on;
    if (on) {
        ui->pauseBtn->setStyleSheet(QString::fromLatin1(pauseOnStyle));
        ui->pauseBtn->setCheckable(true);
        ui->pauseBtn->setChecked(false);
        ui->pauseBtn->setToolTip(QStringLiteral("暂停"));
        ui->pauseBtn->setEnabled(true);
        ui->recordTime->setStyleSheet(QStringLiteral("QLabel{color:#ffffff;font-size:14px;}"));
        ui->recordTime->show();
        emit signalRecordState(true);
        return;
    }
    // A still-checked pause button is cleared by running the on-branch first, which also emits
    // signalRecordState(true) before the false below.
    if (ui->pauseBtn->isChecked())
        setRecordIcon(true);
    ui->pauseBtn->setStyleSheet(QString::fromLatin1(pauseOffStyle));
    ui->pauseBtn->setEnabled(false);
    // While g_recordError is set, the label keeps its current text and colour instead of being
    // reset to a transparent "00:00:00".
    if (!g_recordError) {
        ui->recordTime->setStyleSheet(QStringLiteral("color:transparent;"));
        ui->recordTime->setText(QStringLiteral("00:00:00"));
    }
    ui->recordBtn->hide();
    emit signalRecordState(false);
}

void RecordUI::ShowRecordTime(qlonglong seconds)
{
    ui->recordTime->setText(recordTimeText(seconds));
}

void RecordUI::OnPause(bool checked)
{
    LOG_ENTRY(Info) << "checked:" << checked;
    // The button is checkable only while recording: checked passes true to the manager and
    // unchecked passes false.
    manager->PauseRecord(checked);
}

void RecordUI::OnRecordError(int code)
{
    LOG_ENTRY(Warning) << "code:" << code;
    // The flag is cleared here directly, not through OnStartStopRecord, so the manager is not
    // asked to stop by this slot.
    recording = false;
    setRecordIcon(false);
    QString label;
    QString tip;
    recordErrorTexts(code, label, tip);
    // The label is set after setRecordIcon(false), so the error text is not overwritten by the
    // reset to "00:00:00".
    if (!label.isEmpty())
        ui->recordTime->setText(label);
    if (!tip.isEmpty())
        tipMessage->slotShow(tip);
    emit signalRecordError();
}

bool RecordUI::checkRecordingOnExit()
{
    // waitEnd stays set until the next finish signal reaches slotRecordEnd; with no recording,
    // nothing is armed.
    if (recording)
        waitEnd = true;
    return recording;
}

void RecordUI::slotRecordEnd()
{
    LOG_ENTRY(Debug) << "waitEnd:" << waitEnd;
    // Only a finish that follows checkRecordingOnExit is passed on, and only once; an ordinary end
    // emits just signRecordFinishedOut.
    if (waitEnd) {
        waitEnd = false;
        emit signalRecordEnd();
    }
}
