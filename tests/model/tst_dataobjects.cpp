/*
 * A Qt Test suite for the book data model. It checks lazy ID handout and what happens when IDs run
 * out, sorting of reference lists by ID and by fields, short captions, partial dates, how sections
 * show book values, errors for fields that do not apply, and wildcard text matching. Each slot
 * builds its own TBookRoot and adds books and sections through it, so no state carries over
 * between slots. Data-driven slots pair a _data function, which declares columns and rows, with a
 * body that fetches them by name; QTest runs the body once per row.
 */
#include "model/book.h"
#include "model/errors.h"
#include "model/textutil.h"

#include <QLocale>
#include <QTest>
#include <limits>

namespace {

// Returns the lookup list the root keeps for a field ID. Tests use it to FindOrAdd lookup values
// and to give a partial date its year list.
TLookupList* listFor(const TBookRoot& root, int fieldID)
{
    return root.LookupListForFieldID(fieldID);
}

// Returns the field metadata for an ID from the root's MetaInfo. Callers pass the result straight
// to the get and set methods.
const TDataField* field(const TBookRoot& root, int fieldID)
{
    return root.MetaInfo().FieldByID(fieldID);
}

// Appends a section to the book and sets its title. The cast relies on AddNew on a book's Sections
// creating a TBookSection.
TBookSection* addSection(TBook* book, const QString& title = {})
{
    auto* section = static_cast<TBookSection*>(book->Sections().AddNew());
    section->Title = title;
    return section;
}

// Titles of the items of a list, in list order.
QStringList titles(const TDataRefList& list)
{
    // Every item is cast to TBook, so the list must hold only books. The main section's title is
    // used as a readable tag for each row.
    QStringList result;
    for (TDataItem* item : list)
        result.append(static_cast<TBook*>(item)->MainSection().Title);
    return result;
}

} // namespace

// QTest runs the private slots in the order they are declared.
class TestDataObjects final : public QObject
{
    Q_OBJECT

private slots:
    void idIsHandedOutOnFirstRequestOnly();
    void idsRunOutWithAnErrorInsteadOfOverflowing();
    void mainItemOfASectionIsItsBook();
    void sortByIDAndRepairFreesRepeatedIDs_data();
    void sortByIDAndRepairFreesRepeatedIDs();
    void sortByFieldsAppliesOrdersThenAscendingIDs();
    void sortByFieldDescendingBreaksTiesByDescendingID();
    void sortByTitleUsesTitleSortWhereSet();
    void shortCaptionIsCutAbove253Characters_data();
    void shortCaptionIsCutAbove253Characters();
    void partialDateText_data();
    void partialDateText();
    void partialDateToDateTime_data();
    void partialDateToDateTime();
    void partialDateSetFromDateTime();
    void sectionShowsBookValueOnlyForInheritingFields_data();
    void sectionShowsBookValueOnlyForInheritingFields();
    void sectionLookupInheritsOnlyWhenAsked_data();
    void sectionLookupInheritsOnlyWhenAsked();
    void sectionAnswersBookFields();
    void wrongFieldRaisesEDataAndChangesNothing_data();
    void wrongFieldRaisesEDataAndChangesNothing();
    void matchesPattern_data();
    void matchesPattern();
    void bookMatchesTextInAnyFieldOrSection_data();
    void bookMatchesTextInAnyFieldOrSection();
};

void TestDataObjects::idsRunOutWithAnErrorInsteadOfOverflowing()
{
    TBookRoot root;
    // A file may hold the largest ID itself, so the counter stops just below it.
    root.RaiseNextID(std::numeric_limits<int>::max() - 1);
    // The first request gets max - 1, the last usable value, and moves the counter to max.
    QCOMPARE(root.AddBook()->GetID(), std::numeric_limits<int>::max() - 1);
    // This book is added while the counter stands at max, so no ID is left for it.
    TBook* late = root.AddBook();
    QVERIFY_THROWS_EXCEPTION(EData, late->GetID());
    // A second request throws again rather than handing out max or wrapping to a negative value.
    QVERIFY_THROWS_EXCEPTION(EData, late->GetID());
    // The failed requests leave the book unassigned and the counter unchanged.
    QCOMPARE(late->RawID(), -1);
    QCOMPARE(root.NextID(), std::numeric_limits<int>::max());
}

