#pragma once

#include <QStringList>
#include <QWidget>

class QGridLayout;
class QHBoxLayout;
class QPushButton;

// The pop-up panel for the whiteboard pen: three widths and sixteen colours. Its buttons take
// no focus, so clicking them keeps it open; a click elsewhere takes the focus and hides it.
class CourseToolOptionWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CourseToolOptionWidget(QWidget *parent = nullptr);
    ~CourseToolOptionWidget() override;

    // Announces the default colour "#FB3838" and width 2, and checks the first width again.
    void resetOptions();

    // The sixteen pen colours in button order; the eleventh is the default.
    static const QStringList &penColors();
    static QString defaultPenColor();

signals:
    void signalPenColorChange(QString color);
    void signalLineWidthChange(int width);

public slots:
    void slotPenColorBtnClicked();
    void slotLineWidthBtnClicked();

protected:
    void showEvent(QShowEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    Q_DISABLE_COPY(CourseToolOptionWidget)

    void setPreviewColor(const QString &color);

    QHBoxLayout *mainLayout;
    QHBoxLayout *widthLayout;
    QHBoxLayout *colorLayout;
    QGridLayout *colorGrid;
    QPushButton *widthButtons[3];
    QPushButton *previewButton;
    QPushButton *colorButtons[16];
};
