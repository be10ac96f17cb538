/*
 * Seals passwords with libsodium's secretbox under a random key kept in a file of the given
 * folder. protect loads that key or replaces the file with a fresh one; unprotect only loads it,
 * so values sealed under a replaced key come back empty. The stored text is the base64 of the
 * nonce followed by the MAC and ciphertext, and KeyGuard wipes each key copy when its call ends.
 */
#include "platform/passwordvault.h"

#include <QDir>
#include <QFileInfo>
#include <QtDebug>

#include <sodium.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char *const PasswordVault::keyFileName = ".passwordkey";

namespace {

bool sodiumReady()
{
    // sodium_init runs once, on the first call; if it fails, every later protect and unprotect
    // returns an empty string.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Wipes the key when it goes out of scope.
struct KeyGuard
{
    QByteArray &key;
    ~KeyGuard()
    {
        if (!key.isEmpty())
            sodium_memzero(key.data(), size_t(key.size()));
    }
};

} // namespace

PasswordVault::PasswordVault(const QString &folder)
    : folder(folder)
{
}

QString PasswordVault::keyFilePath() const
{
    return QDir(folder).filePath(QString::fromLatin1(keyFileName));
}

bool PasswordVault::loadKey(QByteArray &key) const
{
    const QByteArray path = QFile::encodeName(keyFilePath());
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // The key is accepted only from a regular file, not a symlink, owned by the effective user,
    // with no group or other permission bits and of exactly the key size; anything else is wiped
    // and reported.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
              && (st.st_mode & 0077) == 0 && st.st_size == crypto_secretbox_KEYBYTES;
    if (ok) {
        key.resize(crypto_secretbox_KEYBYTES);
        ok = ::read(fd, key.data(), size_t(key.size())) == crypto_secretbox_KEYBYTES;
    }
    ::close(fd);
    if (!ok) {
        qWarning() << "the password key file is damaged or not our own! path:" << keyFilePath();
        if (!key.isEmpty())
            sodium_memzero(key.data(), size_t(key.size()));
        key.clear();
    }
    return ok;
}

bool PasswordVault::createKey(QByteArray &key) const
{
    const QByteArray path = QFile::encodeName(keyFilePath());
    // A damaged or foreign key file is replaced; what it protected cannot be read anyway.
    if (::unlink(path.constData()) != 0 && errno != ENOENT)
        return false;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    key.resize(crypto_secretbox_KEYBYTES);
    crypto_secretbox_keygen(reinterpret_cast<unsigned char *>(key.data()));
    // fsync makes the key durable before any password is sealed under it; on a short write or a
    // failed sync the file is removed, so the next call starts over.
    const bool ok = ::write(fd, key.constData(), size_t(key.size())) == crypto_secretbox_KEYBYTES
                    && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        ::unlink(path.constData());
        sodium_memzero(key.data(), size_t(key.size()));
        key.clear();
    }
    return ok;
}

QString PasswordVault::protect(const QString &password) const
{
    if (password.isEmpty() || !sodiumReady())
        return QString();
    QByteArray key;
    KeyGuard guard{key};
    if (!loadKey(key) && !createKey(key)) {
        qWarning() << "the password key file cannot be made! path:" << keyFilePath();
        return QString();
    }
    QByteArray plain = password.toUtf8();
    // Example: an 8-byte password gives 24 nonce + 16 MAC + 8 = 48 bytes, or 64 base64 characters.
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(),
                      Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.constData()),
                          quint64(plain.size()), nonce,
                          reinterpret_cast<const unsigned char *>(key.constData()));
    sodium_memzero(plain.data(), size_t(plain.size()));
    return QString::fromLatin1(sealed.toBase64());
}

QString PasswordVault::unprotect(const QString &stored) const
{
    if (stored.isEmpty() || !sodiumReady())
        return QString();
    const QByteArray sealed = QByteArray::fromBase64(stored.toLatin1());
    // Text shorter than a nonce plus a MAC cannot hold a box; this check also keeps the plaintext
    // size below from going negative.
    if (sealed.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return QString();
    QByteArray key;
    KeyGuard guard{key};
    if (!loadKey(key))
        return QString();
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData());
    const int boxSize = sealed.size() - int(crypto_secretbox_NONCEBYTES);
    QByteArray plain(boxSize - int(crypto_secretbox_MACBYTES), Qt::Uninitialized);
    // A wrong key or altered text fails authentication and yields an empty string.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES, quint64(boxSize), nonce,
                                   reinterpret_cast<const unsigned char *>(key.constData()))
        != 0) {
        return QString();
    }
    const QString password = QString::fromUtf8(plain);
    sodium_memzero(plain.data(), size_t(plain.size()));
    return password;
}
