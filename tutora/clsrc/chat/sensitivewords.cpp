/*
 * Loads the sensitive-word list and finds the first listed word a message contains: readList opens
 * the file after calling chatResourcesInitial, splitList turns its UTF-8 text into fields, and
 * firstWordIn scans those fields in order.
 */
#include "chat/sensitivewords.h"

#include "chat/chatresources.h"

#include <QFile>

const QString SensitiveWords::resourcePath = QStringLiteral(":/otherres/key.txt");

bool SensitiveWords::readList(const QString &path, QStringList &words)
{
    chatResourcesInitial();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    words = splitList(file.readAll());
    return true;
}

QStringList SensitiveWords::splitList(const QByteArray &content)
{
    QString text = QString::fromUtf8(content);
    // The byte-order mark belongs to the file, not to its first word.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text.split(QLatin1Char('|'), Qt::KeepEmptyParts);
}

QString SensitiveWords::firstWordIn(const QString &text, const QStringList &words)
{
    for (const QString &word : words) {
        // Empty fields are skipped because every text contains the empty string. For example, a
        // list such as "a||b" yields an empty middle field, which would otherwise match any
        // message.
        if (!word.isEmpty() && text.contains(word, Qt::CaseSensitive))
            return word;
    }
    return QString();
}
