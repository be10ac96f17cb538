#pragma once

#include "message/groupinfo.h"

#include <QPushButton>

// A push button that carries one lesson and hands it on when clicked.
class VideoOpenButton : public QPushButton
{
    Q_OBJECT
    Q_DISABLE_COPY(VideoOpenButton)

public:
    explicit VideoOpenButton(const GroupInfo &info, QWidget *parent = nullptr);
    ~VideoOpenButton() override;

    GroupInfo groupInfo() const { return info; }

public slots:
    void slotButtonClicked();

signals:
    void signalButtonClicked(GroupInfo info);

private:
    GroupInfo info;
};
