#pragma once

#include <atomic>
#include <string>

#include <QFont>
#include <QImage>
#include <QPoint>

#include "nwin.h"

class QPainter;

// The progress window of an update: a borderless 559 x 441 window with the background
// picture, a caption and a progress bar. Dragged from any point.
class ShowWidget final : public ZQ::NWin
{
public:
    static constexpr int kWidth = 559;
    static constexpr int kHeight = 441;

    ShowWidget();
    ~ShowWidget() override;

    // Caption "晨帆学苑v" + version + "正在更新,请耐心等待!"; shown with the next paint.
    void setVersion(const std::string &version);
    // 0 to 1; repaints only when the value grew by at least 0.01 since the last paint.
    void setProgress(float value);

    bool handleMessage(QEvent *event) override;

    std::string text();
    float progress() const { return m_progress; }
    // Width in pixels of the bar last painted; -1 before the first progress paint.
    int barWidth();

private:
    void onPaint();
    void paintProgress();
    void drawCaption(QPainter &painter, const std::string &text);

    std::string m_strText;
    std::atomic<float> m_progress{0.0f};
    int m_barWidth = -1;
    QImage m_background;
    QFont m_font;
    bool m_fontReady = false;
    bool m_dragging = false;
    QPoint m_dragOffset;
};
