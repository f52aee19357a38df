#pragma once

// When a new book counts as one already in the collection: the same ISBN (an ISBN-10 and the
// ISBN-13 it becomes are one book; hyphens and spaces do not count), or, when either book has no
// ISBN, the same title and first author, compared without case, accents, leading articles and
// punctuation, and the same issue number and volume (issues of a magazine share the rest).
// Import, Add and the online import all ask this one rule.

#include <QHash>
#include <QSet>
#include <QString>

class TBook;
class TDataItem;
class TMainDataList;

// The ISBN as the rule compares it: the 13 digits of an ISBN-10 or ISBN-13 (an ISBN-10 turned
// into its ISBN-13), or the cleaned text when it is neither; empty when there is no ISBN.
QString DuplicateISBNKey(const QString& isbn);
// The title without case, accents, a leading article and every character that is not a letter
// or digit.
QString DuplicateTitleKey(const QString& title);
// A person's name in any order ("Tolkien, J.R.R." and "J. R. R. Tolkien" give the same key).
QString DuplicatePersonKey(const QString& name);

enum class TDuplicateReason { None, ISBN, Title };

struct TDuplicateMatch
{
    const TBook* Book = nullptr;
    TDuplicateReason Reason = TDuplicateReason::None;
    explicit operator bool() const { return Book != nullptr; }
};

// The keys of one book under the rule.
struct TDuplicateKeys
{
    QString ISBN;
    QString TitleAuthor;
};
TDuplicateKeys DuplicateKeysOf(const TBook& book);
// The same keys from plain values, before any book is made of them (issue number 0: none).
TDuplicateKeys DuplicateKeysFor(
    const QString& isbn, const QString& title, const QString& firstAuthor, int issueNr, const QString& volume);

// One book against a whole list: fast enough to ask on every Add. The keys of the list are kept
// from one question to the next while the list holds the same books (new ones at the end are
// added to them). ignore is a list member that never counts (the new book itself, already in
// the list).
TDuplicateMatch FindDuplicateBook(const TMainDataList& books, const TBook& book, const TDataItem* ignore = nullptr);
// The same answer from a pass over every book, keeping nothing.
TDuplicateMatch FindDuplicateBookByScan(
    const TMainDataList& books, const TBook& book, const TDataItem* ignore = nullptr);

// The question of the book dialog and the online import.
QString DuplicateQuestion(const TDuplicateMatch& match);

// Many books against a list: the keys of every book once, then each question a hash lookup.
class TDuplicateIndex
{
public:
    TDuplicateIndex() = default;
    explicit TDuplicateIndex(const TMainDataList& books);

    void Add(const TBook& book);
    void Add(const TBook& book, const TDuplicateKeys& keys);
    TDuplicateMatch Find(const TBook& book) const;
    TDuplicateMatch Find(const TDuplicateKeys& keys) const;
    int Count() const { return m_count; }

private:
    // A key as two independent 64-bit hashes: a large import holds one per book, and the keys'
    // texts would take more than the books' own titles.
    struct TKeyHash
    {
        quint64 First = 0;
        quint64 Second = 0;
        explicit TKeyHash(const QString& key);
        bool operator==(const TKeyHash& other) const = default;
        friend size_t qHash(const TKeyHash& key, size_t seed = 0) noexcept { return size_t(key.First) ^ seed; }
    };

    QHash<TKeyHash, const TBook*> m_byISBN;
    // Title, first author, issue number and volume of every book, and of the books without an ISBN.
    QHash<TKeyHash, const TBook*> m_byTitle;
    QHash<TKeyHash, const TBook*> m_byTitleWithoutISBN;
    int m_count = 0;
};
