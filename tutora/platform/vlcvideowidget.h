#pragma once

#include <QWidget>

class VlcPlayer;

// The widget a VlcPlayer shows its picture in. On X11 it becomes a native child window that
// libVLC draws into; where there are no native windows it paints the player's memory picture,
// fitted into the widget with its aspect ratio kept. An audio file leaves it empty. Stop the
// player before deleting this widget.
class VlcVideoWidget : public QWidget
{
    Q_OBJECT
public:
    explicit VlcVideoWidget(QWidget *parent = nullptr);

    // Whether the platform has native windows that libVLC can draw into.
    static bool nativeOutput();

    // Points the player's picture at this widget; call before the player plays.
    bool attach(VlcPlayer *player);
    // Whether a picture has arrived in memory (always false with native output).
    bool hasPicture() const;

    QPaintEngine *paintEngine() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VlcPlayer *source = nullptr;
};
