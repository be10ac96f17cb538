#pragma once

#include <QString>
#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;
class QVBoxLayout;

// The praise announcement of a lesson and the keeper of the praise traffic: each praise forward
// of the class server updates the student's count in the student list and, when it asks for it,
// shows a picture with "老师表扬了 <name>" in the middle of the screen that fades out in 3 s.
// A late joiner gets the current counts replayed, one personal forward per praised student.
class PraiseView : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(PraiseView)

public:
    static constexpr int kFadeMs = 3000;
    static constexpr int kWidth = 136;
    static constexpr int kHeight = 218;

    explicit PraiseView(QWidget *parent = nullptr);
    ~PraiseView() override;

    void initial();
    void sendLateState(const QString &userId);

    QLabel *pictureLabel() const { return picture; }
    QLabel *textLabel() const { return text; }
    QPropertyAnimation *fade() const { return animation; }

public slots:
    void readPraiseMessage(QString userId, QString count, QString type);
    void slotAnimationFinished();

signals:
    void signalPraiseBtnChanged(QString userId, int count);

private:
    void showToast(const QString &name);

    QLabel *picture = nullptr;
    QLabel *text = nullptr;
    QVBoxLayout *layout = nullptr;
    QGraphicsOpacityEffect *opacity = nullptr;
    QPropertyAnimation *animation = nullptr;
};
