#pragma once

#include <QObject>
#include <QString>

class LogoutView;
class TitleView;

// The leave-class question of a board: the board frame's close button only asks (its custom
// close); "确定" closes the board frame, which runs the board's own close road, "取消" leaves the
// lesson as it is. Owns the question and its frame.
class ExitConfirmation final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExitConfirmation)

public:
    // CloseBoard: "确定" closes the board frame itself; AskOnly: "确定" only answers through
    // the question's signalLogout, and the board leaves by its own road.
    enum Answer { CloseBoard, AskOnly };

    ExitConfirmation(TitleView *boardFrame, const QString &text, QObject *parent = nullptr,
                     Answer answer = CloseBoard);
    ~ExitConfirmation() override;

    LogoutView *question() const { return view; }
    TitleView *frame() const { return questionFrame; }

private:
    LogoutView *view = nullptr;
    TitleView *questionFrame = nullptr;
};
