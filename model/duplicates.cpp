/*
 * Tells whether a book is already in a collection, by ISBN or by a title key that also takes in
 * the first author, the issue number and the volume. Keys fold text to lower case without accents,
 * spaces or punctuation, drop a leading article from titles, sort the letters of names and turn an
 * ISBN-10 into its ISBN-13. FindDuplicateBookByScan compares against every book on each call,
 * while FindDuplicateBook keeps the keys in one function-static cache that is reused while the
 * list's books stay as they were and is extended when books are appended. TDuplicateIndex holds
 * hashed keys for checking many books against one fixed set. Every finder lets a title match count
 * only when the two books do not both carry an ISBN.
 */
#include "duplicates.h"

#include "book.h"

#include <QDateTime>
#include <QStringView>

#include <algorithm>
#include <cstring>

namespace {

// The character as titles and names compare: lower case, without accent; 0 for characters
// that do not count (spaces, punctuation, symbols).
char16_t FoldChar(QChar c)
{
    const char16_t u = c.unicode();
    // ASCII is folded by hand: 'A' (65) becomes 'a' (97), digits stay, and everything else gives
    // 0.
    if (u < 128) {
        if (u >= u'A' && u <= u'Z')
            return char16_t(u + 32);
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9'))
            return u;
        return 0;
    }
    if (!c.isLetterOrNumber())
        return 0;
    // A letter with a canonical decomposition folds to its base letter: 'É' decomposes to 'E' and
    // a combining accent, and the lower-cased 'e' is kept.
    if (c.decompositionTag() == QChar::Canonical) {
        const QString parts = c.decomposition();
        if (!parts.isEmpty() && parts.at(0).isLetter())
            return parts.at(0).toLower().unicode();
    }
    return c.toLower().unicode();
}

bool IsLeadingArticle(QStringView word)
{
    // English and the languages of the built-in language list that put an article in front.
    static const char* const articles[] = {"the", "a", "an", "der", "das", "de", "het", "een", "le", "la", "les", "l",
        "el", "los", "las", "il", "lo", "gli"};
    for (const char* article : articles) {
        if (word.compare(QLatin1String(article), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Where the title starts once a leading article is left out ("The Hobbit", "L'Étranger").
qsizetype TitleStart(QStringView title)
{
    qsizetype i = 0;
    while (i < title.size() && !title.at(i).isLetterOrNumber())
        ++i;
    // The first word is a run of letters only, so a digit ends it.
    qsizetype end = i;
    while (end < title.size() && title.at(end).isLetter())
        ++end;
    // With no word, or nothing after the word, there is no article to drop.
    if (end == i || end >= title.size())
        return i;
    const QChar after = title.at(end);
    // Only a space, an apostrophe or a right single quotation mark ends an article: in
    // "L'Étranger" the key starts at 'É', and "A-Team" keeps its 'A'.
    const bool separated = after.isSpace() || after == u'\'' || after == QChar(0x2019);
    if (!separated || !IsLeadingArticle(title.mid(i, end - i)))
        return i;
    // Only when something is left: "A" alone is a title, not an article.
    for (qsizetype k = end; k < title.size(); ++k) {
        if (title.at(k).isLetterOrNumber())
            return k;
    }
    // Nothing but punctuation follows the article, so the article stays part of the title.
    return i;
}

// True when the folded title equals key, walked without building the folded text: most titles
// differ at their first characters.
bool TitleMatchesKey(QStringView title, QStringView key)
{
    // k walks the key while characters that fold to 0 are skipped in the title.
    qsizetype k = 0;
    for (qsizetype i = TitleStart(title); i < title.size(); ++i) {
        const char16_t folded = FoldChar(title.at(i));
        if (!folded)
            continue;
        // The title has more counted characters than the key, or differs at this one.
        if (k >= key.size() || key.at(k).unicode() != folded)
            return false;
        ++k;
    }
    // The whole key must be used up: a title that folds to only the start of the key does not
    // match.
    return k == key.size();
}

// The ISBN digits of text (0-9 and X) into buffer; false when there are more than fit.
bool ISBNDigits(QStringView text, char* buffer, int capacity, int& length)
{
    // A lower-case x is stored as 'X' and every other character is ignored, so "0-306-40615-2"
    // gives ten digits.
    length = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= u'0' && u <= u'9') || u == u'X' || u == u'x') {
            // On overflow length equals capacity and the digits so far are left in the buffer.
            if (length >= capacity)
                return false;
            buffer[length++] = u == u'x' ? 'X' : char(u);
        }
    }
    return true;
}

// An ISBN-10 (nine digits and a check character) as its ISBN-13 in place; false for other text.
bool ToISBN13(const char* digits, int length, char* out)
{
    if (length == 13) {
        // A 13-digit ISBN holds no X, so one with an X is not taken as ISBN-13.
        if (std::find(digits, digits + 13, 'X') != digits + 13)
            return false;
        std::memcpy(out, digits, 13);
        return true;
    }
    // X is allowed only as the tenth character, the ISBN-10 check character, which is dropped
    // because the ISBN-13 check digit is worked out anew.
    if (length != 10 || std::find(digits, digits + 9, 'X') != digits + 9)
        return false;
    std::memcpy(out, "978", 3);
    std::memcpy(out + 3, digits, 9);
    // Weights alternate 1 and 3; for 978030640615 the sum is 93 and the check digit (10 - 3) % 10
    // = 7, giving 9780306406157. The outer % 10 turns a sum that is already a multiple of ten into
    // 0 instead of 10.
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (out[i] - '0') * (i % 2 ? 3 : 1);
    out[12] = char('0' + (10 - sum % 10) % 10);
    return true;
}

QString FirstAuthorName(const TBook& book)
{
    // No author credit gives an empty name, which folds to an empty author key.
    const TLookupItem* person = book.MainSection().Credits().FirstPersonOfRole(fidAuthor);
    if (!person)
        return {};
    // The name is preferred; the sort name stands in when the name is empty.
    return person->Name().isEmpty() ? person->GetSortName() : person->Name();
}

QString VolumeName(const TBook& book)
{
    return book.Volume ? book.Volume->Name() : QString();
}

// The volume as the rule compares it: without case, accents, spaces and punctuation.
QString VolumeKey(const QString& volume)
{
    QString key;
    for (QChar c : volume) {
        if (const char16_t folded = FoldChar(c))
            key.append(QChar(folded));
    }
    return key;
}

// No issue number and issue number 0 are both none, as in a book's caption.
int IssueKey(int issueNr)
{
    // A book without an issue number and one with issue 0 get the same key.
    return issueNr == kNoIssueNr ? 0 : issueNr;
}

// Issues of a magazine share title and author: the issue number and volume tell them apart.
bool SameIssue(const TBook& book, const TBook& other)
{
    return IssueKey(book.IssueNr) == IssueKey(other.IssueNr)
        && VolumeKey(VolumeName(book)) == VolumeKey(VolumeName(other));
}

QString TitleAuthorKey(const QString& title, const QString& firstAuthor, int issueNr, const QString& volume)
{
    // A title of only spaces or punctuation gives no key at all, so such a book never matches by
    // title.
    const QString key = DuplicateTitleKey(title);
    if (key.isEmpty())
        return {};
    // The parts are joined by 0x1f, which FoldChar turns into 0, so no part can hold it and "ab" +
    // "c" cannot collide with "a" + "bc".
    return key + QChar(0x1f) + DuplicatePersonKey(firstAuthor) + QChar(0x1f) + QString::number(IssueKey(issueNr))
        + QChar(0x1f) + VolumeKey(volume);
}

} // namespace

QString DuplicateISBNKey(const QString& isbn)
{
    char digits[32];
    int length = 0;
    // More than 32 ISBN characters fall back to CleanISBN's text instead of a digit key.
    if (!ISBNDigits(isbn, digits, int(sizeof digits), length))
        return CleanISBN(isbn);
    char isbn13[13];
    if (ToISBN13(digits, length, isbn13))
        return QString::fromLatin1(isbn13, 13);
    // Any other digit count, such as a mistyped nine digits, stays as its digits; text without any
    // gives an empty key, which the finders treat as no ISBN.
    return QString::fromLatin1(digits, length);
}

QString DuplicateTitleKey(const QString& title)
{
    QString key;
    key.reserve(title.size());
    for (qsizetype i = TitleStart(title); i < title.size(); ++i) {
        if (const char16_t folded = FoldChar(title.at(i)))
            key.append(QChar(folded));
    }
    return key;
}

QString DuplicatePersonKey(const QString& name)
{
    QString key;
    key.reserve(name.size());
    for (QChar c : name) {
        if (const char16_t folded = FoldChar(c))
            key.append(QChar(folded));
    }
    // Sorting the letters makes word order not count: "Tolkien, J.R.R." and "J.R.R. Tolkien" give
    // the same key.
    std::sort(key.begin(), key.end());
    return key;
}

TDuplicateKeys DuplicateKeysOf(const TBook& book)
{
    return DuplicateKeysFor(book.ISBN, book.MainSection().Title, FirstAuthorName(book), book.IssueNr, VolumeName(book));
}

TDuplicateKeys DuplicateKeysFor(
    const QString& isbn, const QString& title, const QString& firstAuthor, int issueNr, const QString& volume)
{
    return {DuplicateISBNKey(isbn), TitleAuthorKey(title, firstAuthor, issueNr, volume)};
}

TDuplicateMatch FindDuplicateBookByScan(const TMainDataList& books, const TBook& book, const TDataItem* ignore)
{
    const QString isbnKey = DuplicateISBNKey(book.ISBN);
    const QString titleKey = DuplicateTitleKey(book.MainSection().Title);
    // The author key is made only once a book passes the title and issue test, and then just once.
    QString authorKey;
    bool authorKeyMade = false;
    const QByteArray isbnLatin = isbnKey.toLatin1();
    for (const TDataItem* item : books) {
        if (item == ignore || item == &book)
            continue;
        const auto* other = dynamic_cast<const TBook*>(item);
        if (!other)
            continue;
        bool otherHasISBN = false;
        if (!other->ISBN.isEmpty()) {
            char digits[32];
            int length = 0;
            // An over-long ISBN goes through DuplicateISBNKey; otherwise its digits are converted
            // on the stack and compared with the query's Latin-1 bytes, so no string is built per
            // book.
            if (!ISBNDigits(other->ISBN, digits, int(sizeof digits), length)) {
                const QString otherKey = DuplicateISBNKey(other->ISBN);
                otherHasISBN = true;
                if (!isbnKey.isEmpty() && otherKey == isbnKey)
                    return {other, TDuplicateReason::ISBN};
            } else if (length > 0) {
                otherHasISBN = true;
                if (!isbnKey.isEmpty()) {
                    char isbn13[13];
                    const bool converted = ToISBN13(digits, length, isbn13);
                    const char* compared = converted ? isbn13 : digits;
                    const int comparedLength = converted ? 13 : length;
                    if (comparedLength == isbnLatin.size()
                        && std::memcmp(compared, isbnLatin.constData(), size_t(comparedLength)) == 0)
                        return {other, TDuplicateReason::ISBN};
                }
            }
        }
        // Two books that both carry an ISBN but did not match by it are never matched by title.
        if (titleKey.isEmpty() || (!isbnKey.isEmpty() && otherHasISBN))
            continue;
        if (!TitleMatchesKey(other->MainSection().Title, titleKey) || !SameIssue(book, *other))
            continue;
        if (!authorKeyMade) {
            authorKey = DuplicatePersonKey(FirstAuthorName(book));
            authorKeyMade = true;
        }
        if (DuplicatePersonKey(FirstAuthorName(*other)) == authorKey)
            return {other, TDuplicateReason::Title};
    }
    return {};
}

namespace {

// The title and ISBN keys of a book list, kept between questions. Title and ISBN of a stored
// book never change in place (an edit puts a new copy in its place), so a pass over the list's
// pointers tells whether the keys still hold: the same books in the same order, perhaps with new
// ones at the end. Authors are compared on the live books, so renaming a person is no concern.
struct TCachedKeys
{
    // The starting value of the fingerprint, also held by an empty cache.
    static constexpr quint64 kSeed = 1469598103934665603ULL;

