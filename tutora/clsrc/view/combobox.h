#ifndef COMBOBOX_H
#define COMBOBOX_H

#include <QComboBox>
#include <QLineEdit>

// A combo box that shows a grey placeholder while nothing is chosen. It is editable only to
// get a line edit with a placeholder; the line edit is read-only and a press toggles the list.
class ComboBox : public QComboBox
{
    Q_OBJECT
    Q_DISABLE_COPY(ComboBox)

public:
    explicit ComboBox(QWidget *parent = nullptr);

    void setPlaceholderText(const QString &text);
};

class ComboBoxLine : public QLineEdit
{
    Q_OBJECT
    Q_DISABLE_COPY(ComboBoxLine)

public:
    using QLineEdit::QLineEdit;

protected:
    void mousePressEvent(QMouseEvent *e) override;
};

#endif // COMBOBOX_H
