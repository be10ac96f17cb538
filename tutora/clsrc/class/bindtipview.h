#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpacerItem;
class SettingConfig;
class TipWidget;

// The personal-centre page of the class manager: the teacher's name and mobile number, and the
// change of the login password by giving the current one. A successful change updates the kept
// login password and, with "remember me" on, the stored one. Passwords never reach the log.
class BindTipView : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(BindTipView)

public:
    struct Form
    {
        QLabel *personLabel = nullptr;
        QWidget *classWidget = nullptr;
        QLabel *nameLabel = nullptr;
        QLabel *phoneLabel = nullptr;
        QLabel *classNameLabel = nullptr;
        QLineEdit *passwordLineEdit = nullptr;
        QPushButton *resetButton = nullptr;
        QWidget *passwordWidget = nullptr;
        QLineEdit *oldPasswordLineEdit = nullptr;
        QLabel *oldPasswordTip = nullptr;
        QLineEdit *newPasswordLineEdit = nullptr;
        QLabel *newPasswordTip = nullptr;
        QLineEdit *surePasswordLineEdit = nullptr;
        QLabel *surePasswordTip = nullptr;
        QPushButton *sureButton = nullptr;
        QPushButton *cancelButton = nullptr;
        QSpacerItem *phoneSpacer = nullptr;
        QSpacerItem *oldSpacer = nullptr;
        QSpacerItem *newSpacer = nullptr;
        QSpacerItem *sureSpacer = nullptr;
        void setupUi(QWidget *page);
    };

    explicit BindTipView(QWidget *parent = nullptr);
    ~BindTipView() override;

    // Refreshes the page from the login state; the class manager calls it on every switch to
    // the personal-centre tab.
    void resetInfo();

    const Form &form() const { return *ui; }
    TipWidget *tipWidget() const { return tip; }

public slots:
    void slotSaveData(const QString &result);
    void slotGetPersonalData(const QString &reply);
    void slotSavePersonalData(const QString &reply);
    void verifyPassword(const QString &text);
    void updateDataInfo();

private:
    Form *ui;
    QString newPassword;
    TipWidget *tip = nullptr;
    SettingConfig *settings;
};
