/*
 * Tests SettingConfig, one shared settings object writing config.ini in the working folder, and
 * PasswordVault, which protects the userinfo/password value with a key file beside config.ini.
 * initTestCase creates a fresh home and enters its appdata folder, so all slots share one config
 * and one key file. Later slots therefore start from what earlier ones left; each damage row
 * begins by storing a readable password. configBytes reads the raw file to check what reaches
 * disk.
 */
#include "platform/passwordvault.h"
#include "testenv.h"
#include "utils/settingconfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTest>

#include <sys/stat.h>

class TestSettingConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void plainKeys();
    void passwordIsProtected();
    void damagedOrForeignKeyFile_data();
    void damagedOrForeignKeyFile();
    void vaultRejectsBadText_data();
    void vaultRejectsBadText();

private:
    QByteArray configBytes();
    QString folder;
};

void TestSettingConfig::initTestCase()
{
    folder = TestEnv::freshHome() + "/appdata";
    QVERIFY(QDir().mkpath(folder));
    // config.ini is written to the working folder, so this folder is made current for every slot.
    QVERIFY(QDir::setCurrent(folder));
}

QByteArray TestSettingConfig::configBytes()
{
    // The settings object writes on its own schedule; let it.
    QCoreApplication::processEvents();
    QFile file(folder + "/config.ini");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void TestSettingConfig::plainKeys()
{
    SettingConfig &settings = SettingConfig::getSetting();
    // getSetting hands back the same object on each call.
    QCOMPARE(&settings, &SettingConfig::getSetting());
    // A key never written reads as an empty string.
    QCOMPARE(settings.getValue("domain/dns"), QString());
    settings.setValue("domain/dns", "school.example");
    settings.setValue("isread/flag", "1");
    settings.setValue("CameraDevice/name", QStringLiteral("摄像头 1"));
    QCOMPARE(settings.getValue("domain/dns"), QStringLiteral("school.example"));
    QCOMPARE(settings.getValue("CameraDevice/name"), QStringLiteral("摄像头 1"));

    // Written into config.ini of the working folder, readable by any INI reader.
    QVERIFY(configBytes().contains("dns=school.example"));
    QSettings reader(folder + "/config.ini", QSettings::IniFormat);
    QCOMPARE(reader.value("isread/flag").toString(), QStringLiteral("1"));
    QCOMPARE(reader.value("CameraDevice/name").toString(), QStringLiteral("摄像头 1"));
}

void TestSettingConfig::passwordIsProtected()
{
    SettingConfig &settings = SettingConfig::getSetting();
    const QString password = QStringLiteral("Secr3t-密码-pass");
    settings.setValue("userinfo/usercode", "teacher01");
    settings.setValue("userinfo/password", password);
    QCOMPARE(settings.getValue("userinfo/password"), password);

    const QByteArray config = configBytes();
    QVERIFY(config.contains("[userinfo]"));
    // Neither the plain password, its UTF-8 bytes nor their base64 may appear, so the stored text
    // is not the password in a trivial encoding.
    QVERIFY(!config.contains("Secr3t"));
    QVERIFY(!config.contains(password.toUtf8()));
    QVERIFY(!config.contains(password.toUtf8().toBase64()));
    QSettings reader(folder + "/config.ini", QSettings::IniFormat);
    const QString stored = reader.value("userinfo/password").toString();
    QVERIFY(!stored.isEmpty());
    QVERIFY(stored != password);

    // The key file is the user's own: mode 0600, beside config.ini.
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(folder + "/" + PasswordVault::keyFileName).constData(), &st),
             0);
    // Masking with 0777 keeps just the permission bits; 0600 means owner read and write only.
    QCOMPARE(int(st.st_mode & 0777), 0600);

    // The same password protected twice gives two different texts (fresh nonce).
    PasswordVault vault(folder);
    const QString again = vault.protect(password);
    // Protecting the same password twice gives different texts, yet both unprotect to it.
    QVERIFY(again != stored);
    QCOMPARE(vault.unprotect(again), password);
    QCOMPARE(vault.unprotect(stored), password);

    // An empty password is stored empty.
    settings.setValue("userinfo/password", QString());
    QCOMPARE(settings.getValue("userinfo/password"), QString());
}

