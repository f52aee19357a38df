// make-demo <facts file> <data folder>
//
// Writes <data folder>/Data/demo.vlb and a cover picture per book into <data folder>/Data/Images
// from the facts file. The same facts always give the same files.

#include "uikit/dmglobal.h"

#include "model/book.h"
#include "model/loan.h"
#include "model/modelsettings.h"
#include "util/helpers.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTextStream>

#include <cstdio>
#include <stdexcept>

namespace {

struct TPerson
{
    // First names and last name of a credited person or a borrower; Last becomes the lookup item's
    // sort name.
    QString First, Last;
};

struct TLoanFact
{
    TPerson Borrower;
    QDate Date;
    // Default period; a "loan" line always replaces it with its own positive day count.
    int Days = 21;
};

// One book as read from the facts file: a "title" line starts it and every following line up to
// the next "title" fills its fields.
struct TBookFact
{
    // The line number of the book's "title" line.
    int Line = 0;
    QString Title, Subtitle, Publisher, Isbn, Format, Location, SeriesName;
    // Credits in file order, each a field ID (author, illustrator, translator or editor) with the
    // person; the same ID may repeat.
    QList<QPair<int, TPerson>> Credits;
    // Year is this book's publication year and First the year of first publication; 0 means not
    // given and leaves that date unset. Rating is clamped to 0..10.
    int Year = 0, First = 0, SeriesNumber = 0, Rating = 0;
    QStringList Genres, Stories;
    bool Read = false, Rare = false;
    // Set only by a "loan" line; empty means the book is not on loan.
    std::optional<TLoanFact> Loan;
};

// Every error of reading or writing goes through here; main catches the exception, prints the
// message and exits with 1.
[[noreturn]] void Fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

// Needs exactly one '|': "Ann Marie | Lee" gives first names "Ann Marie" and last name "Lee",
// while no bar or two bars fail. Either side may be empty.
TPerson ParsePerson(const QString& text, int line)
{
    const QStringList parts = text.split(QLatin1Char('|'));
    if (parts.size() != 2)
        Fail(QStringLiteral("line %1: a name is \"first names | last name\"").arg(line));
    return {parts[0].trimmed(), parts[1].trimmed()};
}

// Accepts only ten characters, digits with an optional upper-case 'X' worth 10 in the last place,
// whose values weighted 10 down to 1 sum to a multiple of 11. Hyphens fail the length check and a
// lower-case 'x' fails as a non-digit.
bool ValidIsbn10(const QString& isbn)
{
    if (isbn.size() != 10)
        return false;
    int sum = 0;
    for (int i = 0; i < 10; ++i) {
        const QChar c = isbn.at(i);
        int digit = 0;
        if (i == 9 && c == QLatin1Char('X'))
            digit = 10;
        else if (c.isDigit())
            digit = c.digitValue();
        else
            return false;
        // For example "1000000001" gives 1×10 + 1×1 = 11 and passes, while "100000000X" gives 10 +
        // 10 = 20 and is rejected.
        sum += (10 - i) * digit;
    }
    return sum % 11 == 0;
}

// Reads UTF-8 lines of "key: value", skipping blank lines and lines starting with '#'. Keys match
// case-sensitively; single-valued keys are overwritten when repeated, while author, genre, story
// and the other list keys append. Any bad line fails with its line number.
std::vector<TBookFact> ReadFacts(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        Fail(QStringLiteral("cannot read %1").arg(path));
    std::vector<TBookFact> books;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    int lineNumber = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        ++lineNumber;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const int colon = line.indexOf(QLatin1Char(':'));
        // No colon gives -1 and a leading colon gives 0, so a missing key and an empty key both
        // fail.
        if (colon < 1)
            Fail(QStringLiteral("line %1: expected \"key: value\"").arg(lineNumber));
        const QString key = line.left(colon).trimmed();
        // Only the first colon splits, so a value may itself contain colons, such as "subtitle:
        // Part one: Dawn".
        const QString value = line.mid(colon + 1).trimmed();
        // "title" is the only key allowed before any book exists; it opens a new book that the
        // following keys fill.
        if (key == QLatin1String("title")) {
            books.push_back({});
            books.back().Line = lineNumber;
            books.back().Title = value;
            continue;
        }
        if (books.empty())
            Fail(QStringLiteral("line %1: facts before the first title").arg(lineNumber));
        TBookFact& book = books.back();
        // Parses the value only when a numeric key is met; "12a" or an empty value fails with the
        // line number.
        auto number = [&] {
            bool ok = false;
            const int n = value.toInt(&ok);
            if (!ok)
                Fail(QStringLiteral("line %1: a number is expected").arg(lineNumber));
            return n;
        };
        if (key == QLatin1String("subtitle"))
            book.Subtitle = value;
        else if (key == QLatin1String("author"))
            book.Credits.append({fidAuthor, ParsePerson(value, lineNumber)});
        else if (key == QLatin1String("illustrator"))
            book.Credits.append({fidIllustrator, ParsePerson(value, lineNumber)});
        else if (key == QLatin1String("translator"))
            book.Credits.append({fidTranslator, ParsePerson(value, lineNumber)});
        else if (key == QLatin1String("editor"))
            book.Credits.append({fidEditor, ParsePerson(value, lineNumber)});
        else if (key == QLatin1String("publisher"))
            book.Publisher = value;
        else if (key == QLatin1String("year"))
            book.Year = number();
        else if (key == QLatin1String("first"))
            book.First = number();
        else if (key == QLatin1String("isbn")) {
            if (!ValidIsbn10(value))
                Fail(QStringLiteral("line %1: %2 is no valid ISBN-10").arg(lineNumber).arg(value));
            book.Isbn = value;
        } else if (key == QLatin1String("genre"))
            book.Genres << value;
        else if (key == QLatin1String("series")) {
            // "Name | 3" gives series "Name" and number 3; with no bar or a non-numeric number the
            // number is 0 and no error is raised.
            const QStringList parts = value.split(QLatin1Char('|'));
            book.SeriesName = parts.value(0).trimmed();
            book.SeriesNumber = parts.value(1).trimmed().toInt();
        } else if (key == QLatin1String("format"))
            book.Format = value;
        else if (key == QLatin1String("rating"))
            book.Rating = std::clamp(number(), 0, 10);
        else if (key == QLatin1String("read"))
            book.Read = value == QLatin1String("yes");
        else if (key == QLatin1String("rare"))
            book.Rare = value == QLatin1String("yes");
        else if (key == QLatin1String("location"))
            book.Location = value;
        else if (key == QLatin1String("story"))
            book.Stories << value;
        else if (key == QLatin1String("loan")) {
            // The value reads "first | last | YYYY-MM-DD | days"; the borrower's names are taken
            // as they stand, without ParsePerson.
            const QStringList parts = value.split(QLatin1Char('|'));
            if (parts.size() != 4)
                Fail(QStringLiteral("line %1: loan is \"first | last | date | days\"").arg(lineNumber));
            TLoanFact loan;
            loan.Borrower = {parts[0].trimmed(), parts[1].trimmed()};
            loan.Date = QDate::fromString(parts[2].trimmed(), Qt::ISODate);
            loan.Days = parts[3].trimmed().toInt();
            // A non-numeric period parses as 0 and so fails here along with negative ones.
            if (!loan.Date.isValid() || loan.Days <= 0)
                Fail(QStringLiteral("line %1: bad loan date or period").arg(lineNumber));
            book.Loan = loan;
        } else
            Fail(QStringLiteral("line %1: unknown key \"%2\"").arg(lineNumber).arg(key));
    }
    return books;
}

