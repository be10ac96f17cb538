/*
 * Builds the login alphabets, each extending the one before it, and filters a string down to the
 * characters of one of them.
 */
#include "login/logincharacters.h"

namespace LoginCharacters {

const QString lettersAndDigits =
    QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
const QString userCodeAlphabet = lettersAndDigits + QLatin1Char('_');
const QString passwordAlphabet = userCodeAlphabet + QStringLiteral("~`!@#$%^&*()-+={}[]|;:\"'<>,.?");
const QString digits = QStringLiteral("0123456789");

bool filter(QString &text, const QString &alphabet)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : qAsConst(text))
        if (alphabet.contains(c, Qt::CaseSensitive))
            kept.append(c);
    // Equal sizes mean nothing was dropped: "ab c" against lettersAndDigits becomes "abc" and
    // returns false.
    const bool clean = kept.size() == text.size();
    text = kept;
    return clean;
}

} // namespace LoginCharacters
