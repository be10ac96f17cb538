#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QWidget>

class MScrollArea;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;
class TransferFileManager;

// Shows the chat pictures one at a time: previous and next through the chat picture list, four
// shrink and six enlarge steps around the fitted picture (each decoded at the size shown),
// quarter turns written back into the file (never leaving it half written, and refused for a
// format that cannot be written), panning by dragging, and adding the shown picture to the
// lesson's courseware.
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

    enum TurnResult { Turned, FormatNotWritable, NotSaved };
    // Turns the picture file a quarter clockwise in its own format; the file is replaced only
    // once the turned picture is wholly written, and left as it was otherwise.
    static TurnResult turnFile(const QString &path);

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

private:
    void initial();
    void step(int offset, const QString &endTip);
    QSize fittedSize() const;
    // The picture file decoded afresh, scaled to fit fitInto; "open failure" and "null img" are
    // logged, and a picture past the pixel limit is not decoded.
    static QImage readImage(const QString &path, const QSize &fitInto);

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
};