void TestDataObjects::mainItemOfASectionIsItsBook()
{
    TBookRoot root;
    TBook* book = root.AddBook();
    auto* section = static_cast<TBookSection*>(book->Sections().AddNew());
    // MainItemOf returns a book as itself and a section as the book that owns it.
    QCOMPARE(root.MainItemOf(book), book);
    QCOMPARE(root.MainItemOf(section), book);
    // Null input gives null.
    QCOMPARE(root.MainItemOf(nullptr), nullptr);
    TBookRoot other;
    // A book from another root has no main item there.
    QCOMPARE(other.MainItemOf(book), nullptr);
}

void TestDataObjects::idIsHandedOutOnFirstRequestOnly()
{
    TBookRoot root;
    TBook* book = root.AddBook();
    // A new book holds -1 until its ID is first asked for.
    QCOMPARE(book->RawID(), -1);
    const int next = root.NextID();

    // The first GetID takes the root's next value and advances the counter by one. Later calls
    // return the same ID without advancing it.
    const int id = book->GetID();
    QCOMPARE(id, next);
    QCOMPARE(book->GetID(), id);
    QCOMPARE(root.NextID(), next + 1);

    // A copy made without keeping the ID gets its own on first request.
    auto copy = book->Duplicate(&root.Books(), &root.Books(), false);
    QCOMPARE(copy->RawID(), -1);
    QCOMPARE(copy->GetID(), next + 1);
    // Passing true copies the raw ID, so the copy shares the original's ID and takes nothing from
    // the counter.
    QCOMPARE(book->Duplicate(&root.Books(), &root.Books(), true)->RawID(), id);
}

void TestDataObjects::sortByIDAndRepairFreesRepeatedIDs_data()
{
    // The two rows differ only in list length, so the same checks cover both the short and the
    // long lookup paths.
    QTest::addColumn<int>("extraItems");
    QTest::newRow("short list") << 0;
    // Long lists find IDs through an index; the repaired IDs must show there too.
    QTest::newRow("long list") << 20;
}

void TestDataObjects::sortByIDAndRepairFreesRepeatedIDs()
{
    QFETCH(int, extraItems);
    TBookRoot root;
    TSortLookupList list(&root, &root);
    auto add = [&](const QString& name, int id) {
        auto* item = static_cast<TLookupItem*>(list.AddNew());
        item->SetName(name);
        item->SetID(id);
        // Raising the counter past every ID set by hand keeps later handouts from reusing one of
        // them.
        root.RaiseNextID(id + 1); // as loading does
        return item;
    };
    add(QStringLiteral("seven"), 7);
    TLookupItem* first = add(QStringLiteral("five a"), 5);
    TLookupItem* second = add(QStringLiteral("five b"), 5);
    for (int i = 0; i < extraItems; ++i)
        add(QStringLiteral("extra %1").arg(i), 100 + i);

    // The sort puts both items with ID 5 first, then 7, then the 100+ extras. One of the pair
    // keeps 5 and the other is reset to -1. Which one is not fixed, hence the either-order check
    // below.
    list.SortByIDAndRepair();

    QCOMPARE(list.Count(), 3 + extraItems);
    TDataItem* kept = list.Items(0);
    TDataItem* repaired = list.Items(1);
    QVERIFY((kept == first && repaired == second) || (kept == second && repaired == first));
    QCOMPARE(kept->RawID(), 5);
    QCOMPARE(repaired->RawID(), -1);
    QCOMPARE(list.Items(2)->RawID(), 7);

    // The repaired item takes the next ID when first asked, by anyone (a search asks too).
    const int next = root.NextID();
    // With no extras the counter is at least 8 after ID 7; with 20 extras the last extra is 119,
    // so it is at least 120.
    QVERIFY(next >= 8 + extraItems);
    QCOMPARE(list.FindByID(5), kept);
    QCOMPARE(repaired->GetID(), next);
    QCOMPARE(root.NextID(), next + 1);
    // The new ID must be findable. For the long row this means the index learned the repaired ID.
    QCOMPARE(list.FindByID(next), repaired);
    QCOMPARE(list.FindByID(5), kept);
    // -1 is not findable, even though the repaired item held it.
    QCOMPARE(list.FindByID(-1), nullptr);
}

