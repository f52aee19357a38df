#pragma once

// Turns the records of a reader into books of a collection. Values go through the book's own
// setters and every lookup value through find-or-add in its list, as in the edit dialogs; the
// new-book defaults fill what the file leaves empty. Nothing enters the collection until Commit:
// a stopped or failed import leaves the collection, its lookup lists and the image folder as
// they were.

#include "import/importreader.h"

#include "model/duplicates.h"

#include <QHash>
#include <QSet>

#include <memory>
#include <vector>

class TBook;
class TBookRoot;
class TLookupItem;
class TLookupList;
class TProcess;

struct TImportOptions
{
    bool SkipDuplicates = true;
    // Where covers from the file are written; none are written when empty.
    QString ImageFolder;
};

struct TImportSummary
{
    int Imported = 0;
    int Duplicates = 0;
    int Unreadable = 0;
    QString FirstError; // "line 57: a quoted value is not closed"
    int ValuesLeftOut = 0;
    QString FirstNote;
    bool Cancelled = false;
    // "3 books imported, 1 skipped as duplicates, 0 lines not readable"
    QString Text() const;
};

// Column -> field ID guessed from the header names and the user's field names.
TColumnMap GuessColumnMap(const QStringList& header, const TBookRoot& root);
// The fields a column may be mapped to, in field-table order.
std::vector<int> ImportableFieldIDs(const TBookRoot& root);
// "Column=Field,..." (field names or IDs) as a map; false with error for a name not found.
bool ParseColumnMap(
    const QString& text, const QStringList& header, const TBookRoot& root, TColumnMap& map, QString& error);

class TBookImporter
{
public:
    TBookImporter(TBookRoot& root, TImportOptions options);
    ~TBookImporter();
    TBookImporter(const TBookImporter&) = delete;
    TBookImporter& operator=(const TBookImporter&) = delete;

    // Builds the books of the records, skipping duplicates when asked; false when process was
    // stopped (everything built is undone then).
    bool Build(const std::vector<TImportRecord>& records, TProcess* process = nullptr);
    // Reads the file with reader and builds each book as its record comes, so that the file is
    // never held whole; false when the file could not be read (error set, everything built is
    // undone) or process was stopped.
    bool Build(IImportReader& reader, const QString& path, QString& error, TProcess* process = nullptr);
    // Moves the built books into the collection and writes their covers.
    void Commit();
    // Undoes everything Build did.
    void Rollback();

    const TImportSummary& Summary() const { return m_summary; }
    // The built books, before Commit; after Commit the books added, in file order.
    const std::vector<TBook*>& Books() const { return m_bookOrder; }
    // The line the book at index of Books() came from.
    int LineAt(size_t index) const { return m_lines.at(index); }

private:
    // What Commit does for a built book with a cover or a loan.
    struct TPending
    {
        size_t Book = 0; // index in m_built
        TImportCover Cover;
        bool Loaned = false;
        TImportLoan Loan;
    };
    void BuildOne(const TImportRecord& record);
    bool Stopped();
    TLookupItem* FindOrAdd(TLookupList* list, const QString& text, const QString& sortText = {});
    void Fill(TBook& book, const TImportRecord& record);
    void ApplyDefaults(TBook& book, const QSet<int>& given);
    void Note(int line, const QString& text);
    void WriteCover(TBook& book, const TImportCover& cover, int line);
    void AddLoan(TBook& book, const TImportLoan& loan, int line);

    TBookRoot& m_root;
    TImportOptions m_options;
    TImportSummary m_summary;
    std::unique_ptr<TDuplicateIndex> m_index;
    std::vector<std::unique_ptr<TBook>> m_built;
    std::vector<TBook*> m_bookOrder;
    std::vector<int> m_lines; // parallel to m_bookOrder
    std::vector<TPending> m_pending; // in book order
    // Per lookup list: the lowered names and sort names of its items, and the items added.
    QHash<TLookupList*, QHash<QString, TLookupItem*>> m_names;
    QHash<TLookupList*, std::vector<TLookupItem*>> m_added;
    bool m_committed = false;
};
