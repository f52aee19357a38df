// The field table of a book collection: name, kind, levels, group and XML path of every field.

#include "book.h"

#include "bookvalues.h"
#include "loan.h"

// True only for the eight credit roles named in the switch; every other ID, unknown or negative
// ones included, gives false. The list is kept by hand, apart from the rows of class C in the
// table below.
bool IsCreditFieldID(int fieldID)
{
    switch (fieldID) {
    case fidAuthor:
    case fidIllustrator:
    case fidTranslator:
    case fidPhotographer:
    case fidCoverArtist:
    case fidEditor:
    case fidGhostwriter:
    case fidForewordAuthor:
        return true;
    default:
        return false;
    }
}

// Keeps only ASCII digits and the letter X, turning a lower-case x into X, and drops everything
// else. So "0-306-40615-2" gives "0306406152" and "1 23x" gives "123X". Digits from other scripts
// fail the range test and are dropped. The result is never longer than the input, which is why its
// size is reserved up front; empty input gives empty text.
QString CleanISBN(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() >= '0' && c.unicode() <= '9')
            result.append(c);
        else if (c == QLatin1Char('X') || c == QLatin1Char('x'))
            result.append(QLatin1Char('X'));
    }
    return result;
}
// ---------------------------------------------------------------------------------------------
// The field table