// A stable hash (qHash is seeded per run).
quint32 Fnv(const QString& text)
{
    // XORs in each UTF-16 unit and then multiplies, wrapping modulo 2^32; with a fixed start value
    // a title hashes the same on every run, so its cover keeps its colour.
    quint32 hash = 2166136261u;
    for (const QChar c : text) {
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    return hash;
}

// Builds the cover file name: NFKD splits accented letters so their ASCII base survives, ASCII
// letters and digits are kept in lower case, each run of spaces or punctuation becomes one '-',
// and anything else is dropped. "The Café, Vol. 2" becomes "the-cafe-vol-2"; a title with no ASCII
// letter or digit gives an empty slug and the file ".png".
QString Slug(const QString& title)
{
    QString slug;
    for (const QChar c : title.normalized(QString::NormalizationForm_KD)) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            slug += c.toLower();
        else if (!slug.isEmpty() && !slug.endsWith(QLatin1Char('-')) && (c.isSpace() || c.isPunct()))
            slug += QLatin1Char('-');
    }
    // No leading '-' can arise, since one is added only after a kept character; trailing ones are
    // removed here.
    while (slug.endsWith(QLatin1Char('-')))
        slug.chop(1);
    return slug;
}

// Largest font (down to minimum) whose wrapped text fits the box.
QFont FitFont(QPainter& painter, QFont font, const QRect& box, const QString& text, int largest, int smallest)
{
    // Steps down by 2 px, 40, 38, … 16 for the title, and leaves the painter's font set to the
    // last size tried.
    for (int size = largest; size >= smallest; size -= 2) {
        font.setPixelSize(size);
        painter.setFont(font);
        const QRect needed = painter.boundingRect(box, Qt::AlignCenter | Qt::TextWordWrap, text);
        if (needed.height() <= box.height() && needed.width() <= box.width())
            return font;
    }
    // When even the smallest size overflows, it is returned anyway and the text may run past the
    // box.
    font.setPixelSize(smallest);
    return font;
}

