#pragma once

// What a tool tip shows a person: Qt takes a tip that looks like markup for markup (and draws
// the rest as it stands), as the tip window itself decides.
#include <QString>
#include <QTextDocument>
#include <QTextDocumentFragment>

inline QString toolTipShown(const QString &tip)
{
    return Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
}
