/*
 * Declares the series lesson page, with its paging constants, its export slots, and the getters
 * that expose its widgets and paging state.
 */
#pragma once

#include "class/singleflight.h"
#include "message/groupinfo.h"

#include <QDateTime>
#include <QList>
#include <QMessageBox>
#include <QNetworkReply>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QMovie;
class QPushButton;
class QVBoxLayout;
class TipWidget;
class VideoTreeView;

// The series page of lesson review: the lessons of one series course in a lesson tree, filled
// page by page from the web API and shown in blocks of ten, and the statistics exports that
// download a spreadsheet into the folder the teacher picks.
class VideoListView : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(VideoListView)

public:
    // The paging row under the tree.
    enum ShowEndType { MoreData = 0, Loading = 1, NoMoreData = 2, NetworkError = 3 };
    // A reply with fewer lessons than this ends paging. On a tall page, a full first page shows
    // this many rows.
    static constexpr int serverPageSize = 20;
    // The number of rows insertMoreData reveals per step, and the first rows shown on a short
    // page.
    static constexpr int blockSize = 10;
    // Pixel height below which page 1 starts with only one block.
    static constexpr int tallPageHeight = 600;

    explicit VideoListView(QWidget *parent = nullptr);
    ~VideoListView() override;

    void setGroupInfo(const GroupInfo &course);
    void setLoaded(bool loaded);

    VideoTreeView *treeView() const { return tree; }
    QPushButton *returnButton() const { return returnBtn; }
    QPushButton *refreshButton() const { return refreshBtn; }
    QPushButton *exportAllButton() const { return exportAllBtn; }
    TipWidget *tipWidget() const { return tip; }
    // Returns the ShowEndType last set, as an int.
    int showEndType() const { return endType; }
    QString pagingText() const;
    // The lessons held in memory, which may outnumber the rows shown in the tree.
    int heldLessonCount() const { return lessons.size(); }
    int pageIndex() const { return page; }

signals:
    void signalVideoOpenButtonClicked(GroupInfo lesson);
    void signalReturnButtonClicked();

public slots:
    void insertMoreData();
    void slotBottomChange();
    void slotRefresh();
    void slotReviewLessonProtocol(QString json);
    void slotExportInfoRequest(QString info, int kind);
    void slotExportAllDatas();
    void slotExportTable(QString json);
    void slotSaveExport(QNetworkReply::NetworkError error, QString requestName, QByteArray body);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setupForm();
    void initial();
    void requestLessonList(int pageNumber);
    void startFirstPage();
    void applyLessonPage(const QList<GroupInfo> &received);
    void addRows(int count);
    void setShowEndType(int type);
    void connectBottom(bool on);
    void showFailureBox(const QString &text, QMessageBox::StandardButton button);

    // Form.
    QVBoxLayout *verticalLayout = nullptr;
    QPushButton *returnBtn = nullptr;
    QLabel *titleLabel = nullptr;
    QPushButton *refreshBtn = nullptr;
    QLabel *courseName = nullptr;
    QPushButton *exportAllBtn = nullptr;
    QWidget *horizontalWidget = nullptr;
    QLabel *courseTime = nullptr;
    VideoTreeView *tree = nullptr;
    QLabel *waitLabel = nullptr;
    QLabel *tipLabel = nullptr;

    GroupInfo course;
    QString titleText;
    QString beginText;
    QString endText;
    QList<GroupInfo> lessons;
    // The last page requested. It changes only in startFirstPage and slotBottomChange.
    int page = 1;
    // Cleared by the first reply shorter than serverPageSize, and set again on each reload.
    bool moreOnServer = true;
    // True once page 1 has been asked for. showEvent loads only while this is false.
    bool loaded = false;
    // Asked whether a request is busy and whether a reply is accepted.
    SingleFlight lessonFlight;
    int endType = NoMoreData;
    // Time of the last accepted refresh, used for the three-second limit.
    QDateTime lastRefresh;
    TipWidget *tip = nullptr;
    QMovie *waitMovie = nullptr;
    // Taken from the first record of the last accepted page, for the export-all request.
    QString exportLessonType;
    QString exportParentId;
    QString exportFolder;
    // The name proposed in the save dialog, set by the last export asked for.
    QString exportFileName;
    // The tree's reach-bottom connection, kept so that connectBottom can undo it.
    QMetaObject::Connection bottomConnection;
};
