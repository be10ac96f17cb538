#pragma once

#include "platform/passwordvault.h"

#include <QMutex>
#include <QObject>
#include <QString>

class QSettings;

// Guards creation of the settings object and every read and write of "config.ini".
extern QMutex g_settingsLock;

// The one settings object over "config.ini" in the working folder (taken when the object is
// made). The key "userinfo/password" is kept protected: setValue takes the readable password
// and stores only its protected form; getValue turns it back (empty when that fails).
class SettingConfig final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingConfig)

public:
    static SettingConfig &getSetting();

    QString getValue(const QString &key);
    void setValue(const QString &key, const QString &value);
    // Removes the key from the file at once.
    void removeValue(const QString &key);

private:
    explicit SettingConfig(QObject *parent = nullptr);
    ~SettingConfig() override;

    QSettings *settings;
    PasswordVault vault;
};
