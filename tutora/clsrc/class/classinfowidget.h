#pragma once

#include "message/groupinfo.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

// What one card shows for a class, worked out from the class and the clock alone, so the rules
// (subject tag, title, the 24-hour opening rule, series dates) are checked without a window.
struct ClassCardText
{
    QString subjectTag;
    QString title;
    bool hasClassLabel = false; // false: the class label keeps the text it had
    QString classLabel;
    QString lecturer;
    QString centerText;
    QString infoText;
    QString buttonText;
    QString buttonToolTip;
    bool enterEnabled = true;
};

// One card of a class list: subject, title, class, lecturer, the lesson or series line and the
// button that enters the class (live mode 0) or opens the series (mode 1).
class ClassInfoWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(ClassInfoWidget)

public:
    enum Mode { LiveMode = 0, SeriesMode = 1 };

    // A lesson can be entered from this long before its start.
    static constexpr qint64 enterAheadSeconds = 86400;
    static constexpr const char *beginTimeFormat = "yyyy-MM-dd HH:mm:ss";

    explicit ClassInfoWidget(int mode, QWidget *parent = nullptr);
    ~ClassInfoWidget() override;

    void setGroupInfo(const GroupInfo &info, const QDateTime &now);
    GroupInfo groupInfo() const { return info; }
    int mode() const { return cardMode; }

    // The tag of a lesson type, used when the class has no subject name.
    static QString lessonTypeTag(int lessonType);
    static ClassCardText cardText(const GroupInfo &info, int mode, const QDateTime &now);

public slots:
    void slotEnterButtonClicked();

signals:
    void signalEnterButtonClicked(const GroupInfo &info);

private:
    GroupInfo info;
    int cardMode;
    QLabel *classSubjectLabel = nullptr;
    QLabel *classTitleLabel = nullptr;
    QLabel *centerLabel = nullptr;
    QLabel *classInfoLabel = nullptr;
    QLabel *classNameLabel = nullptr;
    QLabel *classLectNameLabel = nullptr;
    QPushButton *enterPushButton = nullptr;
};
