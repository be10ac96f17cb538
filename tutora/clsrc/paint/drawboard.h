/*
 * Declares the board widget, which owns its two images, its three PointSets and its step clock,
 * while the page's GraphSet is only borrowed. Pointer handlers, the flush timer and the text
 * editor share the flags below, so a change to one handler has to keep them consistent with the
 * others.
 */
#pragma once

#include "message/drawsignal.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QSize>
#include <QWidget>

class DrawTextEdit;
class GraphSet;
class PointSet;
class QTimer;

// The whiteboard over a course page: draws with the current tool, announces every stroke
// step, finished stroke and order on drawGraphOut, and draws and stores what drawGraphIn
// receives. Shows one page's GraphSet at a time and never owns it.
class DrawBoard : public QWidget
{
    Q_OBJECT
public:
    explicit DrawBoard(QWidget *parent = nullptr);
    ~DrawBoard() override;

    void drawGraphIn(const DrawSignal &signal);
    void setDefaultSize(const QSize &s);
    void setGraphSet(GraphSet *set);
    void createGraphSet();
    // The page shown, or null: a set released by its registry is never handed out again.
    GraphSet *graphSet();
    void setBackgroundColor(const QColor &c) { backgroundColor = c; }

    int getTool() const { return tool; }
    QColor getPenColor() const { return penColor; }
    unsigned int getPenWidth() const { return penWidth; }
    double getRate() const { return rate; }
    QSize getDefaultSize() const { return defaultSize; }
    const QImage &getWorkImage() const { return *workImage; }
    const QImage &getCommittedImage() const { return *committedImage; }
    DrawTextEdit *getTextEdit() const { return textEdit; }

signals:
    void drawGraphOut(DrawSignal signal);

public slots:
    void onShapeChange(uint n);
    void onLineWidthChange(int width);
    void onColorChange(QString color);
    void onNonePushButtonClicked();
    void onIrregPushButtonClicked();
    void onLinePushButtonClicked();
    void onRectanglePushButtonClicked();
    void onEllipsePushButtonClicked();
    void onLaserPushButtonClicked();
    void onTextPushButtonClicked();
    void onEraserPushButtonClicked();
    void onUndoPushButtonClicked();
    void onClearPushButtonClicked();
    void onRateChange(double newRate);
    void deleteTextEdit();
    void onTimerOut();
    void textEditFocusChange();
    void textEditContentsChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Q_DISABLE_COPY(DrawBoard)

    void restore();
    void commit();
    void redrawAll();
    void redrawArea(const QRect &area);
    void prepareSegment();
    void paint(unsigned int temp);
    void closeSegment();
    void finishStroke();
    void storeStroke();
    void eraseAtCursor();
    void eraseStrokeById(unsigned int pointId);
    void announceErased(unsigned int pointId);
    void forwardMouseEvent(QMouseEvent *event);
    void openTextEditor(const QPoint &pos);
    void finishText();
    void dropDot();
    void selectTool(int newTool, const QCursor &cursor, bool keepText, bool keepDot);
    void resizeImages();
    QSize imageSizeAt(double atRate) const;
    void freshSegmentId();
    QPointF boardPoint(const QMouseEvent *event) const;
    bool moveStepDue() const;

    // A DrawSignal shape value; onShapeChange accepts values up to DrawSignal::ShapeTypeMax.
    int tool = DrawSignal::Irreg;
    // Restarted at each drawing step; moveStepDue compares it with StepMs.
    QElapsedTimer *moveClock;
    QColor penColor{255, 0, 0, 128};
    QColor backgroundColor{Qt::transparent};
    // penWidth is chosenWidth times widthScale, rounded, so these three fields change together.
    unsigned int penWidth = 2;
    unsigned int chosenWidth = 2;
    float widthScale = 1.0f;
    // segment collects the current step, stroke receives the steps of the local stroke, and
    // incoming holds a peer's stroke in progress; whichever is handed to the set is replaced by a
    // new PointSet.
    PointSet *segment;
    PointSet *stroke;
    PointSet *incoming;
    // Page size in page units; imageSize is that size times rate, truncated.
    QSize defaultSize{1000, 750};
    QSize imageSize{1000, 750};
    // Borrowed; graphSetId lets graphSet() notice when the set has been freed.
    GraphSet *graphSetPtr = nullptr;
    unsigned int graphSetId = 0;
    QImage *workImage;
    QImage *committedImage;
    // Image pixels per page unit; onRateChange lets only positive, finite values through.
    double rate = 1.0;
    QTimer *flushTimer;
    // moved: the pointer moved since the press; started: the current press began on this board.
    bool moved = false;
    bool started = false;
    // Goes false when the editor loses its focus; the next release with the text tool then closes
    // the editor.
    bool textReady = true;
    // The press handler sets at most one of these two, and only while neither is set.
    bool leftPressed = false;
    bool rightPressed = false;
    // Set while the laser draws with the left button; it makes the segment freehand.
    bool laserDrawing = false;
    DrawTextEdit *textEdit = nullptr;
};