void TestDataObjects::sortByFieldsAppliesOrdersThenAscendingIDs()
{
    TBookRoot root;
    struct Row
    {
        const char* title;
        int pages;
        int id;
    };
    // Expected order, traced with title ascending, then pages descending, then ID ascending. The
    // Alpha books with 30 pages are ids 2 and 9, so they give 2 then 9. The Alpha books with 10
    // pages are ids 3 and 5, so they give 3 then 5. Beta comes last.
    const Row rows[] = {{"Alpha", 10, 5}, {"Alpha", 30, 9}, {"Beta", 50, 1}, {"Alpha", 30, 2}, {"Alpha", 10, 3}};
    TDataRefList forward;
    for (const Row& row : rows) {
        TBook* book = root.AddBook();
        // The ID suffix only labels each row. TitleSort holds the bare title, so the suffix plays
        // no part in the title key.
        book->MainSection().Title = QStringLiteral("%1 %2").arg(QLatin1String(row.title)).arg(row.id);
        book->MainSection().TitleSort = QString::fromLatin1(row.title); // sorts as the bare title
        book->MainSection().PageCount = row.pages;
        book->SetID(row.id);
        forward.Add(book);
    }
    TDataRefList backward;
    // The reversed copy shows the result does not depend on the starting order.
    for (int i = forward.Count() - 1; i >= 0; --i)
        backward.Add(forward.Items(i));

    TSortFieldRefList sortFields(nullptr, lvMain, &root.MetaInfo());
    sortFields.AddSortField(root.MetaInfo().FieldByID(fidTitle), 1);
    sortFields.AddSortField(root.MetaInfo().FieldByID(fidPageCount), -1);
    const QStringList expected = {"Alpha 2", "Alpha 9", "Alpha 3", "Alpha 5", "Beta 1"};
    forward.SortByFields(sortFields);
    QCOMPARE(titles(forward), expected);
    backward.SortByFields(sortFields);
    QCOMPARE(titles(backward), expected);

    // Ties fall to ascending IDs even when every key sorts descending.
    sortFields.SortField(0)->SetOrder(-1);
    forward.SortByFields(sortFields);
    // With title descending, Beta comes first. The Alphas still go 30 pages before 10, and the IDs
    // still ascend within each tie.
    QCOMPARE(titles(forward), (QStringList {"Beta 1", "Alpha 2", "Alpha 9", "Alpha 3", "Alpha 5"}));
}

void TestDataObjects::sortByFieldDescendingBreaksTiesByDescendingID()
{
    TBookRoot root;
    // A single-field sort breaks ties in the sort's own direction. Descending by pages gives 30
    // {9, 2}, then 20 {7}, then 10 {5, 3}. Ascending reverses every tie: 10 {3, 5}, 20 {7}, 30 {2,
    // 9}.
    const std::pair<int, int> rows[] = {{10, 5}, {30, 2}, {10, 3}, {30, 9}, {20, 7}};
    TDataRefList list;
    for (const auto& [pages, id] : rows) {
        TBook* book = root.AddBook();
        book->MainSection().Title = QString::number(id);
        book->MainSection().PageCount = pages;
        book->SetID(id);
        list.Add(book);
    }
    list.SortByField(field(root, fidPageCount), -1);
    QCOMPARE(titles(list), (QStringList {"9", "2", "7", "5", "3"}));
    list.SortByField(field(root, fidPageCount), 1);
    QCOMPARE(titles(list), (QStringList {"3", "5", "7", "2", "9"}));
}

