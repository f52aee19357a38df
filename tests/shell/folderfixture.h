#pragma once

// A small book collection for the folder tree tests. Genres and authors (names invented):
//
//   "Ember Road"     Fantasy             Brandwick
//   "Two Winters"    Fantasy, Humour     Corrow; Aldane
//   "Salt Harbour"   Fantasy             Corrow                Paperback
//   "Quiet Stars"    Science Fiction     Aldane                Hardcover
//   "Loose Notes"    (none)              (none)
//
// "Tales of Ash" has two sections: "First Tale" credits Brandwick, "Second Tale" has no author of
// its own and inherits the book's author, Aldane. Its genre is Horror.

#include "model/book.h"
#include "model/rootitem.h"
#include "browse/folderlogic.h"

#include <QStringList>

#include <memory>

namespace folderfixture {

inline TLookupItem* lookup(TBookRoot& root, int fieldID, const QString& name)
{
    return name.isEmpty() ? nullptr : root.LookupListForFieldID(fieldID)->FindOrAdd(name);
}

inline TBook* addBook(TBookRoot& root, const QString& title, const QStringList& genres, const QStringList& authors,
    const QString& format = {})
{
    TBook* book = root.AddBook();
    book->MainSection().Title = title;
    for (const QString& genre : genres)
        book->Genres().Add(lookup(root, fidGenre, genre));
    for (const QString& author : authors)
        book->MainSection().Credits().AddCredit(fidAuthor, lookup(root, fidAuthor, author));
    book->Format = lookup(root, fidFormat, format);
    book->GetID();
    return book;
}

inline std::unique_ptr<TBookRoot> makeCollection()
{
    auto root = std::make_unique<TBookRoot>();
    addBook(*root, QStringLiteral("Ember Road"), {QStringLiteral("Fantasy")}, {QStringLiteral("Brandwick")});
    addBook(*root, QStringLiteral("Two Winters"), {QStringLiteral("Fantasy"), QStringLiteral("Humour")},
        {QStringLiteral("Corrow"), QStringLiteral("Aldane")});
    addBook(*root, QStringLiteral("Salt Harbour"), {QStringLiteral("Fantasy")}, {QStringLiteral("Corrow")},
        QStringLiteral("Paperback"));
    addBook(*root, QStringLiteral("Quiet Stars"), {QStringLiteral("Science Fiction")}, {QStringLiteral("Aldane")},
        QStringLiteral("Hardcover"));
    addBook(*root, QStringLiteral("Loose Notes"), {}, {});
    TBook* tales
        = addBook(*root, QStringLiteral("Tales of Ash"), {QStringLiteral("Horror")}, {QStringLiteral("Aldane")});
    auto* first = static_cast<TBookSection*>(tales->Sections().AddNew());
    first->Title = QStringLiteral("First Tale");
    first->Credits().AddCredit(fidAuthor, lookup(*root, fidAuthor, QStringLiteral("Brandwick")));
    auto* second = static_cast<TBookSection*>(tales->Sections().AddNew());
    second->Title = QStringLiteral("Second Tale");
    return root;
}

inline TBook* bookTitled(const TBookRoot& root, const QString& title)
{
    for (int i = 0; i < root.Books().Count(); ++i) {
        if (root.Book(i)->MainSection().Title == title)
            return root.Book(i);
    }
    return nullptr;
}

// "[None]" for the none item, otherwise the caption.
inline QString nameOf(const TDataObject* object)
{
    return object ? object->GetCaption() : QStringLiteral("(null)");
}

// "Fantasy=3, Humour=1"
inline QString describe(const std::vector<TFolderEntry>& entries)
{
    QStringList parts;
    for (const TFolderEntry& entry : entries)
        parts.append(QStringLiteral("%1=%2").arg(nameOf(entry.Item)).arg(entry.Count));
    return parts.join(QStringLiteral(", "));
}

inline QString titles(const TDataRefList& list)
{
    QStringList parts;
    for (TDataItem* item : list) {
        if (auto* book = dynamic_cast<TBook*>(item))
            parts.append(book->MainSection().Title);
        else
            parts.append(nameOf(item));
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace folderfixture
