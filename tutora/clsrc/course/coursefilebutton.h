#pragma once

#include <QWidget>

class ToolButton;

// One tab of the course-file strip: icon by suffix, shortened name, download progress fill and
// a delete button for delete mode.
class CourseFileButton : public QWidget
{
    Q_OBJECT
public:
    CourseFileButton(const QString &fileIdAll, const QString &fileName, QWidget *parent = nullptr);
    ~CourseFileButton() override;

    // The text under the icon for a file name at a UI scale factor.
    static QString buttonText(const QString &fileName, double scaleFactor);

    void setBtnIcon();
    bool isChecked() const;
    void setChecked(bool checked);
    void setDelBtnHidden(bool hidden);
    void setNormalStyle();
    void setProgress(int perMille);

    ToolButton *fileButton() const { return fileBtn; }
    ToolButton *deleteButton() const { return delBtn; }

signals:
    void signalBtnLeftClicked(QString fileIdAll);
    void signalBtnRightClicked(QString fileIdAll);
    void signalDelBtnClicked(QString fileIdAll);

public slots:
    void onBtnLeftClicked();
    void onBtnRightClicked();
    void onDelBtnClicked();

private:
    Q_DISABLE_COPY(CourseFileButton)

    QString fileIdAll;
    QString fileName;
    QString suffix;
    ToolButton *fileBtn;
    ToolButton *delBtn;
};