void TestDataObjects::sortByTitleUsesTitleSortWhereSet()
{
    TBookRoot root;
    // Rows with an empty TitleSort sort by Title. The keys are Zebra, Mango, Tale of Apples and
    // apple.
    const std::pair<const char*, const char*> rows[]
        = {{"The Zebra", "Zebra"}, {"Mango", ""}, {"A Tale of Apples", "Tale of Apples"}, {"apple", ""}};
    for (const auto& [title, sortTitle] : rows) {
        TBook* book = root.AddBook();
        book->MainSection().Title = QString::fromLatin1(title);
        book->MainSection().TitleSort = QString::fromLatin1(sortTitle);
    }
    TSortFieldRefList sortFields(nullptr, lvMain, &root.MetaInfo());
    sortFields.AddSortField(root.MetaInfo().FieldByID(fidTitle), 1);
    // The root's own book list is sorted in place, so titles() reads the new order.
    root.Books().SortByFields(sortFields);
    // "apple" sorting before "Mango" shows that capital letters are not ordered ahead of small
    // ones.
    QCOMPARE(titles(root.Books()), (QStringList {"apple", "Mango", "A Tale of Apples", "The Zebra"}));
}

void TestDataObjects::shortCaptionIsCutAbove253Characters_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("shownLength");
    QTest::addColumn<bool>("cut");
    // Rows sit at the limit, one past it, and far past it.
    QTest::newRow("253 shown whole") << 253 << 253 << false;
    QTest::newRow("254 cut") << 254 << 253 << true;
    QTest::newRow("1000 cut") << 1000 << 253 << true;
}

void TestDataObjects::shortCaptionIsCutAbove253Characters()
{
    QFETCH(int, length);
    QFETCH(int, shownLength);
    QFETCH(bool, cut);
    QString caption;
    // Cycling through a to z makes the kept prefix checkable by content, not just by length.
    for (int i = 0; i < length; ++i)
        caption.append(QChar(u'a' + i % 26));
    TLookupItem item;
    item.SetName(caption);
    const QString shown = item.GetShortCaption();
    QCOMPARE(shown.size(), shownLength);
    // A cut caption keeps the first 250 characters and adds three dots, giving 253 in all.
    QCOMPARE(shown, cut ? caption.left(250) + QStringLiteral("...") : caption);
}

void TestDataObjects::partialDateText_data()
{
    QTest::addColumn<QString>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("expected");
    // Expected texts are built with QLocale, so the rows hold in any locale.
    const QString march = QLocale().monthName(3, QLocale::LongFormat);
    QTest::newRow("month and year") << "1999" << 3 << 0 << march + QStringLiteral(" 1999");
    // Month 13 is treated as no month, so only the year shows.
    QTest::newRow("month 13 gives the year") << "1999" << 13 << 0 << "1999";
    QTest::newRow("year only") << "1999" << 0 << 0 << "1999";
    // 30 February cannot exist, so the text is a marker instead of a date.
    QTest::newRow("impossible day") << "1999" << 2 << 30 << "[Invalid]";
    QTest::newRow("complete") << "1999" << 3 << 4 << QLocale().toString(QDate(1999, 3, 4), QLocale::ShortFormat);
    // Without a year, nothing is shown even when month and day are set.
    QTest::newRow("no year") << "" << 3 << 4 << "";
    QTest::newRow("empty") << "" << 0 << 0 << "";
}

