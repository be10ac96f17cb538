#pragma once

#include <QWidget>

class SelectClassView;

// The window a teacher sees after logging in and between lessons. This first version holds
// the class page; it relays the page's join request and tells the application object when it
// is closed. The application object empties and reloads its class list around lessons.
class ClassManagerView : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(ClassManagerView)

public:
    explicit ClassManagerView(QWidget *parent = nullptr);
    ~ClassManagerView() override;

    void clearClassList();
    void reloadClassList();
    SelectClassView *selectClassView() const { return selectView; }

signals:
    void signalRequestJoinClassesOut();
    void signalCloseEventOut();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    SelectClassView *selectView = nullptr;
};