void TestSettingConfig::damagedOrForeignKeyFile_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("short") << "short";
    QTest::newRow("readable by others") << "mode0644";
    QTest::newRow("another key") << "otherkey";
    QTest::newRow("missing") << "missing";
    QTest::newRow("symbolic link") << "symlink";
}

void TestSettingConfig::damagedOrForeignKeyFile()
{
    QFETCH(QString, damage);
    SettingConfig &settings = SettingConfig::getSetting();
    // The key file exists and works before this row damages it.
    settings.setValue("userinfo/password", "pw-before");
    QCOMPARE(settings.getValue("userinfo/password"), QStringLiteral("pw-before"));

    const QString keyPath = folder + "/" + PasswordVault::keyFileName;
    // The rows truncate the key to 5 bytes, make it readable by group and others, overwrite it
    // with 32 'k' bytes, remove it, or replace it with a link to the moved file.
    if (damage == "short") {
        QFile key(keyPath);
        QVERIFY(key.resize(5));
    } else if (damage == "mode0644") {
        QVERIFY(QFile::setPermissions(keyPath, QFile::ReadOwner | QFile::WriteOwner
                                                   | QFile::ReadGroup | QFile::ReadOther));
    } else if (damage == "otherkey") {
        QFile key(keyPath);
        QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
        key.write(QByteArray(32, 'k'));
    } else if (damage == "missing") {
        QVERIFY(QFile::remove(keyPath));
    } else if (damage == "symlink") {
        QVERIFY(QFile::rename(keyPath, keyPath + ".real"));
        QVERIFY(QFile::link(keyPath + ".real", keyPath));
    }

    // No crash, no garbage: the password reads as empty.
    QCOMPARE(settings.getValue("userinfo/password"), QString());

    // Storing anew replaces the unusable key file with a fresh private one.
    settings.setValue("userinfo/password", "pw-after");
    QCOMPARE(settings.getValue("userinfo/password"), QStringLiteral("pw-after"));
    QFileInfo info(keyPath);
    QVERIFY(!info.isSymLink());
    // The fresh key is a 32-byte regular file, with no group or other bits set.
    QCOMPARE(info.size(), qint64(32));
    QCOMPARE(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup
                                   | QFile::WriteOther),
             QFile::Permissions());
    // Only the symbolic link row creates the .real file; for the other rows the removal finds
    // nothing.
    QFile::remove(keyPath + ".real");
}

void TestSettingConfig::vaultRejectsBadText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("not base64") << "!!!***";
    // Ten bytes decode as valid base64 but are too short to hold a protected text.
    QTest::newRow("too short") << QString::fromLatin1(QByteArray(10, 'a').toBase64());
    QTest::newRow("readable password") << "Secr3t";
    QTest::newRow("random bytes") << QString::fromLatin1(QByteArray(80, '\x5a').toBase64());
}

void TestSettingConfig::vaultRejectsBadText()
{
    QFETCH(QString, text);
    PasswordVault vault(folder);
    // protect makes a key if none exists, so the rejections below happen against a real key.
    QVERIFY(!vault.protect("x").isEmpty()); // a key exists
    QCOMPARE(vault.unprotect(text), QString());

    // A flipped bit in a good text is refused, not turned into another password.
    QByteArray sealed = QByteArray::fromBase64(vault.protect("abcdef").toLatin1());
    // Flips the lowest bit of the last byte, then expects unprotect to give an empty result.
    sealed[sealed.size() - 1] = char(sealed.at(sealed.size() - 1) ^ 1);
    QCOMPARE(vault.unprotect(QString::fromLatin1(sealed.toBase64())), QString());
}

QTEST_GUILESS_MAIN(TestSettingConfig)
#include "tst_settingconfig.moc"