void TestDataObjects::partialDateText()
{
    QFETCH(QString, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(QString, expected);
    TBookRoot root;
    // The year is an item of the purchase-year lookup list, not a number, so the date is built on
    // that list.
    TPartialDate date(listFor(root, fidPurchaseYear));
    date.SetYear(date.YearList()->FindOrAdd(year));
    date.SetMonth(month);
    date.SetDay(day);
    QCOMPARE(date.GetText(), expected);
}

void TestDataObjects::partialDateToDateTime_data()
{
    QTest::addColumn<QString>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<QDate>("expected");
    // Missing parts default to 1. An empty date becomes 1 January of year 1.
    QTest::newRow("empty is 1 January of year 1") << "" << 0 << 0 << QDate(1, 1, 1);
    QTest::newRow("missing day is the first") << "1999" << 3 << 0 << QDate(1999, 3, 1);
    QTest::newRow("year only") << "1999" << 0 << 0 << QDate(1999, 1, 1);
    QTest::newRow("complete") << "2004" << 2 << 29 << QDate(2004, 2, 29);
    // An impossible date converts to the current date.
    QTest::newRow("impossible gives today") << "1999" << 2 << 30 << QDate::currentDate();
}

void TestDataObjects::partialDateToDateTime()
{
    QFETCH(QString, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(QDate, expected);
    TBookRoot root;
    TPartialDate date(listFor(root, fidPurchaseYear));
    date.SetYear(date.YearList()->FindOrAdd(year));
    date.SetMonth(month);
    date.SetDay(day);
    const TDateTime value = date.ToDateTime();
    // Checks both directions of the day-count conversion against the same expected date.
    QCOMPARE(DaysToDate(value), expected);
    QCOMPARE(value, DateToDays(expected));
}

void TestDataObjects::partialDateSetFromDateTime()
{
    TBookRoot root;
    TLookupList* years = listFor(root, fidPurchaseYear);
    // Used below to see whether setting a date added a year item.
    const int count = years->Count();
    TPartialDate date(years);

    date.SetFromDateTime(DateToDays(QDate(1987, 6, 15)));
    // An existing "1987" item is reused, so the list does not grow.
    QCOMPARE(date.Year(), years->FindByName(QStringLiteral("1987")));
    QCOMPARE(date.Month(), 6);
    QCOMPARE(date.Day(), 15);
    QCOMPARE(years->Count(), count);

    // The fraction of a day is ignored for the date. A year not yet in the list is added once.
    date.SetFromDateTime(DateToDays(QDate(2042, 1, 2)) + 0.75);
    QCOMPARE(date.Year()->Name(), QStringLiteral("2042"));
    QCOMPARE(date.Day(), 2);
    QCOMPARE(years->Count(), count + 1);
    QVERIFY(date.IsComplete() && date.IsValid());

    // Zero gives an empty date with empty text.
    date.SetFromDateTime(0);
    QVERIFY(date.IsEmpty());
    QCOMPARE(date.GetText(), QString());
}

void TestDataObjects::sectionShowsBookValueOnlyForInheritingFields_data()
{
    QTest::addColumn<int>("fieldID");
    QTest::addColumn<bool>("inherited");
    // Rows marked true expect a section to show the book's value. Title, notes and original title
    // stay empty on a section.
    QTest::newRow("publisher (book level)") << int(fidPublisher) << true;
    QTest::newRow("author") << int(fidAuthor) << true;
    QTest::newRow("user text 1") << int(fidUserText1) << true;
    QTest::newRow("user lookup 1") << int(fidUserLookup1) << true;
    QTest::newRow("series") << int(fidSeries) << true;
    QTest::newRow("character") << int(fidCharacter) << true;
    QTest::newRow("original publisher") << int(fidOrigPublisher) << true;
    QTest::newRow("title") << int(fidTitle) << false;
    QTest::newRow("notes") << int(fidNotes) << false;
    QTest::newRow("original title") << int(fidOrigTitle) << false;
}

void TestDataObjects::sectionShowsBookValueOnlyForInheritingFields()
{
    QFETCH(int, fieldID);
    QFETCH(bool, inherited);
    TBookRoot root;
    TBook* book = root.AddBook();
    TBookSection* section = addSection(book);
    const TDataField* f = field(root, fieldID);
    QVERIFY(f);

    const QString value = QStringLiteral("Book Value");
    TBookSection& main = book->MainSection();
    // Title, notes, user text and original title are plain strings on the main section, so they
    // are set directly. Every other field goes through setValueAsLookupItem on the book.
    switch (fieldID) {
    case fidTitle:
        main.Title = value;
        break;
    case fidNotes:
        main.Notes = value;
        break;
    case fidUserText1:
        main.UserText1 = value;
        break;
    case fidOrigTitle:
        main.OrigTitle = value;
        break;
    default:
        book->setValueAsLookupItem(f, listFor(root, fieldID)->FindOrAdd(value), 0, nullptr);
        break;
    }
    QCOMPARE(book->getValueAsText(f), value);
    // The same field read from the section gives the book's value only for inheriting fields.
    QCOMPARE(section->getValueAsText(f), inherited ? value : QString());
}

void TestDataObjects::sectionLookupInheritsOnlyWhenAsked_data()
{
    QTest::addColumn<int>("fieldID");
    QTest::addColumn<bool>("withoutInherit");
    // A book-level field is always answered by the book; a section-level one only when inheriting.
    QTest::newRow("publisher") << int(fidPublisher) << true;
    QTest::newRow("user lookup 1") << int(fidUserLookup1) << false;
    QTest::newRow("original country") << int(fidOrigCountry) << false;
}

void TestDataObjects::sectionLookupInheritsOnlyWhenAsked()
{
    QFETCH(int, fieldID);
    QFETCH(bool, withoutInherit);
    TBookRoot root;
    TBook* book = root.AddBook();
    TBookSection* section = addSection(book, QStringLiteral("Story"));
    const TDataField* f = field(root, fieldID);
    TLookupItem* bookValue = listFor(root, fieldID)->FindOrAdd(QStringLiteral("Book Value"));
    book->setValueAsLookupItem(f, bookValue, 0, nullptr);

    // With inheritance asked for, the section returns the book's value for all three fields.
    QCOMPARE(section->getValueAsLookupItem(f, true), bookValue);
    QCOMPARE(section->getValueAsLookupItem(f, false), withoutInherit ? bookValue : nullptr);

    // Only fields with a section level can hold a section's own value. That value then overrides
    // the book's on the section, while the book keeps its own.
    if (f->HasLevel(lvSection)) {
        TLookupItem* own = listFor(root, fieldID)->FindOrAdd(QStringLiteral("Own Value"));
        section->setValueAsLookupItem(f, own, 1, nullptr);
        QCOMPARE(section->getValueAsLookupItem(f, true), own);
        QCOMPARE(book->getValueAsLookupItem(f, true), bookValue);
    }
}

void TestDataObjects::sectionAnswersBookFields()
{
    TBookRoot root;
    TBook* book = root.AddBook();
    book->SetIndex(42);
    book->MainSection().Title = QStringLiteral("Collected Stories");
    book->MainSection().SubTitle = QStringLiteral("Volume One");
    book->MainSection().Plot = QStringLiteral("Many tales.");
    book->MainSection().PageCount = 321;
    TBookSection* section = addSection(book, QStringLiteral("First Tale"));
    section->PageCount = 12;
    // The section's index of 7 is set to show that fidIndex on a section still reports the book's
    // 42.
    section->SetIndex(7);

    const struct
    {
        int id;
        QString text;
    } rows[] = {{fidIndex, "42"}, {fidBookTitle, "Collected Stories"}, {fidBookSubtitle, "Volume One"},
        {fidBookPlot, "Many tales."}, {fidBookPages, "321"}, {fidBookID, QString::number(book->GetID())},
        {fidTitle, "First Tale"}, {fidPageCount, "12"}};
    for (const auto& row : rows)
        QCOMPARE(section->getValueAsText(field(root, row.id)), row.text);
    QCOMPARE(section->getValueAsInteger(field(root, fidIndex)), 42);
    QCOMPARE(section->getValueAsInteger(field(root, fidBookPages)), 321);
    QCOMPARE(section->getValueAsInteger(field(root, fidBookID)), book->GetID());
    QCOMPARE(section->getValueAsInteger(field(root, fidPageCount)), 12);
}

void TestDataObjects::wrongFieldRaisesEDataAndChangesNothing_data()
{
    QTest::addColumn<bool>("onSection");
    QTest::addColumn<int>("fieldID");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("setValue");
    QTest::addColumn<QString>("message");
    // Each row pairs a target with a field it does not accept, and gives the exact error message.
    QTest::newRow("book set title") << false << int(fidTitle) << "" << true
                                    << "Invalid field \"Title\" in setValueAsLookupItem";
    // The label's ampersand is dropped in the message, so "Book &Title" reads "Book Title".
    QTest::newRow("book set labelled title")
        << false << int(fidTitle) << "Book &Title" << true << "Invalid field \"Book Title\" in setValueAsLookupItem";
    QTest::newRow("book limit of title") << false << int(fidTitle) << "" << false
                                         << "Invalid field \"Title\" in IsCreditLimitReached";
    QTest::newRow("book limit of publisher")
        << false << int(fidPublisher) << "" << false << "Invalid field \"Publisher\" in IsCreditLimitReached";
    QTest::newRow("section set publisher")
        << true << int(fidPublisher) << "" << true << "Invalid field \"Publisher\" in setValueAsLookupItem";
    QTest::newRow("section limit of genre")
        << true << int(fidGenre) << "" << false << "Invalid field \"Genre\" in IsCreditLimitReached";
}

void TestDataObjects::wrongFieldRaisesEDataAndChangesNothing()
{
    QFETCH(bool, onSection);
    QFETCH(int, fieldID);
    QFETCH(QString, label);
    QFETCH(bool, setValue);
    QFETCH(QString, message);
    TBookRoot root;
    TDataField* f = root.MetaInfo().FieldByID(fieldID);
    // An empty label column falls back to the field's name, so the message shows the name.
    f->SetLabel(label.isEmpty() ? f->Name() : label);
    TBook* book = root.AddBook();
    book->MainSection().Title = QStringLiteral("Title");
    book->Publisher = listFor(root, fidPublisher)->FindOrAdd(QStringLiteral("Penguin"));
    TBookSection* section = addSection(book, QStringLiteral("Story"));
    TDataItem* target = onSection ? static_cast<TDataItem*>(section) : book;
    // A snapshot that keeps the ID, compared after the failure to show the thrown call left the
    // book unchanged.
    const auto before = book->Duplicate(&root.Books(), &root.Books(), true);
    // The value is added to the lookup list before the call, so only the book's content is
    // compared.
    TLookupItem* value = listFor(root, fidPublisher)->FindOrAdd(QStringLiteral("Bantam"));

    try {
        if (setValue)
            target->setValueAsLookupItem(f, value, 0, nullptr);
        else
            target->IsCreditLimitReached(f);
        // QFAIL returns from the slot instead of throwing, so the catch below cannot swallow it.
        QFAIL("no EData raised");
    } catch (const EData& error) {
        QCOMPARE(error.Message(), message);
    }
    QVERIFY(book->IsSameContent(before.get()));
}

void TestDataObjects::matchesPattern_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("matches");
    // In these rows, * matches any run, including none. ? matches one character, # a digit, @ a
    // letter, $ a letter or digit, and ~ punctuation, but not a space or digit. Without a leading
    // *, the pattern must match from the start but need not reach the end.
    QTest::newRow("star finds text anywhere") << "The Hobbit"
                                              << "*obbi" << true << true;
    QTest::newRow("no star anchors at start") << "The Hobbit"
                                              << "Hobbit" << true << false;
    QTest::newRow("prefix suffices") << "The Hobbit"
                                     << "The" << true << true;
    QTest::newRow("star backtracks") << "abcabd"
                                     << "*abd" << true << true;
    QTest::newRow("several stars") << "a-a-a"
                                   << "*a*a*a" << true << true;
    QTest::newRow("several stars fail") << "a-a"
                                        << "*a*a*a" << true << false;
    QTest::newRow("star alone matches empty") << ""
                                              << "*" << true << true;
    QTest::newRow("empty text") << ""
                                << "*x" << false << false;
    QTest::newRow("question any char") << "Hobbit"
                                       << "H?bb" << true << true;
    QTest::newRow("question needs a char") << "H"
                                           << "H?" << true << false;
    QTest::newRow("hash digit") << "R2D2"
                                << "@#@#" << true << true;
    QTest::newRow("hash not letter") << "RD"
                                     << "@#" << true << false;
    QTest::newRow("at not digit") << "12"
                                  << "@" << true << false;
    QTest::newRow("dollar letter or digit") << "a1"
                                            << "$$" << true << true;
    QTest::newRow("dollar not dash") << "a-"
                                     << "$$" << true << false;
    QTest::newRow("tilde punctuation") << "a-b"
                                       << "@~@" << true << true;
    QTest::newRow("tilde not space") << "a b"
                                     << "@~@" << true << false;
    QTest::newRow("tilde not digit") << "a1b"
                                     << "@~@" << true << false;
    // Case-insensitive matching swaps case only for ASCII letters, as the É rows below show.
    QTest::newRow("case swapped") << "HOBBIT"
                                  << "*hobbit" << false << true;
    QTest::newRow("case swapped lower text") << "hobbit"
                                             << "*HOBBIT" << false << true;
    QTest::newRow("case sensitive") << "HOBBIT"
                                    << "*hobbit" << true << false;
    QTest::newRow("non-ASCII case is not swapped")
        << QString::fromUtf8("CAFÉ") << QString::fromUtf8("*café") << false << false;
    QTest::newRow("non-ASCII exact") << QString::fromUtf8("Café") << QString::fromUtf8("*fé") << true << true;
}

void TestDataObjects::matchesPattern()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, matches);
    QCOMPARE(MatchesPattern(text, pattern, caseSensitive), matches);
}

