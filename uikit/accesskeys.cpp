/*
 * Gives menu entries access keys in two passes: the first records each key already marked so none
 * is reused, and the second picks for each remaining entry a free letter or digit, compared
 * case-insensitively, and inserts '&' before it.
 */
#include "uikit/accesskeys.h"

#include <QAction>
#include <QMenu>
#include <QSet>

namespace {

// The position of the access key marker in caption, or -1 ("&&" is a plain ampersand).
qsizetype MarkerAt(const QString& caption)
{
    // The loop stops one short of the end, so a lone trailing '&' is no marker; "Save && &Close"
    // gives 8.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != QLatin1Char('&'))
            continue;
        if (caption.at(i + 1) != QLatin1Char('&'))
            return i;
        ++i;
    }
    return -1;
}

bool Usable(const QString& caption, qsizetype at, const QSet<QChar>& taken)
{
    const QChar c = caption.at(at);
    return c.isLetterOrNumber() && !taken.contains(c.toLower()) && (at == 0 || caption.at(at - 1) != QLatin1Char('&'));
}

} // namespace

void GiveAccessKeys(QMenu& menu)
{
    QSet<QChar> taken;
    QList<QAction*> pending;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator() || !action->isVisible() || action->text().isEmpty())
            continue;
        const QString caption = action->text();
        const qsizetype marker = MarkerAt(caption);
        if (marker >= 0)
            taken.insert(caption.at(marker + 1).toLower());
        else
            pending << action;
    }
    for (QAction* action : pending) {
        const QString caption = action->text();
        qsizetype chosen = -1;
        // The start of a word first, then any letter or digit.
        for (qsizetype i = 0; i < caption.size() && chosen < 0; ++i) {
            if ((i == 0 || !caption.at(i - 1).isLetterOrNumber()) && Usable(caption, i, taken))
                chosen = i;
        }
        for (qsizetype i = 0; i < caption.size() && chosen < 0; ++i) {
            if (Usable(caption, i, taken))
                chosen = i;
        }
        // An entry whose letters are all taken keeps its caption without a key.
        if (chosen < 0)
            continue;
        taken.insert(caption.at(chosen).toLower());
        // After "Open" takes o, "Options" finds its word start taken and becomes "O&ptions".
        action->setText(QString(caption).insert(chosen, QLatin1Char('&')));
    }
}