namespace {

// Each value picks the data field type that BuildFields creates for a row; rows of C carry a
// credit group instead of a maximum.
enum TFieldClass { S, B, I, D, F, FR, U, L, SL, UL, PL, SeL, C };

// One field as BuildFields and BookXPaths read it. The group value lines up with the FieldGroups
// list set in BuildFields: the loan rows carry 2 (Loan), the credit rows 5 (Credits), the original
// rows 7 (Original). Rows that only live on the lookup level carry -1.
struct TFieldRow
{
    int id;
    const char* name;
    TFieldClass cls;
    // The levels the field appears on; the ID field has no row here and gets lvSection added in
    // BuildFields instead.
    std::initializer_list<int> levels;
    int group;
    int order;
    int width;
    bool inherit;
    int max; // 0 unlimited; for credits the credit group is in creditGroup
    // Only rows of class C use this: the Author row has 2, every other credit row 1, and all
    // remaining rows 0, which BuildFields never reads.
    int creditGroup;
    // Where the value sits in the XML export of a book. It is null for Start Page, the
    // lookup-level rows and the Book rows, which BookXPaths therefore leaves out, so GetXPath
    // throws for them.
    const char* path;
};

// Written in the max column to mark a list with no limit; it equals the 0 that the max comment
// calls unlimited, so it only makes the rows read better.
constexpr int kInf = 0;

// The rows in table order.
const TFieldRow kBookFields[] = {
    {203, "Loaned To", PL, {lvMain}, 2, 1, 150, true, 1, 0, "loan/loanedto"},
    {204, "Loan Date", D, {lvMain}, 2, 1, 100, true, 0, 0, "loan/loandate"},
    {205, "Due Date", D, {lvMain}, 2, 1, 100, true, 0, 0, "loan/duedate"},
    {206, "Overdue", B, {lvMain}, 2, 1, 50, false, 0, 0, "loan/overdue"},
    {209, "Return Date", D, {lvMain}, 2, 1, 100, true, 0, 0, "loan/returndate"},
    {208, "Loan Notes", S, {lvMain}, 2, 1, 100, false, 0, 0, "loan/loannotes"},
    {3, "Title", S, {lvMain, lvSection}, 1, 1, 150, false, 0, 0, "mainsection/title"},
    {4, "Title Sort", S, {lvMain, lvSection}, 1, 1, 100, false, 0, 0, "mainsection/titlesort"},
    {9, "Title The", S, {lvMain, lvSection}, 1, 1, 30, false, 0, 0, "mainsection/titlethe"},
    {19, "Sub Title", S, {lvMain, lvSection}, 1, 1, 150, false, 0, 0, "mainsection/subtitle"},
    {5, "In Collection", B, {lvMain}, 1, 1, 50, true, 0, 0, "incollection"},
    {52, "Rare", B, {lvMain}, 1, 1, 50, true, 0, 0, "rare"},
    {6, "Genre", SL, {lvMain}, 1, 1, 150, true, kInf, 0, "genres/genre"},
    {49, "Character", PL, {lvMain, lvSection}, 1, 1, 150, true, kInf, 0, "mainsection/characters/character"},
    {10, "Series", SeL, {lvMain, lvSection}, 1, 1, 150, true, 1, 0, "mainsection/series"},
    {11, "Format", SL, {lvMain}, 1, 1, 100, true, 1, 0, "format"},
    {13, "Publisher", UL, {lvMain}, 1, 1, 100, true, 1, 0, "publisher"},
    {17, "Printed By", SL, {lvMain}, 1, 1, 100, true, 1, 0, "printedby"},
    {18, "Country", SL, {lvMain}, 1, 1, 100, true, 1, 0, "country"},
    {20, "Language", SL, {lvMain}, 1, 1, 100, true, 1, 0, "language"},
    {26, "Nr of Pages", I, {lvMain, lvSection}, 1, 1, 100, false, 0, 0, "mainsection/pagecount"},
    {31, "Plot", S, {lvMain, lvSection}, 1, 1, 100, false, 0, 0, "mainsection/plot"},
    {38, "Issue Nr", I, {lvMain}, 1, 1, 100, true, 0, 0, "issuenr"},
    {39, "Publication Date", D, {lvMain}, 1, 1, 100, true, 0, 0, "publicationdate"},
    {50, "Start Page", I, {lvSection}, 1, -1, 50, false, 0, 0, nullptr},
    {51, "ISBN", S, {lvMain}, 1, 1, 100, true, 0, 0, "isbn"},
    {59, "Publication Year", L, {lvMain}, 1, -1, 120, true, 1, 0, "publicationdate/year"},
    {21, "Purchase Price", F, {lvMain}, 3, 1, 100, true, 0, 0, "purchaseprice"},
    {22, "Current Value", F, {lvMain}, 3, 1, 100, true, 0, 0, "currentprice"},
    {23, "Cover Price", F, {lvMain}, 3, 1, 100, true, 0, 0, "coverprice"},
    {24, "Store", SL, {lvMain}, 3, 1, 100, true, 1, 0, "store"},
    {25, "Purchase Date", D, {lvMain}, 3, 1, 100, true, 0, 0, "purchasedate"},
    {58, "Purchase Year", L, {lvMain}, 3, -1, 120, true, 1, 0, "purchasedate/year"},
    {27, "Rating", I, {lvMain, lvSection}, 3, -1, 50, true, 0, 0, "mainsection/myrating"},
    {28, "Condition", L, {lvMain}, 3, -1, 120, true, 1, 0, "condition"},
    {29, "Owner", PL, {lvMain}, 3, -1, 120, true, 1, 0, "owner"},
    {30, "Notes", S, {lvMain, lvSection}, 3, 1, 100, false, 0, 0, "mainsection/notes"},
    {32, "URL", U, {lvMain}, 3, 1, 100, true, 0, 0, "url"},
    {57, "Location", SL, {lvMain}, 3, 1, 100, true, 1, 0, "location"},
    {7, "Front Cover", FR, {lvMain}, 4, 1, 100, false, 0, 0, "coverfront"},
    {8, "Back Cover", FR, {lvMain}, 4, 1, 100, false, 0, 0, "coverback"},
    {15, "Translator", C, {lvMain, lvSection}, 5, 1, 100, true, kInf, 1,
     "mainsection/credits/credit[role='Translator']"},
    {47, "Cover Artist", C, {lvMain, lvSection}, 5, 1, 100, true, kInf, 1,
     "mainsection/credits/credit[role='Cover Artist']"},
    {48, "Editor", C, {lvMain, lvSection}, 5, 1, 100, true, kInf, 1, "mainsection/credits/credit[role='Editor']"},
    {55, "User Lookup 1", PL, {lvMain, lvSection}, 6, 1, 100, true, 1, 0, "mainsection/userlookup1"},
    {56, "User Lookup 2", PL, {lvMain, lvSection}, 6, 1, 100, true, 1, 0, "mainsection/userlookup2"},
    {53, "User Text 1", S, {lvMain, lvSection}, 6, 1, 100, true, 0, 0, "mainsection/usertext1"},
    {54, "User Text 2", S, {lvMain, lvSection}, 6, 1, 100, true, 0, 0, "mainsection/usertext2"},
    {2000, "Number of Issues", S, {lvLookup}, -1, 1, 50, false, 0, 0, nullptr},
    {2001, "Frequency", SL, {lvLookup}, -1, 1, 50, false, 1, 0, nullptr},
    {2002, "Complete", B, {lvLookup}, -1, 1, 50, false, 0, 0, nullptr},
    {101, "LoC Classification", S, {lvMain}, 1, -1, 100, true, 0, 0, "lccn"},
    {124, "Dewey", S, {lvMain}, 1, 1, 30, true, 0, 0, "dewey"},
    {100, "Dedication", S, {lvMain}, 1, 1, 30, true, 0, 0, "dedication"},
    {106, "Edition", SL, {lvMain}, 1, -1, 120, true, 1, 0, "edition"},
    {107, "Printing", I, {lvMain}, 1, -1, 50, true, 0, 0, "printing"},
    {115, "Paper Type", SL, {lvMain}, 1, -1, 120, true, 1, 0, "papertype"},
    {116, "First Edition", B, {lvMain}, 1, 1, 50, true, 0, 0, "firstedition"},
    {117, "Height", I, {lvMain}, 1, -1, 50, true, 0, 0, "height"},
    {118, "Width", I, {lvMain}, 1, -1, 50, true, 0, 0, "width"},
    {41, "Volume", SL, {lvMain}, 1, 1, 100, true, 1, 0, "volume"},
    {108, "Original Title", S, {lvMain, lvSection}, 7, 1, 150, false, 0, 0, "mainsection/original/origtitle"},
    {109, "Original Subtitle", S, {lvMain, lvSection}, 7, 1, 150, false, 0, 0, "mainsection/original/origsubtitle"},
    {110, "Original Publisher", UL, {lvMain, lvSection}, 7, -1, 120, true, 1, 0, "mainsection/original/origpublisher"},
    {111, "Original Country", SL, {lvMain, lvSection}, 7, -1, 120, true, 1, 0, "mainsection/original/origcountry"},
    {112, "Original Language", SL, {lvMain, lvSection}, 7, -1, 120, true, 1, 0, "mainsection/original/origlanguage"},
    {113, "Original Publication Year", L, {lvMain, lvSection}, 7, -1, 120, true, 1, 0,
     "mainsection/original/origpublicationdate/year"},
    {126, "Orginal Publication Date", D, {lvMain, lvSection}, 7, 1, 100, true, 0, 0,
     "mainsection/original/origpublicationdate"},
    {12, "Author", C, {lvMain, lvSection}, 5, 1, 100, true, kInf, 2, "mainsection/credits/credit[role='Author']"},
    {14, "Illustrator", C, {lvMain, lvSection}, 5, 1, 100, true, kInf, 1,
     "mainsection/credits/credit[role='Illustrator']"},
    {103, "Ghostwriter", C, {lvMain, lvSection}, 5, 1, 100, true, kInf, 1,
     "mainsection/credits/credit[role='Ghostwriter']"},
    {104, "Foreword Author", C, {lvMain, lvSection}, 5, 1, 100, true, kInf, 1,
     "mainsection/credits/credit[role='Foreword Author']"},
    {16, "Photographer", C, {lvMain, lvSection}, 5, 1, 100, true, kInf, 1,
     "mainsection/credits/credit[role='Photographer']"},
    {114, "Extras", SL, {lvMain}, 1, 1, 150, true, kInf, 0, "extras/extra"},
    {119, "Book Title", S, {lvSection}, 8, 1, 100, false, 0, 0, nullptr},
    {120, "Book Subtitle", S, {lvSection}, 8, 1, 100, false, 0, 0, nullptr},
    {121, "Book Plot", S, {lvSection}, 8, 1, 100, false, 0, 0, nullptr},
    {122, "Book Pages", I, {lvSection}, 8, 1, 100, false, 0, 0, nullptr},
    {123, "Book ID", I, {lvSection}, 8, 1, 100, false, 0, 0, nullptr},
    {36, "Read It", B, {lvMain, lvSection}, 3, 1, 50, false, 0, 0, "readit"},
    {37, "Reading Date", D, {lvMain, lvSection}, 3, 1, 100, true, 0, 0, "readingdate"},
    {127, "Reading Year", L, {lvMain}, 3, -1, 120, true, 1, 0, "readingdate/year"},
};

} // namespace