void TestDataObjects::bookMatchesTextInAnyFieldOrSection_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("matches");
    // Searched text is found anywhere inside a value, and '&' in it is taken literally.
    QTest::newRow("title inside") << "obbi" << true << true;
    QTest::newRow("title other case") << "HOBBIT" << false << true;
    QTest::newRow("title case sensitive") << "HOBBIT" << true << false;
    QTest::newRow("publisher") << "Allen &" << true << true;
    QTest::newRow("author") << "Tolkien" << true << true;
    QTest::newRow("genre") << "antas" << true << true;
    // "0261102214" matches at "26", then the digit 1, then "10".
    QTest::newRow("isbn pattern") << "26#10" << true << true;
    // Found only in the second section's title, and only when case is ignored.
    QTest::newRow("only in a section") << "riddles IN" << false << true;
    QTest::newRow("nowhere") << "Gollum" << false << false;
}

void TestDataObjects::bookMatchesTextInAnyFieldOrSection()
{
    QFETCH(QString, text);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, matches);
    TBookRoot root;
    TBook* book = root.AddBook();
    book->MainSection().Title = QStringLiteral("The Hobbit");
    book->ISBN = QStringLiteral("0261102214");
    book->Publisher = listFor(root, fidPublisher)->FindOrAdd(QStringLiteral("Allen & Unwin"));
    book->Genres().Add(listFor(root, fidGenre)->FindOrAdd(QStringLiteral("Fantasy")));
    auto* author
        = static_cast<TPersonLookupItem*>(listFor(root, fidAuthor)->FindOrAdd(QStringLiteral("J.R.R. Tolkien")));
    book->MainSection().Credits().AddCredit(fidAuthor, author);
    addSection(book, QStringLiteral("Riddles in the Dark"));
    QCOMPARE(book->MatchesText(text, caseSensitive), matches);
}

// A test main without a GUI. The moc include is needed because Q_OBJECT sits in a .cpp file.
QTEST_GUILESS_MAIN(TestDataObjects)
#include "tst_dataobjects.moc"
