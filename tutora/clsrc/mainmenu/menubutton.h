#pragma once

#include <QString>
#include <QToolButton>

class QLabel;

// A large icon button of the lesson menu, with its text under the icon and a small tag label.
class MenuButton : public QToolButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MenuButton)

public:
    explicit MenuButton(QWidget *parent = nullptr);
    ~MenuButton() override;

    // Sets the text and the tool tip.
    virtual void setButtonText(const QString &text);
    // Shows a short text over the button; the menu only clears it.
    virtual void setTagText(const QString &text);

    QLabel *tagLabel() const { return tag; }

private:
    QLabel *tag;
    // The size at the end of construction, which the tag is placed by.
    int initialWidth;
    int initialHeight;
};