// Draws a 300×450 cover whose layout is fixed and whose only varying parts are the colour, chosen
// from the title, and the three texts.
QImage DrawCover(const TBookFact& book, const QString& authorText)
{
    static const QColor kPalette[]
        = {QColor(122, 32, 38), QColor(30, 60, 110), QColor(26, 88, 64), QColor(150, 96, 22), QColor(72, 40, 100),
            QColor(20, 96, 110), QColor(110, 54, 30), QColor(48, 52, 60), QColor(140, 40, 90), QColor(60, 100, 40)};
    // The hash modulo the 10 palette entries picks the colour, so equal titles always get equal
    // colours.
    const QColor base = kPalette[Fnv(book.Title) % std::size(kPalette)];
    QImage image(300, 450, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient gradient(0, 0, 0, 450);
    gradient.setColorAt(0, base.lighter(125));
    gradient.setColorAt(1, base.darker(140));
    p.fillRect(image.rect(), gradient);
    // A darker 14 px strip down the left edge.
    p.fillRect(QRect(0, 0, 14, 450), base.darker(170));
    const QColor accent(240, 220, 170);
    p.setPen(QPen(accent, 2));
    p.drawRect(QRectF(28, 22, 252, 406));
    p.drawLine(QPointF(60, 300), QPointF(248, 300));

    p.setPen(Qt::white);
    const QRect titleBox(40, 50, 228, 230);
    QFont serif(QStringLiteral("DejaVu Serif"));
    serif.setBold(true);
    // drawText uses the same box and flags that FitFont measured with, so the drawn layout is the
    // one that was checked to fit.
    p.setFont(FitFont(p, serif, titleBox, book.Title, 40, 16));
    p.drawText(titleBox, Qt::AlignCenter | Qt::TextWordWrap, book.Title);

    p.setPen(accent);
    const QRect authorBox(40, 318, 228, 70);
    QFont sans(QStringLiteral("DejaVu Sans"));
    p.setFont(FitFont(p, sans, authorBox, authorText, 22, 12));
    p.drawText(authorBox, Qt::AlignCenter | Qt::TextWordWrap, authorText);

    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(12);
    p.setFont(small);
    // The publisher gets one line at a fixed 12 px with no fitting; an empty publisher leaves it
    // blank.
    p.drawText(QRect(40, 396, 228, 24), Qt::AlignCenter, book.Publisher);
    // Painting must end before the image is returned and saved.
    p.end();
    return image;
}

// Turns facts into objects of the given book root, one Add per book in fact order, sharing one
// person cache across all books. The root must outlive the builder.
class TDemoBuilder
{
public:
    explicit TDemoBuilder(TBookRoot& root)
        : m_root(root)
    { }

    // The key joins field ID, first and last names, so "Ann | Lee" as author and as borrower gets
    // one item in each field's list, while a second author credit reuses the first. The cast
    // requires that field's list to hold person items.
    TLookupItem* Person(int fieldID, const TPerson& person)
    {
        const QString key = QString::number(fieldID) + QLatin1Char('|') + person.First + QLatin1Char('|') + person.Last;
        if (TLookupItem* known = m_people.value(key))
            return known;
        auto* item = static_cast<TPersonLookupItem*>(m_root.LookupListForFieldID(fieldID)->AddNew());
        item->SetFirstName(person.First);
        item->SetSortName(person.Last);
        item->BuildDisplayName();
        m_people.insert(key, item);
        return item;
    }

    // An empty name gives nullptr and leaves the field unset; otherwise FindOrAdd on the field's
    // list supplies the item.
    TLookupItem* Lookup(int fieldID, const QString& name)
    {
        return name.isEmpty() ? nullptr : m_root.LookupListForFieldID(fieldID)->FindOrAdd(name);
    }

    // Splits a leading "The ", "A " or "An " (case-sensitive) off into TitleThe and the rest into
    // TitleSort: "The Long Road" gives "The" and "Long Road", while "Anna" matches none and leaves
    // both untouched.
    void SetTitle(TSection& section, const QString& title)
    {
        section.Title = title;
        for (const char* article : {"The ", "A ", "An "}) {
            const QString prefix = QString::fromLatin1(article);
            // The length check keeps a title that is only the article from getting an empty sort
            // title.
            if (title.startsWith(prefix) && title.size() > prefix.size()) {
                section.TitleThe = prefix.trimmed();
                section.TitleSort = title.mid(prefix.size());
                break;
            }
        }
    }

    // index is the book's 1-based position; coverFile is the bare file name main has already
    // written into the image folder before this call.
    void Add(const TBookFact& fact, int index, const QString& coverFile)
    {
        TBook* book = m_root.AddBook();
        // IDs are handed out on first use; taking them now keeps the books in the order of the facts.
        book->GetID();
        book->SetIndex(index);
        TBookSection& main = book->MainSection();
        SetTitle(main, fact.Title);
        main.SubTitle = fact.Subtitle;
        for (const auto& [role, person] : fact.Credits)
            main.Credits().AddCredit(role, Person(role, person));
        main.Rating = fact.Rating;
        if (!fact.SeriesName.isEmpty()) {
            main.Series = Lookup(fidSeries, fact.SeriesName);
            // The issue number is taken only with a series name; a number without a name is
            // dropped.
            book->IssueNr = fact.SeriesNumber;
        }
        if (fact.First > 0)
            main.OrigPublicationDate().SetYear(Lookup(fidPublicationYear, QString::number(fact.First)));
        book->ISBN = fact.Isbn;
        book->Publisher = Lookup(fidPublisher, fact.Publisher);
        book->Format = Lookup(fidFormat, fact.Format);
        // Every book gets the language English.
        book->Language = Lookup(fidLanguage, QStringLiteral("English"));
        book->Location = Lookup(fidLocation, fact.Location);
        for (const QString& genre : fact.Genres)
            book->Genres().Add(Lookup(fidGenre, genre));
        if (fact.Year > 0)
            book->PublicationDate().SetYear(Lookup(fidPublicationYear, QString::number(fact.Year)));
        book->InCollection = true;
        book->ReadIt = fact.Read;
        book->Rare = fact.Rare;
        // True only for a rare book whose publication year is known and equal to its first year;
        // equal years without "rare: yes" give false.
        book->FirstEdition = fact.Year > 0 && fact.Year == fact.First && fact.Rare;
        book->FrontCoverFile = coverFile;
        // Runs after FrontCoverFile is set, so the thumbnail comes from this book's own cover.
        book->LoadThumbnailFromFrontImage();
        for (const QString& story : fact.Stories) {
            // Each story becomes an extra section after the main one, in file order, with the same
            // article split as the main title.
            auto* section = static_cast<TBookSection*>(book->Sections().AddNew());
            SetTitle(*section, story);
        }
        if (fact.Loan) {
            auto* loan = static_cast<TLoanInfo*>(m_root.Loans().AddNew());
            loan->SetLoanedItem(book);
            loan->SetBorrower(Person(fidLoanedTo, fact.Loan->Borrower));
            // Stored as a double count of days after the base date written here: a loan two days
            // after it gives 2.0.
            loan->SetLoanDate(double(QDate(1899, 12, 30).daysTo(fact.Loan->Date)));
            loan->SetLoanPeriod(fact.Loan->Days);
            // The loan is linked both ways: the loan names the book and the book names the loan as
            // its current one.
            book->SetCurrentLoan(loan);
        }
    }

private:
    TBookRoot& m_root;
    // Person cache keyed by field ID and names; the items belong to the root's lookup lists, not
    // to the builder.
    QHash<QString, TLookupItem*> m_people;
};

// Takes author credits only, each "first last" trimmed so an empty first name leaves no leading
// space, joined with " & ": two authors give "Ann Lee & Bo Chan", and no author gives an empty
// string.
QString AuthorText(const TBookFact& fact)
{
    QStringList names;
    for (const auto& [role, person] : fact.Credits) {
        if (role == fidAuthor)
            names << (person.First + QLatin1Char(' ') + person.Last).trimmed();
    }
    return names.join(QStringLiteral(" & "));
}

} // namespace

