// The chat send filter alone, as the send step runs it: for every text of a file (one a line)
// the word list is read afresh and searched. Prints the texts, the refused ones, the
// nanoseconds in all and the process's peak memory in bytes, separated by spaces.
//
//   chatfilter_alone <word list> <texts>
#include "chat/sensitivewords.h"
#include "residentmemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const QString listPath = QString::fromLocal8Bit(argv[1]);
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const QStringList texts = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    file.close();
    int refused = 0;
    QElapsedTimer clock;
    clock.start();
    for (const QString &text : texts) {
        QStringList list;
        if (!SensitiveWords::readList(listPath, list))
            return 1;
        refused += !SensitiveWords::firstWordIn(text, list).isEmpty();
    }
    const qint64 ns = clock.nsecsElapsed();
    std::printf("%d %d %lld %lld\n", texts.size(), refused, static_cast<long long>(ns),
                static_cast<long long>(ResidentMemory::peak()));
    return 0;
}
