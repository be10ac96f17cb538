#include "showwidget.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>

namespace {

const QColor kCaptionColour(62, 149, 234);
const QColor kBarColour(62, 148, 234);
const QPoint kCaptionPosition(130, 300);
// Cleared by every progress paint: from y 283 to the bottom edge and beyond.
const QRect kProgressBand(QPoint(0, 283), QPoint(558, 448));
const int kBarTop = 370;
const int kBarHeight = 20;
// The caption font's cell height in pixels.
const int kCaptionHeight = 22;

} // namespace

// The resources live in a static library: pull them in by name.
static void initResources()
{
    Q_INIT_RESOURCE(renovo);
}

ShowWidget::ShowWidget()
    : m_strText("晨帆学苑更新程序正在准备中,请等待..")
{
    initResources();
    m_background.load(QStringLiteral(":/renovo/background.png"));
}

ShowWidget::~ShowWidget()
{
    // Jobs use this object's members: drain them before they go.
    close();
}

void ShowWidget::setVersion(const std::string &version)
{
    std::lock_guard<std::mutex> lock(stateMutex());
    m_strText = "晨帆学苑v" + version + "正在更新,请耐心等待!";
}

void ShowWidget::setProgress(float value)
{
    const float gain = value - m_progress.load();
    if (static_cast<double>(gain) < 0.01)
        return;
    m_progress = value;
    postJob([this] { paintProgress(); });
}

std::string ShowWidget::text()
{
    std::lock_guard<std::mutex> lock(stateMutex());
    return m_strText;
}

int ShowWidget::barWidth()
{
    std::lock_guard<std::mutex> lock(stateMutex());
    return m_barWidth;
}

// A pool job, run with the window's state lock held and the window open.
void ShowWidget::paintProgress()
{
    m_barWidth = static_cast<int>(m_progress.load() * static_cast<float>(kWidth));
    QRasterWindow *window = handle();
    if (window)
        QMetaObject::invokeMethod(window, [window] { window->update(); }, Qt::QueuedConnection);
}

bool ShowWidget::handleMessage(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Paint:
        onPaint();
        return true;
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !handle())
            return true;
        // The window manager moves it where it can; otherwise the window follows the mouse.
        m_dragging = !handle()->startSystemMove();
        m_dragOffset = mouse->globalPos() - handle()->position();
        return false;
    }
    case QEvent::MouseMove:
        if (m_dragging && handle()) {
            handle()->setPosition(static_cast<QMouseEvent *>(event)->globalPos() - m_dragOffset);
            return false;
        }
        return true;
    case QEvent::MouseButtonRelease:
        if (m_dragging && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            m_dragging = false;
            return false;
        }
        return true;
    default:
        return true;
    }
}

void ShowWidget::onPaint()
{
    QRasterWindow *window = handle();
    if (!window)
        return;
    std::string text;
    int bar;
    {
        std::lock_guard<std::mutex> lock(stateMutex());
        text = m_strText;
        bar = m_barWidth;
    }
    QPainter painter(window);
    painter.fillRect(QRect(0, 0, kWidth, kHeight), Qt::white);
    if (!m_background.isNull())
        painter.drawImage(QRect(0, 0, kWidth, kHeight), m_background);
    // The bar stays through any repaint until the window closes.
    if (bar >= 0) {
        painter.fillRect(kProgressBand, Qt::white);
        painter.fillRect(QRect(0, kBarTop, bar, kBarHeight), kBarColour);
    }
    drawCaption(painter, text);
}

void ShowWidget::drawCaption(QPainter &painter, const std::string &text)
{
    if (!m_fontReady) {
        m_font.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("WenQuanYi Micro Hei")});
        m_font.setWeight(QFont::Normal);
        m_font.setPixelSize(kCaptionHeight);
        // A cell height of 22 pixels, as the face's ascent and descent give it.
        const int cell = QFontMetrics(m_font).height();
        if (cell > 0)
            m_font.setPixelSize(std::max(1, kCaptionHeight * kCaptionHeight / cell));
        m_font.setStyleStrategy(QFont::PreferAntialias);
        m_fontReady = true;
    }
    painter.setFont(m_font);
    painter.setPen(kCaptionColour);
    painter.drawText(QRect(kCaptionPosition, QSize(kWidth - kCaptionPosition.x(), kHeight)),
                     Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(text));
}