    // List, Root, FileName and FileDate say which collection the cache was built for; NextID must
    // not have gone down since then.
    const TMainDataList* List = nullptr;
    const TRootItem* Root = nullptr;
    QString FileName;
    QDateTime FileDate;
    int NextID = 0;
    size_t Count = 0;
    quint64 Fingerprint = kSeed;
    // Key to the books with that key, in list order; books with an empty key are left out.
    QHash<QString, std::vector<const TBook*>> ByISBN;
    QHash<QString, std::vector<const TBook*>> ByTitle;

    void Add(const TDataItem* item)
    {
        const auto* book = dynamic_cast<const TBook*>(item);
        if (!book)
            return;
        if (QString key = DuplicateISBNKey(book->ISBN); !key.isEmpty())
            ByISBN[key].push_back(book);
        if (QString key = DuplicateTitleKey(book->MainSection().Title); !key.isEmpty())
            ByTitle[key].push_back(book);
    }
};

quint64 Mix(quint64 hash, const void* pointer)
{
    // Each pointer changes the hash in turn, so in general the same books in another order give
    // another fingerprint.
    return (hash ^ quint64(quintptr(pointer))) * 1099511628211ULL;
}

TCachedKeys& CachedKeys(const TMainDataList& books, const TDataItem* skip1, const TDataItem* skip2)
{
    static TCachedKeys cache;
    // skip1 and skip2 are left out of the count, the fingerprint and the keys alike.
    const TRootItem* root = books.GetRoot();
    const QString fileName = root ? root->FileName() : QString();
    const QDateTime fileDate = root ? root->FileDate() : QDateTime();
    const int nextID = root ? root->NextID() : 0;
    bool valid = cache.List == &books && cache.Root == root && cache.FileName == fileName && cache.FileDate == fileDate
        && nextID >= cache.NextID;
    quint64 hash = TCachedKeys::kSeed;
    size_t count = 0;
    std::vector<const TDataItem*> appended;
    for (const TDataItem* item : books) {
        if (item == skip1 || item == skip2)
            continue;
        // On reaching the cached count, the hash of the books so far must equal the stored
        // fingerprint: then the first Count books are unchanged and only those after them are new.
        if (count == cache.Count && valid && hash != cache.Fingerprint)
            valid = false;
        if (count >= cache.Count)
            appended.push_back(item);
        hash = Mix(hash, item);
        ++count;
    }
    // Fewer books than before, or as many with another hash, means the list changed.
    if (count < cache.Count || (count == cache.Count && hash != cache.Fingerprint))
        valid = false;
    if (!valid) {
        // The cache is reset and rebuilt from all books but the skipped ones.
        cache = TCachedKeys();
        cache.List = &books;
        cache.Root = root;
        cache.FileName = fileName;
        cache.FileDate = fileDate;
        cache.ByISBN.reserve(books.Count());
        cache.ByTitle.reserve(books.Count());
        for (const TDataItem* item : books) {
            if (item != skip1 && item != skip2)
                cache.Add(item);
        }
    } else {
        for (const TDataItem* item : appended)
            cache.Add(item);
    }
    // The state of this walk is stored on both paths, so the next call compares against it.
    cache.NextID = nextID;
    cache.Count = count;
    cache.Fingerprint = hash;
    return cache;
}

} // namespace

TDuplicateMatch FindDuplicateBook(const TMainDataList& books, const TBook& book, const TDataItem* ignore)
{
    // The asked-about book and ignore are left out of the cache, so a book never finds itself.
    const TCachedKeys& keys = CachedKeys(books, ignore, &book);
    const QString isbnKey = DuplicateISBNKey(book.ISBN);
    // Every candidate is checked on the live book.
    if (!isbnKey.isEmpty()) {
        // value() returns an empty vector for an unknown key.
        for (const TBook* other : keys.ByISBN.value(isbnKey)) {
            if (DuplicateISBNKey(other->ISBN) == isbnKey)
                return {other, TDuplicateReason::ISBN};
        }
    }
    const QString titleKey = DuplicateTitleKey(book.MainSection().Title);
    if (titleKey.isEmpty())
        return {};
    const auto candidates = keys.ByTitle.constFind(titleKey);
    if (candidates == keys.ByTitle.constEnd())
        return {};
    // The author key is made once, only when a title bucket exists.
    const QString authorKey = DuplicatePersonKey(FirstAuthorName(book));
    for (const TBook* other : *candidates) {
        // The same rule as the scan: no title match between two books that both carry an ISBN.
        if (!isbnKey.isEmpty() && !DuplicateISBNKey(other->ISBN).isEmpty())
            continue;
        if (DuplicateTitleKey(other->MainSection().Title) == titleKey && SameIssue(book, *other)
            && DuplicatePersonKey(FirstAuthorName(*other)) == authorKey)
            return {other, TDuplicateReason::Title};
    }
    return {};
}

QString DuplicateQuestion(const TDuplicateMatch& match)
{
    // Any reason other than ISBN gets the title question.
    return match.Reason == TDuplicateReason::ISBN
        ? QStringLiteral("A book with this ISBN is already in the collection: add it anyway?")
        : QStringLiteral("A book with this title is already in the collection: add it anyway?");
}

// Two qHash values of the key under different seeds; the index keys on this pair instead of on the
// string.
TDuplicateIndex::TKeyHash::TKeyHash(const QString& key)
    : First(qHash(key, size_t(0x9E3779B97F4A7C15ULL)))
    , Second(qHash(key, size_t(0xC2B2AE3D27D4EB4FULL)))
{ }

TDuplicateIndex::TDuplicateIndex(const TMainDataList& books)
{
    m_byISBN.reserve(books.Count());
    m_byTitle.reserve(books.Count());
    // Items that are not books are skipped.
    for (const TDataItem* item : books) {
        if (const auto* book = dynamic_cast<const TBook*>(item))
            Add(*book);
    }
}

void TDuplicateIndex::Add(const TBook& book)
{
    Add(book, DuplicateKeysOf(book));
}

void TDuplicateIndex::Add(const TBook& book, const TDuplicateKeys& keys)
{
    // Every added book is counted, including one without keys.
    ++m_count;
    if (!keys.ISBN.isEmpty())
        m_byISBN.insert(TKeyHash(keys.ISBN), &book);
    if (keys.TitleAuthor.isEmpty())
        return;
    const TKeyHash title(keys.TitleAuthor);
    // QHash::insert replaces the value of an existing key, so a later book with the same key is
    // the one Find returns.
    m_byTitle.insert(title, &book);
    // The title keys of books without an ISBN key are kept apart as well, for queries that carry
    // an ISBN.
    if (keys.ISBN.isEmpty())
        m_byTitleWithoutISBN.insert(title, &book);
}

TDuplicateMatch TDuplicateIndex::Find(const TBook& book) const
{
    return Find(DuplicateKeysOf(book));
}

TDuplicateMatch TDuplicateIndex::Find(const TDuplicateKeys& keys) const
{
    if (!keys.ISBN.isEmpty()) {
        if (const TBook* found = m_byISBN.value(TKeyHash(keys.ISBN)))
            return {found, TDuplicateReason::ISBN};
    }
    if (keys.TitleAuthor.isEmpty())
        return {};
    // A query without an ISBN looks at every title; one with an ISBN only at books without one, as
    // in the scan. value() gives null for a missing key.
    const QHash<TKeyHash, const TBook*>& titles = keys.ISBN.isEmpty() ? m_byTitle : m_byTitleWithoutISBN;
    if (const TBook* found = titles.value(TKeyHash(keys.TitleAuthor)))
        return {found, TDuplicateReason::Title};
    return {};
}
