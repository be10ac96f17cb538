/*
 * Serves one lazily made settings object over config.ini, with every read and write serialized on
 * g_settingsLock; only the password key passes through the vault on its way in and out.
 */
#include "utils/settingconfig.h"

#include "utils/logentry.h"

#include <QDir>
#include <QMutexLocker>
#include <QSettings>

#include <atomic>

QMutex g_settingsLock;

namespace {

std::atomic<SettingConfig *> s_instance{nullptr};

const QString kPasswordKey = QStringLiteral("userinfo/password");

} // namespace

SettingConfig &SettingConfig::getSetting()
{
    // Fast path without the lock once the instance is published; the acquire load pairs with the
    // release store below, so a pointer that is seen comes with a fully built object.
    SettingConfig *instance = s_instance.load(std::memory_order_acquire);
    if (instance)
        return *instance;
    QMutexLocker locker(&g_settingsLock);
    LOG_ENTRY(Debug);
    // Checked again under the lock, since another thread may have made the instance between the
    // first load and taking the lock.
    instance = s_instance.load(std::memory_order_relaxed);
    if (!instance) {
        instance = new SettingConfig();
        s_instance.store(instance, std::memory_order_release);
    }
    return *instance;
}

SettingConfig::SettingConfig(QObject *parent)
    : QObject(parent)
    , settings(new QSettings(QDir::currentPath() + QStringLiteral("/config.ini"),
                             QSettings::IniFormat, this))
    , vault(QDir::currentPath())
{
    LOG_ENTRY(Info) << "parent:" << parent;
}

SettingConfig::~SettingConfig()
{
    LOG_ENTRY(Info);
}

QString SettingConfig::getValue(const QString &key)
{
    QMutexLocker locker(&g_settingsLock);
    const QString value = settings->value(key, QString()).toString();
    if (key == kPasswordKey)
        return vault.unprotect(value);
    return value;
}

void SettingConfig::setValue(const QString &key, const QString &value)
{
    QMutexLocker locker(&g_settingsLock);
    if (key == kPasswordKey)
        settings->setValue(key, vault.protect(value));
    else
        settings->setValue(key, value);
}

void SettingConfig::removeValue(const QString &key)
{
    QMutexLocker locker(&g_settingsLock);
    settings->remove(key);
    settings->sync();
}
