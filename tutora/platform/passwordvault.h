#pragma once

#include <QByteArray>
#include <QString>

// Keeps a stored password unreadable to anyone but this user on this machine: a libsodium
// secret box under a random key kept in a key file (mode 0600) of the user's application-data
// folder. The stored form is Base64 text of nonce and box.
class PasswordVault
{
public:
    static const char *const keyFileName;

    explicit PasswordVault(const QString &folder);

    // The protected form; empty for an empty password or when no key can be had.
    QString protect(const QString &password) const;
    // The readable password; empty when the text cannot be turned back (damaged text, missing,
    // damaged or foreign key file).
    QString unprotect(const QString &stored) const;

    QString keyFilePath() const;

private:
    bool loadKey(QByteArray &key) const;
    bool createKey(QByteArray &key) const;

    QString folder;
};