// Built once, on the first call, from three fixed IDs that have no row in the table plus every row
// that has a path; later calls return the same map. Year rows point below their date's path, e.g.
// Publication Year at publicationdate/year.
const QHash<int, QString>& BookXPaths()
{
    static const QHash<int, QString> paths = [] {
        QHash<int, QString> map;
        map.insert(fidID, QStringLiteral("id"));
        map.insert(fidIndex, QStringLiteral("index"));
        map.insert(fidLoanTitle, QStringLiteral("loan/loantitle"));
        for (const TFieldRow& row : kBookFields) {
            // Rows with a null path get no entry rather than an empty one, so a search for their
            // ID misses.
            if (row.path)
                map.insert(row.id, QString::fromLatin1(row.path));
        }
        return map;
    }();
    return paths;
}

// Lets the base class build its fields first, then adds one field per table row and fills the
// group names, default columns and folders. The fidID and fidOrigPublicationDate changes run after
// the base or the table has created those fields; when FieldByID finds nothing they are skipped.
void TBookItemMetaInfo::BuildFields()
{
    TMetaInfo::BuildFields();
    if (TDataField* id = FieldByID(fidID))
        id->AddLevel(lvSection);
    // The order matters: a row's group value is the index of its group name here, so inserting a
    // name shifts every group after it.
    FieldGroups = {QStringLiteral("ID"),      QStringLiteral("Main"),         QStringLiteral("Loan"),
                   QStringLiteral("Personal"), QStringLiteral("Images"),      QStringLiteral("Credits"),
                   QStringLiteral("User Defined"), QStringLiteral("Original"), QStringLiteral("Book")};
    // The fourth argument each AddLookupList call gets in TBookRoot lines up with this order, from
    // 0 for Main to 4 for User Defined.
    LookupListGroups = {QStringLiteral("Main"), QStringLiteral("Personal"), QStringLiteral("Credits"),
                        QStringLiteral("Details"), QStringLiteral("User Defined")};
    // Fields are added in the table's row order, so moving a row moves its field among the others.
    for (const TFieldRow& row : kBookFields) {
        const QString name = QString::fromLatin1(row.name);
        switch (row.cls) {
        case S:
            // Only the Title field is given a partner, fidTitleSort; every other text field gets
            // -1.
            AddField<TStringDataField>(row.id, name, row.levels, row.group, row.order, row.width, row.inherit,
                                       row.id == fidTitle ? int(fidTitleSort) : -1);
            break;
        case B:
            AddField<TBooleanDataField>(row.id, name, row.levels, row.group, row.order, row.width, row.inherit);
            break;
        case I:
            AddField<TIntegerDataField>(row.id, name, row.levels, row.group, row.order, row.width, row.inherit);
            break;
        case D:
            AddField<TDateDataField>(row.id, name, row.levels, row.group, row.order, row.width, row.inherit);
            break;
        case F:
            AddField<TFloatDataField>(row.id, name, row.levels, row.group, row.order, row.width, row.inherit);
            break;
        case FR:
            AddField<TFileReferenceDataField>(row.id, name, row.levels, row.group, row.order, row.width,
                                              row.inherit);
            break;
        case U:
            AddField<TURLDataField>(row.id, name, row.levels, row.group, row.order, row.width, row.inherit);
            break;
        case L:
            // The lookup classes get the row's max, where 0 means no limit and 1 a single item;
            // the credit class below gets the credit group in that place instead.
            AddField<TLookupDataField>(row.id, name, row.levels, row.group, row.order, row.width, row.inherit,
                                       row.max);
            break;
        case SL:
            AddField<TSortLookupDataField>(row.id, name, row.levels, row.group, row.order, row.width, row.inherit,
                                           row.max);
            break;
        case UL:
            AddField<TURLLookupDataField>(row.id, name, row.levels, row.group, row.order, row.width, row.inherit,
                                          row.max);
            break;
        case PL:
            AddField<TPersonLookupDataField>(row.id, name, row.levels, row.group, row.order, row.width,
                                             row.inherit, row.max);
            break;
        case SeL:
            AddField<TSeriesLookupDataField>(row.id, name, row.levels, row.group, row.order, row.width,
                                             row.inherit, row.max);
            break;
        case C:
            AddField<TCreditDataField>(row.id, name, row.levels, row.group, row.order, row.width, row.inherit,
                                       row.creditGroup);
            break;
        }
    }
    // Files and settings know this field by its misspelt name; only what shows is spelt right.
    if (TDataField* original = FieldByID(fidOrigPublicationDate))
        original->SetDefaultLabel(QStringLiteral("Original Publication Date"));
    // Columns shown for a level before the user picks any, in this left-to-right order.
    DefaultColumns[lvMain] = {fidIndex, fidTitle, fidAuthor, fidPublicationYear, fidPublisher, fidFormat, fidISBN};
    DefaultColumns[lvSection] = {fidTitle, fidAuthor, fidGenre, fidPublicationYear, fidPublisher};
    // Seven folder sets for the main level, two of which nest one field under another, and the set
    // of fidAuthor alone appears twice; sections get four single-field sets.
    DefaultFolders[lvMain] = {{fidAuthor}, {fidGenre}, {fidSeries}, {fidFormat}, {fidPublisher, fidAuthor},
                              {fidGenre, fidAuthor}, {fidAuthor}};
    WishListFolders[lvMain] = {6};
    DefaultFolders[lvSection] = {{fidAuthor}, {fidGenre}, {fidSeries}, {fidFormat}};
}

// Adds nothing to the book item fields; a book collection uses exactly those.
void TBookMetaInfo::BuildFields()
{
    TBookItemMetaInfo::BuildFields();
}
