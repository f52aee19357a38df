/*
 * Implements the format helpers and three delimited-text readers: plain CSV driven by the user's
 * column map, Goodreads exports and LibraryThing exports; the Tellico reader comes from
 * MakeTellicoReader. All three delimited readers share TDelimitedFileReader::ReadEach. It opens
 * the file within Limits, takes the first row as header, and lets the subclass accept or refuse
 * that header. It then gives each later row to MapRow and passes the resulting record to the sink.
 * The export readers find columns by lowered header name through THeader, so column order does not
 * matter. DetectImportFormat and ReadImportHeader parse only the start of a file.
 */
#include "import/importreader.h"

#include "import/importtext.h"
#include "import/tellicoreader.h"

#include "model/book.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

// Returns the first value of the field, or an empty string when the field is absent; later values
// of a repeated field are not reached.
QString TImportRecord::Value(int fieldID) const
{
    for (const TImportValue& value : Values) {
        if (value.FieldID == fieldID)
            return value.Text;
    }
    return {};
}

// Gathers every record; on failure the partial list is cleared, as the interface requires.
bool IImportReader::Read(const QString& path, std::vector<TImportRecord>& records, QString& error)
{
    records.clear();
    const bool read = ReadEach(path,
        [&records](TImportRecord& record) {
            records.push_back(std::move(record));
            return true;
        },
        error);
    if (!read)
        records.clear();
    return read;
}

QString ImportFormatName(TImportFormat format)
{
    switch (format) {
    case TImportFormat::Delimited:
        return QStringLiteral("Delimited text (CSV)");
    case TImportFormat::Goodreads:
        return QStringLiteral("Goodreads library export");
    case TImportFormat::LibraryThing:
        return QStringLiteral("LibraryThing export");
    case TImportFormat::Tellico:
        return QStringLiteral("Tellico collection");
    case TImportFormat::Unknown:
        break;
    }
    return QStringLiteral("Unknown");
}

QString ImportFormatKey(TImportFormat format)
{
    switch (format) {
    case TImportFormat::Delimited:
        return QStringLiteral("csv");
    case TImportFormat::Goodreads:
        return QStringLiteral("goodreads");
    case TImportFormat::LibraryThing:
        return QStringLiteral("librarything");
    case TImportFormat::Tellico:
        return QStringLiteral("tellico");
    case TImportFormat::Unknown:
        break;
    }
    return {};
}

// Matching is case-insensitive, so "CSV" works as well as "csv". Unknown is not tried, so any key
// that fits none of the four keys gives Unknown.
TImportFormat ImportFormatFromKey(const QString& key)
{
    for (TImportFormat format :
        {TImportFormat::Delimited, TImportFormat::Goodreads, TImportFormat::LibraryThing, TImportFormat::Tellico}) {
        if (key.compare(ImportFormatKey(format), Qt::CaseInsensitive) == 0)
            return format;
    }
    return TImportFormat::Unknown;
}

