#pragma once

#include "message/groupinfo.h"

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QPushButton;
class VideoOpenButton;

// The operation cell of a lesson row: play back the lesson, export its class data.
class CustomButtonsWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(CustomButtonsWidget)

public:
    CustomButtonsWidget(const GroupInfo &lesson, QWidget *parent = nullptr);
    ~CustomButtonsWidget() override;

    VideoOpenButton *playBackButton() const { return playButton; }
    QPushButton *exportButton() const { return exportBtn; }
    // lessonType, parentId, id, videoId and title joined by TAB.
    QString exportText() const { return exportInfo; }

public slots:
    void slotProcessActorClicked();

signals:
    void signalPlayBack(GroupInfo lesson);
    void signalExportChildTable(QString info, int kind);

private:
    VideoOpenButton *playButton = nullptr;
    QPushButton *exportBtn = nullptr;
    QHBoxLayout *layout = nullptr;
    QString videoId;
    QString parentId;
    QString id;
    QString lessonType;
    QString exportInfo;
};
