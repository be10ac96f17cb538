/*
 * A combo box whose text field is a read-only line edit, there only to show a placeholder; a
 * left-button press on that field opens the popup list, or closes it when the list is already
 * showing.
 */
#include "view/combobox.h"

#include <QAbstractItemView>
#include <QDebug>
#include <QMouseEvent>

ComboBox::ComboBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    setLineEdit(new ComboBoxLine());
    lineEdit()->setReadOnly(true);
}

void ComboBox::setPlaceholderText(const QString &text)
{
    QLineEdit *line = lineEdit();
    if (!line) {
        qWarning() << "lineEdit is null!";
        return;
    }
    line->setPlaceholderText(text);
}

void ComboBoxLine::mousePressEvent(QMouseEvent *e)
{
    if (e->buttons() & Qt::LeftButton) {
        // The line edit's parent is the combo box once setLineEdit has taken it; if the cast
        // fails, the press does nothing.
        auto *box = qobject_cast<QComboBox *>(parentWidget());
        if (box) {
            if (box->view() && box->view()->isVisible())
                box->hidePopup();
            else
                box->showPopup();
        }
    }
    // Skip the line edit's own handling (cursor placement, selection).
    QWidget::mousePressEvent(e);
}