int main(int argc, char* argv[])
{
    // Unless a platform is already chosen, render offscreen so the tool runs without a display;
    // the GUI application is still needed to paint text onto the covers.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Exit codes: 2 for wrong arguments, 1 for any failure thrown through Fail, 0 on success.
    if (argc != 3) {
        std::fprintf(stderr, "usage: make-demo <facts file> <data folder>\n");
        return 2;
    }
    try {
        const std::vector<TBookFact> facts = ReadFacts(QString::fromLocal8Bit(argv[1]));
        const QString dataFolder = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
        const QString imageFolder = dataFolder + QStringLiteral("/Data/Images/");
        if (!QDir().mkpath(imageFolder))
            Fail(QStringLiteral("cannot create %1").arg(imageFolder));
        // Set up before any book is built, since Add loads each thumbnail from a cover in this
        // folder.
        InstallModelPictures();
        ModelSettings().ImageFolder = imageFolder;

        TBookRoot root;
        TDemoBuilder builder(root);
        int index = 0;
        for (const TBookFact& fact : facts) {
            const QString coverFile = Slug(fact.Title) + QStringLiteral(".png");
            // The cover is saved before Add, so the thumbnail can be read from it.
            if (!DrawCover(fact, AuthorText(fact)).save(imageFolder + coverFile, "PNG"))
                Fail(QStringLiteral("cannot write %1").arg(imageFolder + coverFile));
            // ++index numbers the books 1, 2, 3 … in fact order and leaves index equal to the book
            // count.
            builder.Add(fact, ++index, coverFile);
        }
        // Each lookup list is sorted by sort name once all books are in.
        for (int i = 0; i < root.MetaInfo().LookupLists().Count(); ++i)
            root.MetaInfo().LookupLists().Info(i)->List()->SortBySortName();
        // The next new book gets the number after the last; with an empty facts file it is 1.
        root.SetNextIndex(index + 1);

        const QString target = dataFolder + QStringLiteral("/Data/demo.vlb");
        QFile out(target);
        // Opening, writing and flushing can each fail, and each reports the target path; WriteOnly
        // replaces any existing file.
        if (!out.open(QIODevice::WriteOnly) || out.write(root.SaveToBytes()) < 0 || !out.flush())
            Fail(QStringLiteral("cannot write %1").arg(target));
        std::printf("%d books written to %s\n", index, qPrintable(target));
    } catch (const std::exception& error) {
        // Covers saved before the failure stay on disk.
        std::fprintf(stderr, "make-demo: %s\n", error.what());
        return 1;
    }
    return 0;
}