namespace {

// The header of a delimited file: column positions by lowered name.
class THeader
{
public:
    // Names are trimmed and lowered, and only the first column of a repeated name is kept. Lookups
    // must therefore use lowered names: Has("title") finds a header cell " Title ".
    explicit THeader(const QStringList& names)
    {
        for (int i = 0; i < names.size(); ++i) {
            const QString key = names.at(i).trimmed().toLower();
            if (!m_columns.contains(key))
                m_columns.insert(key, i);
        }
    }
    bool Has(const char* name) const { return m_columns.contains(QLatin1String(name)); }
    QString Cell(const QStringList& cells, const char* name) const
    {
        const int column = m_columns.value(QLatin1String(name), -1);
        // A row shorter than the header reads as empty for its missing columns instead of failing.
        return column >= 0 && column < cells.size() ? ImportCell(cells.at(column)) : QString();
    }

private:
    QHash<QString, int> m_columns;
};

// Both columns must be present. The same test decides both DetectImportFormat and whether the
// Goodreads reader accepts a file.
bool IsGoodreadsHeader(const THeader& header)
{
    return header.Has("author l-f") && header.Has("exclusive shelf");
}

bool IsLibraryThingHeader(const THeader& header)
{
    return header.Has("primary author") && header.Has("title");
}

// Reads the header and hands every further row to the format's mapping.
class TDelimitedFileReader : public IImportReader
{
public:
    bool ReadEach(const QString& path, const TImportSink& sink, QString& error) override
    {
        TImportTextFile file;
        if (!file.Open(path, Limits, error))
            return false;
        TDelimitedParser parser(file);
        TDelimitedRow row;
        // A missing or malformed first row ends the read, and the text file's own error, if any,
        // takes precedence over the no-header message.
        if (!parser.Next(row) || !row.Error.isEmpty()) {
            error = file.Error().isEmpty() ? QStringLiteral("%1 has no header line.").arg(path) : file.Error();
            return false;
        }
        const QStringList names = row.Cells;
        const THeader header(names);
        if (!AcceptHeader(header, names, error))
            return false;
        int count = 0;
        while (parser.Next(row)) {
            TImportRecord record;
            record.Line = row.Line;
            if (!row.Error.isEmpty()) {
                record.Error = row.Error;
            } else if (row.Cells.size() > names.size() && !OnlyEmptyAfter(row.Cells, names.size())) {
                record.Error = QStringLiteral("%1 values where the header has %2 columns")
                                   .arg(row.Cells.size())
                                   .arg(names.size());
            } else {
                MapRow(header, row.Cells, record);
            }
            // A sink returning false ends the read as a success, as the interface says.
            if (!sink(record))
                return true;
            // Progress is reported once every 1000 records, and only when OnProgress is set.
            if (OnProgress && ++count % 1000 == 0)
                OnProgress(parser.Percent());
        }
        // An error the text file hit while streaming fails the whole read, so the records already
        // handed over are to be dropped.
        if (!file.Error().isEmpty()) {
            error = file.Error();
            return false;
        }
        return true;
    }

protected:
    virtual bool AcceptHeader(const THeader& header, const QStringList& names, QString& error) = 0;
    virtual void MapRow(const THeader& header, const QStringList& cells, TImportRecord& record) = 0;

private:
    static bool OnlyEmptyAfter(const QStringList& cells, qsizetype from)
    {
        for (qsizetype i = from; i < cells.size(); ++i) {
            if (!cells.at(i).trimmed().isEmpty())
                return false;
        }
        return true;
    }
};

// Splits a list cell ("a; b", "a, b", "a|b") into its trimmed, non-empty parts.
QStringList SplitList(const QString& text, QChar separator)
{
    // Example: "a; ; b" split on ';' gives "a" and "b".
    QStringList parts;
    for (const QString& part : text.split(separator)) {
        if (!part.trimmed().isEmpty())
            parts << part.trimmed();
    }
    return parts;
}

bool IsListField(int fieldID)
{
    // These fields take several values from one cell: genre, extras, character and whatever
    // IsCreditFieldID accepts.
    return fieldID == fidGenre || fieldID == fidExtras || fieldID == fidCharacter || IsCreditFieldID(fieldID);
}

class TCsvReader final : public TDelimitedFileReader
{
public:
    explicit TCsvReader(const TColumnMap& columns)
        : m_columns(columns)
    { }
    TImportFormat Format() const override { return TImportFormat::Delimited; }

protected:
    bool AcceptHeader(const THeader&, const QStringList& names, QString& error) override
    {
        if (names.isEmpty()) {
            error = QStringLiteral("The file has no columns.");
            return false;
        }
        return true;
    }
    void MapRow(const THeader&, const QStringList& cells, TImportRecord& record) override
    {
        // Mapped columns beyond the row's end are skipped. List fields are split on ';' only, so a
        // genre cell "Fantasy; Humour" gives two genre values.
        for (auto it = m_columns.cbegin(); it != m_columns.cend(); ++it) {
            if (it.key() < 0 || it.key() >= cells.size())
                continue;
            const QString cell = ImportCell(cells.at(it.key()));
            if (IsListField(it.value())) {
                for (const QString& part : SplitList(cell, u';'))
                    record.Add(it.value(), part);
            } else {
                record.Add(it.value(), cell);
            }
        }
    }

private:
    TColumnMap m_columns;
};

QString MultiLine(QString text)
{
    // <br>, <br/> and <br /> in any letter case become line breaks before the text is trimmed.
    static const QRegularExpression breaks(QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
    text.replace(breaks, QStringLiteral("\n"));
    return text.trimmed();
}

QString JoinNotes(const QStringList& parts)
{
    QStringList kept;
    for (const QString& part : parts) {
        if (!part.trimmed().isEmpty())
            kept << MultiLine(part);
    }
    // Non-empty parts are joined with a blank line between them, so empty parts leave no extra
    // gap.
    return kept.join(QStringLiteral("\n\n"));
}

void AddRating(TImportRecord& record, const QString& text, int scale)
{
    // An empty rating or "0" adds nothing. Otherwise a negative result from ParseImportRating puts
    // its note into Notes, and a positive one is stored as a number.
    if (text.trimmed().isEmpty() || text.trimmed() == QLatin1String("0"))
        return;
    QString note;
    const int rating = ParseImportRating(text, scale, note);
    if (rating < 0)
        record.Notes << note;
    else if (rating > 0)
        record.Add(fidRating, QString::number(rating));
}

// "The Gunslinger (The Dark Tower, #1)": the title, its series and the number in the series. A
// book in several series ("Guards! Guards! (Discworld, #8; City Watch, #1)") takes the first;
// the others come back for the notes.
QString AddGoodreadsTitle(TImportRecord& record, const QString& title)
{
    // The first expression splits off a trailing bracketed part that contains '#'; the second
    // reads "Name, #n" or "Name #n" with a whole or decimal number. Example: "Guards! Guards!
    // (Discworld, #8; City Watch, #1)" gives title "Guards! Guards!", series "Discworld", issue 8,
    // and returns "Series: City Watch, #1".
    static const QRegularExpression titleAndSeries(QStringLiteral("^(.+?)\\s*\\(([^()]*#[^()]*)\\)\\s*$"));
    static const QRegularExpression series(QStringLiteral("^(.+?),?\\s*#(\\d+(?:\\.\\d+)?)$"));
    const QRegularExpressionMatch m = titleAndSeries.match(title);
    QStringList parts;
    if (m.hasMatch()) {
        parts = m.captured(2).split(QLatin1Char(';'));
        for (QString& part : parts)
            part = part.trimmed();
    }
    // Without such a bracket parts is empty, and a first part that is not "Name #n" fails the
    // match too; either way the whole title is kept and nothing is returned.
    const QRegularExpressionMatch first = series.match(parts.value(0));
    if (!first.hasMatch()) {
        record.Add(fidTitle, title);
        return {};
    }
    record.Add(fidTitle, m.captured(1));
    record.Add(fidSeries, first.captured(1));
    bool whole = false;
    // A decimal number such as #1.5 fails toInt, so the series is kept without an issue number.
    const int number = first.captured(2).toInt(&whole);
    if (whole)
        record.Add(fidIssueNr, QString::number(number));
    parts.removeFirst();
    // Empty parts, as from a trailing ';', are dropped before the rest are joined for the notes.
    parts.removeAll(QString());
    return parts.isEmpty() ? QString() : QStringLiteral("Series: ") + parts.join(QStringLiteral("; "));
}

// A lowered shelf name that says the user has the book: "owned", "owned-books", "i-own".
bool IsOwnedShelf(const QString& shelf)
{
    // Names are split into runs of lowercase letters, so "owned-books" gives owned and books,
    // while "not-owned" and "un-owned" are refused. "unowned" is a single word that is neither
    // "owned" nor "own", so it is refused as well.
    static const QRegularExpression separators(QStringLiteral("[^a-z]+"));
    const QStringList words = shelf.split(separators, Qt::SkipEmptyParts);
    return (words.contains(QLatin1String("owned")) || words.contains(QLatin1String("own")))
        && !words.contains(QLatin1String("not")) && !words.contains(QLatin1String("un"));
}

// A lowered shelf name of books only wanted: "to-read", "wish-list", "wishlist".
bool IsWishShelf(const QString& shelf)
{
    // Everything but lowercase letters is removed: "to-read" and "to_read" become "toread", and
    // "wish-list" and "wishlist" both start with "wish".
    static const QRegularExpression separators(QStringLiteral("[^a-z]"));
    QString key = shelf;
    key.remove(separators);
    return key == QLatin1String("toread") || key.startsWith(QLatin1String("wish"));
}

class TGoodreadsReader final : public TDelimitedFileReader
{
public:
    TImportFormat Format() const override { return TImportFormat::Goodreads; }

protected:
    bool AcceptHeader(const THeader& header, const QStringList&, QString& error) override
    {
        if (IsGoodreadsHeader(header))
            return true;
        error = QStringLiteral("This is not a Goodreads library export (no \"Author l-f\" and \"Exclusive Shelf\" "
                               "columns).");
        return false;
    }
    void MapRow(const THeader& h, const QStringList& cells, TImportRecord& record) override
    {
        const QString otherSeries = AddGoodreadsTitle(record, h.Cell(cells, "title"));
        record.Add(fidAuthor, h.Cell(cells, "author"), h.Cell(cells, "author l-f"));
        for (const QString& name : SplitList(h.Cell(cells, "additional authors"), u','))
            record.Add(fidAuthor, name);
        const QString isbn13 = h.Cell(cells, "isbn13");
        record.Add(fidISBN, !isbn13.isEmpty() ? isbn13 : h.Cell(cells, "isbn"));
        AddRating(record, h.Cell(cells, "my rating"), 5);
        record.Add(fidPublisher, h.Cell(cells, "publisher"));
        record.Add(fidFormat, h.Cell(cells, "binding"));
        record.Add(fidPageCount, h.Cell(cells, "number of pages"));
        record.Add(fidPublicationYear, h.Cell(cells, "year published"));
        record.Add(fidOrigPublicationYear, h.Cell(cells, "original publication year"));
        const QString shelf = h.Cell(cells, "exclusive shelf").toLower();
        const QString dateRead = h.Cell(cells, "date read");
        // Read when the exclusive shelf is "read", or when there is no shelf but a read date is
        // given.
        const bool read = shelf == QLatin1String("read") || (shelf.isEmpty() && !dateRead.isEmpty());
        // ReadIt is always given, as 1 or 0.
        record.Add(fidReadIt, read ? QStringLiteral("1") : QStringLiteral("0"));
        record.Add(fidReadingDate, dateRead);
        static const QStringList exclusive
            = {QStringLiteral("read"), QStringLiteral("to-read"), QStringLiteral("currently-reading")};
        const QStringList shelves = SplitList(h.Cell(cells, "bookshelves"), u',');
        bool ownedShelf = IsOwnedShelf(shelf);
        bool wishShelf = IsWishShelf(shelf);
        // Shelves that mean owned or wished only set flags. Other shelves become genres, except
        // the three exclusive shelves and the book's own exclusive shelf. Example: bookshelves
        // "to-read, fantasy, owned-books" with exclusive shelf "to-read" give genre "fantasy" and
        // set both flags.
        for (const QString& name : shelves) {
            const QString lower = name.toLower();
            if (IsOwnedShelf(lower) || IsWishShelf(lower)) {
                ownedShelf = ownedShelf || IsOwnedShelf(lower);
                wishShelf = wishShelf || IsWishShelf(lower);
            } else if (!exclusive.contains(lower) && lower != shelf) {
                record.Add(fidGenre, name);
            }
        }
        // Owned when a copy is counted or a shelf says so. Older exports without the column: every
        // book not only wanted.
        bool copies = false;
        const int ownedCopies = h.Cell(cells, "owned copies").toInt(&copies);
        // An owned shelf wins. Next, a number in "owned copies" decides, with 0 meaning not owned.
        // A column present but not a number gives not owned. With no such column, the book is
        // owned unless a wish shelf was seen.
        const bool owned = ownedShelf || (copies ? ownedCopies > 0 : !h.Has("owned copies") && !wishShelf);
        record.Add(fidInCollection, owned ? QStringLiteral("1") : QStringLiteral("0"));
        // The review, the private notes and any further series are joined into one notes value.
        record.Add(fidNotes, JoinNotes({h.Cell(cells, "my review"), h.Cell(cells, "private notes"), otherSeries}));
    }
};

// LibraryThing names people "Last, First".
QString NameFromLastFirst(const QString& lastFirst)
{
    // Only the first comma splits: "Doe, Jane" gives "Jane Doe", and a name without a comma is
    // only trimmed.
    const int comma = lastFirst.indexOf(QLatin1Char(','));
    if (comma < 0)
        return lastFirst.trimmed();
    return (lastFirst.mid(comma + 1).trimmed() + QLatin1Char(' ') + lastFirst.left(comma).trimmed()).trimmed();
}

int CreditFieldOfRole(const QString& role)
{
    // Roles are tested in this order, so "Translator and Editor" counts as editor. Any
    // unrecognised role, including an empty one, means author.
    const QString lower = role.trimmed().toLower();
    if (lower.contains(QLatin1String("editor")))
        return fidEditor;
    if (lower.contains(QLatin1String("translat")))
        return fidTranslator;
    if (lower.contains(QLatin1String("cover")))
        return fidCoverArtist;
    if (lower.contains(QLatin1String("illustrat")))
        return fidIllustrator;
    if (lower.contains(QLatin1String("photograph")))
        return fidPhotographer;
    if (lower.contains(QLatin1String("foreword")) || lower.contains(QLatin1String("introduction")))
        return fidForewordAuthor;
    return fidAuthor;
}

class TLibraryThingReader final : public TDelimitedFileReader
{
public:
    TImportFormat Format() const override { return TImportFormat::LibraryThing; }

protected:
    bool AcceptHeader(const THeader& header, const QStringList&, QString& error) override
    {
        if (IsLibraryThingHeader(header))
            return true;
        error = QStringLiteral("This is not a LibraryThing export (no \"Title\" and \"Primary Author\" columns).");
        return false;
    }
    void MapRow(const THeader& h, const QStringList& cells, TImportRecord& record) override
    {
        record.Add(fidTitle, h.Cell(cells, "title"));
        const QString primary = h.Cell(cells, "primary author");
        // The primary author's "Last, First" text is used twice: turned to "First Last" as the
        // name, and kept as it is for the sort text.
        record.Add(CreditFieldOfRole(h.Cell(cells, "primary author role")), NameFromLastFirst(primary), primary);
        const QStringList secondary = SplitList(h.Cell(cells, "secondary author"), u'|');
        const QStringList roles = h.Cell(cells, "secondary author roles").split(QLatin1Char('|'));
        for (int i = 0; i < secondary.size(); ++i)
            record.Add(CreditFieldOfRole(roles.value(i)), NameFromLastFirst(secondary.at(i)), secondary.at(i));
        AddPublication(record, h.Cell(cells, "publication"));
        static const QRegularExpression year(QStringLiteral("\\b(\\d{4})\\b"));
        // The first four-digit group of the date column is taken as the publication year.
        if (const auto m = year.match(h.Cell(cells, "date")); m.hasMatch())
            record.Add(fidPublicationYear, m.captured(1));
        QString isbn = h.Cell(cells, "isbn");
        // Brackets around the ISBN are removed; when nothing is left, the first entry of the
        // "isbns" list is used instead.
        isbn.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        if (isbn.trimmed().isEmpty())
            isbn = SplitList(h.Cell(cells, "isbns"), u',').value(0);
        record.Add(fidISBN, isbn);
        AddRating(record, h.Cell(cells, "rating"), 5);
        record.Add(fidNotes,
            JoinNotes({h.Cell(cells, "review"), h.Cell(cells, "comments"), h.Cell(cells, "comment"),
                h.Cell(cells, "private comment")}));
        record.Add(fidPageCount, h.Cell(cells, "page count"));
        // The LCCN column is a control number, never a classification.
        record.Add(fidLCCN, h.Cell(cells, "lc classification"));
        record.Add(fidDewey, h.Cell(cells, "dewey decimal"));
        for (const QString& tag : SplitList(h.Cell(cells, "tags"), u','))
            record.Add(fidGenre, tag);
        const QStringList collections = SplitList(h.Cell(cells, "collections"), u',');
        if (!collections.isEmpty()) {
            // Owned in "Your library" or a collection of the user's own; the built-in collections
            // of wanted, read elsewhere or favourite books say nothing of a copy.
            static const QStringList notOwning = {QStringLiteral("Wishlist"), QStringLiteral("Read but unowned"),
                QStringLiteral("To read"), QStringLiteral("Favorites")};
            // Owned when any collection is outside the four listed, compared case-insensitively:
            // "Wishlist" alone gives 0, and "Wishlist, Your library" gives 1. With no collections,
            // InCollection is not given at all.
            const bool owned = std::any_of(collections.begin(), collections.end(),
                [](const QString& name) { return !notOwning.contains(name, Qt::CaseInsensitive); });
            record.Add(fidInCollection, owned ? QStringLiteral("1") : QStringLiteral("0"));
        }
        // Only the first listed language, and the first original language, is kept.
        record.Add(fidLanguage, SplitList(h.Cell(cells, "languages"), u',').value(0));
        record.Add(fidOrigLanguage, SplitList(h.Cell(cells, "original languages"), u',').value(0));
        const QString dateRead = h.Cell(cells, "date read");
        // Read status and date are given only when a read date exists; otherwise ReadIt is left
        // unset.
        if (!dateRead.isEmpty()) {
            record.Add(fidReadIt, QStringLiteral("1"));
            record.Add(fidReadingDate, dateRead);
        }
        record.Add(fidPurchaseDate, h.Cell(cells, "acquired"));
        const QString media = h.Cell(cells, "media");
        // "Book" and "Paper Book" are treated as plain books and not stored as a format.
        if (media.compare(QLatin1String("Book"), Qt::CaseInsensitive) != 0
            && media.compare(QLatin1String("Paper Book"), Qt::CaseInsensitive) != 0)
            record.Add(fidFormat, media);
    }

private:
    // "Farrar, Straus and Giroux (2011), Edition: 1, 400 pages" or "New York : Norton, 2000": the
    // publisher is what comes before the year.
    static void AddPublication(TImportRecord& record, const QString& text)
    {
        // Example: "New York : Norton, 2000" loses everything up to " : ", and beforeComma then
        // cuts at ", 2000", giving "Norton". Because beforeYear is tried first, a comma inside a
        // publisher name such as "Farrar, Straus and Giroux (2011)" survives.
        if (text.isEmpty())
            return;
        QString publisher = text;
        const int colon = publisher.indexOf(QLatin1String(" : "));
        if (colon >= 0)
            publisher = publisher.mid(colon + 3);
        // An optional '[' or 'c' before the four digits allows forms like "[2000" or "c2000".
        static const QRegularExpression beforeYear(QStringLiteral("^(.*?)\\s*\\(\\s*[\\[c]?\\d{4}"));
        static const QRegularExpression beforeComma(QStringLiteral("^(.*?)\\s*,\\s*(?:[\\[c]?\\d{4}|Edition:)"));
        if (const auto m = beforeYear.match(publisher); m.hasMatch())
            publisher = m.captured(1);
        else if (const auto m = beforeComma.match(publisher); m.hasMatch())
            publisher = m.captured(1);
        record.Add(fidPublisher, publisher);
        // The edition is searched for in the full text, not in the shortened publisher: "Edition:
        // 1, 400 pages" gives "1".
        static const QRegularExpression edition(QStringLiteral("Edition:\\s*([^,]+)"));
        if (const auto m = edition.match(text); m.hasMatch())
            record.Add(fidEdition, m.captured(1));
    }
};

} // namespace

// Unknown gives no reader, so callers must check for null.
std::unique_ptr<IImportReader> MakeImportReader(TImportFormat format, const TColumnMap& columns)
{
    switch (format) {
    case TImportFormat::Delimited:
        return std::make_unique<TCsvReader>(columns);
    case TImportFormat::Goodreads:
        return std::make_unique<TGoodreadsReader>();
    case TImportFormat::LibraryThing:
        return std::make_unique<TLibraryThingReader>();
    case TImportFormat::Tellico:
        return MakeTellicoReader();
    case TImportFormat::Unknown:
        break;
    }
    return nullptr;
}

TImportFormat DetectImportFormat(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return TImportFormat::Unknown;
    // Only the first 64 KiB of the file are used to decide its format.
    const QByteArray head = file.read(64 * 1024);
    // A head with the zip signature is Tellico only when IsTellicoZip accepts the file; any other
    // archive is Unknown and is never parsed as text.
    if (head.startsWith("PK\x03\x04"))
        return IsTellicoZip(path) ? TImportFormat::Tellico : TImportFormat::Unknown;
    // A UTF-8 byte-order mark is skipped before testing for '<', so XML that starts with one is
    // still found. Text that starts with '<' but has no "<tellico" tag is Unknown.
    QByteArray start = head.startsWith("\xEF\xBB\xBF") ? head.mid(3) : head;
    start = start.trimmed();
    if (start.startsWith('<'))
        return start.contains("<tellico") ? TImportFormat::Tellico : TImportFormat::Unknown;
    // An empty head is Unknown, and so is a head with NUL bytes unless IsUtf16 accepts it.
    if (head.trimmed().isEmpty() || (head.contains('\0') && !IsUtf16(head)))
        return TImportFormat::Unknown;
    const QString text = DecodeImportText(head);
    // The delimiter is guessed from the head and only the first row is parsed. A header without
    // the Goodreads or LibraryThing columns is treated as plain delimited text.
    TDelimitedParser parser(text, GuessDelimiter(text));
    TDelimitedRow row;
    if (!parser.Next(row) || !row.Error.isEmpty())
        return TImportFormat::Unknown;
    const THeader header(row.Cells);
    if (IsGoodreadsHeader(header))
        return TImportFormat::Goodreads;
    if (IsLibraryThingHeader(header))
        return TImportFormat::LibraryThing;
    return TImportFormat::Delimited;
}

QStringList ReadImportHeader(const QString& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Cannot open %1: %2").arg(path, file.errorString());
        return {};
    }
    // Up to 256 KiB are decoded, so a long header line still fits. Cells are trimmed but keep
    // their letter case, as the mapping table shows them.
    const QString text = DecodeImportText(file.read(256 * 1024));
    TDelimitedParser parser(text, GuessDelimiter(text));
    TDelimitedRow row;
    if (!parser.Next(row) || !row.Error.isEmpty()) {
        error = QStringLiteral("The file has no header line.");
        return {};
    }
    QStringList names;
    for (const QString& cell : row.Cells)
        names << cell.trimmed();
    return names;
}
