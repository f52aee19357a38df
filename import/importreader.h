#pragma once

// Books from other programs' files: what a reader hands over (one record per book, its values by
// field ID), the one interface every reader implements, the formats and how they are told apart.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

enum class TImportFormat { Unknown, Delimited, Goodreads, LibraryThing, Tellico };

QString ImportFormatName(TImportFormat format);
// "csv", "goodreads", "librarything", "tellico" (the command-line names).
QString ImportFormatKey(TImportFormat format);
TImportFormat ImportFormatFromKey(const QString& key);

// How much of a file is ever read; beyond these the file is refused or the value left out.
struct TImportLimits
{
    qint64 MaxFileSize = 100LL * 1024 * 1024;
    // The unpacked tellico.xml of a .tc file, and all its pictures together.
    qint64 MaxUnpackedXml = 100LL * 1024 * 1024;
    qint64 MaxUnpackedImages = 200LL * 1024 * 1024;
    qint64 MaxImageSize = 20LL * 1024 * 1024;
};

// One value of a book. A field may come several times (authors, genres); persons may bring
// their name in "Last, First" form for the sort name.
struct TImportValue
{
    int FieldID = 0;
    QString Text;
    QString SortText = {};
};

struct TImportCover
{
    QString Name; // the picture's file name in the source, never used as a path
    QByteArray Data;
};

struct TImportLoan
{
    QString Borrower;
    QString LoanDate;
    QString DueDate;
    QString Notes;
};

struct TImportRecord
{
    int Line = 0; // line (or entry) where the book starts, from 1
    // Set when the record could not be read at all; the record then brings no book.
    QString Error;
    std::vector<TImportValue> Values;
    // Values the reader left out, with the reason ("rating \"five\" is not a number from 0 to 5").
    QStringList Notes;
    TImportCover FrontCover;
    bool Loaned = false;
    TImportLoan Loan;

    void Add(int fieldID, const QString& text, const QString& sortText = {})
    {
        if (!text.trimmed().isEmpty())
            Values.push_back({fieldID, text.trimmed(), sortText.trimmed()});
    }
    QString Value(int fieldID) const;
};

// Column -> field ID of a delimited text file; columns not in the map are not imported.
using TColumnMap = QHash<int, int>;

// Takes each record as soon as it is read (it may be moved from); false stops the reading.
using TImportSink = std::function<bool(TImportRecord& record)>;

class IImportReader
{
public:
    virtual ~IImportReader() = default;
    virtual TImportFormat Format() const = 0;
    // Reads the file as a stream, handing over one record at a time, so that what is held grows
    // with the books and not with the file. False, with error set, when the file cannot be read
    // (missing, too large, not this format, damaged); the records handed over before then are to
    // be dropped. Lines that cannot be read come as records with Error. A sink that stops the
    // reading is no failure.
    virtual bool ReadEach(const QString& path, const TImportSink& sink, QString& error) = 0;
    // Every record of the file at once, for small files.
    bool Read(const QString& path, std::vector<TImportRecord>& records, QString& error);

    TImportLimits Limits;
    // Where a reader that asks nothing of the user may say how far it got (0 to 100).
    std::function<void(int percent)> OnProgress;
};

// The reader of a format; the delimited text reader takes its column map.
std::unique_ptr<IImportReader> MakeImportReader(TImportFormat format, const TColumnMap& columns = {});

// The format of a file from its content: a zip or XML that is a Tellico collection, a CSV whose
// header is Goodreads' or LibraryThing's, other delimited text; Unknown when none fits.
TImportFormat DetectImportFormat(const QString& path);

// The column names of a delimited text file's header line; empty with error set when none.
QStringList ReadImportHeader(const QString& path, QString& error);
