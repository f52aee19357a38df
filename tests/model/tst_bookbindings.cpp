// Every bound value of a book and of a section, set through its binding row, is copied by
// Duplicate, told apart by IsSameContent and kept by a save and load; and every stored field of
// the field table has a row. A value forgotten in any of these places fails here.

#include "model/book.h"
#include "model/bookbindings.h"
#include "model/errors.h"
#include "model/fields.h"
#include "model/loan.h"
#include "model/xmldocument.h"

#include <libxml/xpath.h>

#include <QTest>

namespace {

// Distinct, non-default values for each row; variant 1 differs from variant 0 in every kind.
template<class T> void setThrough(const TFieldBinding<T>& row, T& item, const TRootItem& root, int variant)
{
    const QString tag = QStringLiteral("%1-%2").arg(row.fieldID).arg(variant);
    const auto lookup = [&root, &tag](int fieldID) {
        return root.LookupListForFieldID(fieldID)->FindOrAdd(QStringLiteral("v%1 ").arg(fieldID) + tag);
    };
    switch (row.kind) {
    case TValueKind::Text:
        item.*row.text = QStringLiteral("text ") + tag;
        break;
    case TValueKind::Count:
    case TValueKind::Number:
    case TValueKind::IssueNr:
        item.*row.number = 1000 + row.fieldID * 2 + variant;
        break;
    case TValueKind::Money:
        item.*row.money = qint64(row.fieldID * 2 + variant + 1) * 12345;
        break;
    case TValueKind::Flag:
        item.*row.flag = variant == 0;
        break;
    case TValueKind::Lookup:
        QVERIFY(row.SetLookupItem(item, row.fieldID, lookup(row.fieldID)));
        break;
    case TValueKind::PartialDate:
        QVERIFY(row.SetLookupItem(item, row.yearID, lookup(row.yearID)));
        row.date(item).SetMonth(3 + variant);
        row.date(item).SetDay(4);
        break;
    case TValueKind::RefList:
        row.list(item).Clear();
        row.list(item).Add(lookup(row.fieldID));
        break;
    case TValueKind::Credits:
        row.credits(item).FreeAll();
        for (int id = 0; id < TFieldBindings<T>::kMaxFieldID; ++id) {
            if (IsCreditFieldID(id))
                row.credits(item).AddCredit(id, lookup(id));
        }
        break;
    default:
        break;
    }
}

template<class T> void fillAll(const TFieldBindings<T>& table, T& item, const TRootItem& root)
{
    for (const TFieldBinding<T>& row : table.Rows())
        setThrough(row, item, root, 0);
}

// A book with every value of its own and of its main section, and one section with every value.
TBook* filledBook(TBookRoot& root)
{
    TBook* book = root.AddBook();
    book->SetIndex(1);
    fillAll(BookBindings(), *book, root);
    fillAll(SectionBindings(), book->MainSection(), root);
    auto* section = static_cast<TBookSection*>(book->Sections().AddNew());
    fillAll(SectionBindings(), *section, root);
    return book;
}

// The field IDs a row holds: its field, a date's year, every credit role.
template<class T> QList<int> idsOf(const TFieldBindings<T>& table, int fieldID)
{
    const TFieldBinding<T>* row = table.Find(fieldID);
    QList<int> ids;
    for (int id : table.FieldIDs()) {
        if (table.Find(id) == row)
            ids.append(id);
    }
    return ids;
}

} // namespace

class TestBookBindings final : public QObject
{
    Q_OBJECT

private slots:
    void everyValueIsCopiedComparedAndStored_data();
    void everyValueIsCopiedComparedAndStored();
    void everyStoredFieldHasOneBinding();
    void everyBoundFieldWithAPathIsInTheXml();
};

void TestBookBindings::everyValueIsCopiedComparedAndStored_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("fieldID");
    TBookRoot root;
    const auto add = [&root](const char* level, int levelID, int fieldID) {
        const TDataField* field = root.MetaInfo().FieldByID(fieldID);
        QTest::addRow("%s: %s", level, field ? qPrintable(field->Name()) : "?") << levelID << fieldID;
    };
    for (const TFieldBinding<TBook>& row : BookBindings().Rows()) {
        if (!row.IsPlace())
            add("book", lvMain, row.fieldID);
    }
    for (const TFieldBinding<TBookSection>& row : SectionBindings().Rows())
        add("section", lvSection, row.kind == TValueKind::Credits ? int(fidAuthor) : row.fieldID);
}

