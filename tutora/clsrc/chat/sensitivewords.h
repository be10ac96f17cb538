#pragma once

#include <QString>
#include <QStringList>

// The chat's sensitive-word list: one UTF-8 line (a byte-order mark allowed) of words between
// "|" separators, empty fields included. A message is refused when any word occurs in it,
// matched as a case-sensitive substring.
class SensitiveWords
{
public:
    // The compiled-in list.
    static const QString resourcePath;

    // Reads and splits the list; false when the file cannot be opened.
    static bool readList(const QString &path, QStringList &words);
    // Splits the list's text into its fields, empty ones kept, without a leading byte-order mark.
    static QStringList splitList(const QByteArray &content);
    // The first non-empty word, in list order, that occurs in the text; empty when none does.
    static QString firstWordIn(const QString &text, const QStringList &words);
};
