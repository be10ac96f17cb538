#pragma once

#include "transferfile/transferinfo.h"

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QWidget>

class MScrollArea;
class PictureBrowserResult;
class PictureBrowserWorker;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpacerItem;
class QThread;
class QVBoxLayout;
class TransferFileManager;

// Shows the chat pictures one at a time: previous and next through the chat picture list, four
// shrink and six enlarge steps around the fitted picture, quarter turns written back into the
// file (never leaving it half written, and refused for a format that cannot be written),
// panning by dragging, and adding the shown picture to the lesson's courseware. Decoding,
// scaling, turning and saving are done by a worker on a thread of its own, in the order asked,
// and each result is shown as it comes back.
class PictureBrowserWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(PictureBrowserWidget)

public:
    // The widgets of the form, by their object names.
    struct Form
    {
        QVBoxLayout *verticalLayout = nullptr;
        QHBoxLayout *horizontalLayout = nullptr;
        QPushButton *leftBtn = nullptr;
        QGridLayout *gridLayout_4 = nullptr;
        MScrollArea *scrollArea = nullptr;
        QWidget *scrollAreaWidgetContents_2 = nullptr;
        QGridLayout *gridLayout = nullptr;
        QLabel *imgLabel = nullptr;
        QPushButton *rightBtn = nullptr;
        QWidget *toolWidget = nullptr;
        QHBoxLayout *toolsLayout = nullptr;
        QPushButton *rotateBtn = nullptr;
        QPushButton *zoomInBtn = nullptr;
        QPushButton *zoomOutBtn = nullptr;
        QPushButton *addToSubjectBtn = nullptr;

        void setupUi(QWidget *browser);
    };

    // Files above this size are not added to the courseware.
    static constexpr qint64 maxCourseFileBytes = 209715200;
    static constexpr int maxCourseFileNameLength = 30;
    static constexpr int fittedLevel = 3;
    static constexpr int smallestLevel = -1;
    static constexpr int largestLevel = 9;

    explicit PictureBrowserWidget(QWidget *parent = nullptr);
    ~PictureBrowserWidget() override;

    QString currentPath() const { return m_currentPath; }
    int zoomLevel() const { return m_zoomLevel; }
    int rotationCount() const { return m_rotationCount; }
    QSize currentSize() const { return m_currentSize; }
    QString senderId() const { return m_senderId; }
    // Where uploads of added pictures are queued; null until the first one.
    TransferFileManager *transferManager() const { return m_transfer; }
    // The reason the file may not become courseware (its name's length, its size, a comma in
    // its base name), or an empty text.
    static QString courseRefusal(const QString &path);
    // Whether requests sent to the worker are still unanswered.
    bool isWorking() const { return m_answered != m_sent; }

public slots:
    void onOpenImage(const QString &path);
    void onSlotLoadImage(const QString &path);
    void onSlotForward();
    void onSlotNext();
    void zoomIn();
    void zoomOut();
    void scaleImage(double factor);
    void rotateImage();
    void onSlotSubject();
    void showTip(const QString &text);

signals:
    void signalUserNameOut(const QString &name);
    void loadOut(int ticket, const QString &path, const QSize &fitInto);
    void scaleOut(int ticket, const QString &path, double factor);
    void turnOut(int ticket, const QString &path, const QSize &fitInto);
    void checkOut(int ticket, const QString &path);

private slots:
    void resultIn(const PictureBrowserResult &result);
    // The end of an added picture's upload: the tip says whether it reached the courseware.
    void courseUploadStatusIn(const QString &fileId, TransferInfo::TransferStatus status,
                              const QString &text, int progress);

private:
    void initial();
    void step(int offset, const QString &endTip);
    void workerInitial();
    QSize fittedSize() const;
    void showLoaded(const PictureBrowserResult &result);
    void showScaled(const PictureBrowserResult &result);
    void showTurned(const PictureBrowserResult &result);
    void addChecked(const PictureBrowserResult &result);
    // Shows "already added" when the picture is in the courseware list.
    bool tellAdded(const QString &path);

    Form *ui;
    QLabel *tipLabel = nullptr;
    QPixmap m_pixmap;
    QImage m_loadedImage;
    QImage m_shownImage;
    int m_rotationCount = 0;
    QSize m_currentSize{-1, -1};
    QString m_senderId;
    QString m_currentPath;
    int m_zoomLevel = fittedLevel;
    TransferFileManager *m_transfer = nullptr;
    // The pictures on their way to the courseware, by upload id.
    QHash<QString, QString> m_courseUploads;
    QThread *m_thread = nullptr;
    PictureBrowserWorker *m_worker = nullptr;
    int m_sent = 0;
    int m_answered = 0;
};
