/*
 * Asks the user before a change to the books that undo could no longer take back.
 */
#include "windowservices.h"

#include "dialogs.h"

bool MayChangeBooks(const IMainWindowServices& services, int books, const QString& what, const QString& question)
{
    // A count of zero or less never asks, and the dialog shows only when undo cannot cover that
    // many books.
    return books <= 0 || services.CanUndoChangeOf(books)
        || AskYesNo(QStringLiteral("%1 is too large to be undone, and the changes made before it can no longer be "
                                   "undone either.\n\n%2")
                        .arg(what, question),
            services.DialogOwner());
}
