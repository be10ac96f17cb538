#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <QWidget>

#include <array>

class DefaultView;
class QHBoxLayout;
class VideoViewOne;

namespace Ui {
class VideoView4;
}

// The meeting's strip of three tiles: assigns participants to tiles by user id, routes each
// participant's frames to its tile, and shows placeholders outside a meeting.
class VideoView4 : public QWidget
{
    Q_OBJECT

public:
    // No slot is free.
    static constexpr unsigned int noSlot = 0xFFFF;

    explicit VideoView4(QWidget *parent = nullptr);
    ~VideoView4() override;

    void setDefaultStart();
    void setDefaultImage();
    unsigned int calcuImageIndexByUserId() const;
    bool selectUserIdHash(const QString &uid, VideoViewOne **tile, bool warn) const;
    void insertUserIdHash(const QString &uid, const unsigned int value);
    bool deleteUserIdHash(const QString &uid);
    void clearUserIdHash();
    bool containsUserId(const QString &uid) const;

    // The slot of a participant, or noSlot.
    unsigned int slotOf(const QString &uid) const;
    VideoViewOne *tile(int slot) const { return tiles.at(size_t(slot)); }
    DefaultView *placeholder(int slot) const { return placeholders.at(size_t(slot)); }

signals:
    void startPlayAudioOut(QString uid);
    void stopPlayAudioOut(QString uid);

public slots:
    void showVideoImageIn(const QString &uid, const QImage &image);
    void showVideoChangeIn(const QString &fromUserId, const QString &toUserId);
    void mouseClickedIn(const QString &uid);
    void playAudioClickedIn(const QString &uid, const bool flag);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void initial();
    QHBoxLayout *slotLayout(int slot) const;

    Ui::VideoView4 *form;
    std::array<VideoViewOne *, 3> tiles{};
    std::array<DefaultView *, 3> placeholders{};
    QHash<QString, unsigned int> tileMap;
};