void TestBookBindings::everyValueIsCopiedComparedAndStored()
{
    QFETCH(int, level);
    QFETCH(int, fieldID);
    const bool section = level == lvSection;
    const QList<int> ids = section ? idsOf(SectionBindings(), fieldID) : idsOf(BookBindings(), fieldID);
    QVERIFY(!ids.isEmpty());

    TBookRoot root;
    TBook* book = filledBook(root);
    auto copy = book->Duplicate(book->Owner(), book->Container(), true);
    auto* twin = static_cast<TBook*>(copy.get());
    QVERIFY(book->IsSameContent(twin));
    for (int id : ids) {
        QVERIFY(!book->getValueAsTextByID(id).isEmpty());
        QCOMPARE(twin->getValueAsTextByID(id), book->getValueAsTextByID(id));
    }

    // One value changed in the copy alone: the copy is no longer the same.
    if (section) {
        setThrough(*SectionBindings().Find(fieldID), twin->MainSection(), root, 1);
        QVERIFY(!book->IsSameContent(twin));
        // The same for a section of the book.
        auto again = book->Duplicate(book->Owner(), book->Container(), true);
        auto* other = static_cast<TBook*>(again.get());
        QVERIFY(book->IsSameContent(other));
        setThrough(*SectionBindings().Find(fieldID), *other->Sections().Section(0), root, 1);
        QVERIFY(!book->IsSameContent(other));
    } else {
        setThrough(*BookBindings().Find(fieldID), *twin, root, 1);
        QVERIFY(!book->IsSameContent(twin));
    }

    // Saved and loaded, the value is there again.
    TBookRoot loaded;
    bool converted = true;
    loaded.LoadFromBytes(root.SaveToBytes(), converted);
    QVERIFY(!converted);
    QCOMPARE(loaded.Books().Count(), 1);
    TBook* back = loaded.Book(0);
    for (int id : ids) {
        QCOMPARE(back->getValueAsTextByID(id), book->getValueAsTextByID(id));
        if (section) {
            const QString text = book->Sections().Section(0)->getValueAsTextByID(id);
            QVERIFY(!text.isEmpty());
            QCOMPARE(back->Sections().Section(0)->getValueAsTextByID(id), text);
        }
    }
}

void TestBookBindings::everyStoredFieldHasOneBinding()
{
    // Fields that are no stored value of a book: the item base, the loan, and the section's
    // view of its book.
    const QList<int> unstored {fidID, fidIndex, fidLoanedTo, fidLoanDate, fidDueDate, fidOverdue, fidReturnDate,
        fidLoanNotes, fidLoanTitle, fidBookTitle, fidBookSubtitle, fidBookPlot, fidBookPages, fidBookID};
    const std::vector<int> bookIDs = BookBindings().FieldIDs();
    const std::vector<int> sectionIDs = SectionBindings().FieldIDs();
    const auto holds
        = [](const std::vector<int>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };

    TBookRoot root;
    for (int i = 0; i < root.MetaInfo().FieldCount(); ++i) {
        const TDataField* field = root.MetaInfo().FieldAt(i);
        const int id = field->FieldID();
        if (id >= 1000 || unstored.contains(id))
            continue; // series fields live in the series list
        const bool inBook = holds(bookIDs, id);
        const bool inSection = holds(sectionIDs, id);
        QVERIFY2(inBook != inSection, qPrintable(field->Name()));
        QVERIFY2(field->HasLevel(inBook ? lvMain : lvSection), qPrintable(field->Name()));
    }
    for (const std::vector<int>* ids : {&bookIDs, &sectionIDs}) {
        for (int id : *ids)
            QVERIFY2(root.MetaInfo().FieldByID(id), qPrintable(QString::number(id)));
    }
}

void TestBookBindings::everyBoundFieldWithAPathIsInTheXml()
{
    TBookRoot root;
    TBook* book = filledBook(root);
    TXmlDocPtr doc = NewXmlDocument();
    BuildXMLDocument(doc.get(), root, *book);
    std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> context(
        xmlXPathNewContext(doc.get()), &xmlXPathFreeContext);
    std::vector<int> ids = BookBindings().FieldIDs();
    for (int id : SectionBindings().FieldIDs())
        ids.push_back(id);
    int checked = 0;
    for (int id : ids) {
        // The covers are written only for files that exist.
        if (id == fidFrontCover || id == fidBackCover)
            continue;
        QString xpath;
        try {
            xpath = root.GetXPath(id, lvMain);
        } catch (const EData&) {
            continue; // a field without a path (the start page)
        }
        const QByteArray path = "string(/bookinfo/booklist/book/" + xpath.toUtf8() + ")";
        std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
            xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(path.constData()), context.get()),
            &xmlXPathFreeObject);
        QVERIFY2(result && result->stringval, path.constData());
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(result->stringval)).trimmed();
        QVERIFY2(!text.isEmpty(), path.constData());
        ++checked;
    }
    QVERIFY(checked > 50);
}

QTEST_GUILESS_MAIN(TestBookBindings)
#include "tst_bookbindings.moc"
