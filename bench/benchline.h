#pragma once

// The one line per measured figure that scripts/bench collects into its table:
//   BENCH<TAB>path<TAB>ours<TAB>reference<TAB>ratio<TAB>goal
// ratio is our cost over the reference's (time over time, or the reference's rate over ours):
// above 1 we are slower. Texts carry their units; "-" where there is nothing to give.
#include <QString>

#include <cstdio>

inline QString benchFigure(double value, const char *unit, int decimals = 3)
{
    return QStringLiteral("%1 %2").arg(value, 0, 'f', decimals).arg(QLatin1String(unit));
}

inline void benchLine(const QString &path, const QString &ours, const QString &reference,
                      double ratio, const QString &goal)
{
    const QString ratioText = ratio > 0 ? QString::number(ratio, 'f', 2) : QStringLiteral("-");
    std::printf("BENCH\t%s\t%s\t%s\t%s\t%s\n", qUtf8Printable(path), qUtf8Printable(ours),
                qUtf8Printable(reference.isEmpty() ? QStringLiteral("-") : reference),
                qUtf8Printable(ratioText), qUtf8Printable(goal.isEmpty() ? QStringLiteral("-") : goal));
    std::fflush(stdout);
}
