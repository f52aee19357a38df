// Undo and redo of every kind of change: the collection's XML document and its counts (as the
// command-line tool reads them from the saved file) after a change and its undo are those before
// it, and after the redo those after it.

#include "collectiontesthelpers.h"

#include "model/book.h"
#include "model/fields.h"
#include "model/loan.h"
#include "model/lookup.h"
#include "model/undohistory.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace testsupport;

namespace {

using TChange = std::function<void(TBookRoot& root, const QString& folder)>;

// Runs the command-line tool and returns its standard output, waiting up to 120000 ms. Standard
// error is not read.
QString RunCli(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral(VB_CLI_PATH), args);
    process.waitForFinished(120000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// What a user sees of the collection on the disk: its XML document and its counts.
struct TState
{
    // The XML export with its creationdate attributes removed.
    QByteArray Xml;
    QString Info;
    // The root's SaveToBytes, which catches differences that neither the export nor the info
    // output shows.
    QByteArray Bytes;
    // The defaulted == compares all three parts.
    bool operator==(const TState&) const = default;
};

// Saves to c.vlb and waits for the save before the tool reads the file. A failed save returns an
// empty state, and the callers guard against that with checks on Xml.
TState Saved(TBookRoot& root, const QString& folder)
{
    const QString file = folder + QStringLiteral("/c.vlb");
    const QString xml = folder + QStringLiteral("/c.xml");
    if (!root.SaveToFile(file) || !root.WaitForSave())
        return {};
    RunCli({QStringLiteral("export-xml"), file, xml});
    QFile out(xml);
    out.open(QIODevice::ReadOnly);
    // The document says when it was made; that is no part of the collection.
    QString document = QString::fromUtf8(out.readAll());
    // Removes the whole attribute, so two exports differ only when the collection does.
    document.remove(QRegularExpression(QStringLiteral("creationdate=\"[^\"]*\"")));
    // The stored bytes come straight from the root, not from the saved file.
    return {document.toUtf8(), RunCli({QStringLiteral("info"), file}), root.SaveToBytes()};
}

// Which part differs tells the fault: the counts, the document, or only the stored bytes.
bool SameState(const TState& actual, const TState& expected)
{
    // Warns only about the first differing part, in the order counts, document, bytes, but the
    // result still compares all three.
    if (actual.Info != expected.Info)
        qWarning().noquote() << "info differs:\n" << actual.Info << "\nexpected:\n" << expected.Info;
    else if (actual.Xml != expected.Xml)
        qWarning().noquote() << "document differs:\n" << actual.Xml << "\nexpected:\n" << expected.Xml;
    else if (actual.Bytes != expected.Bytes)
        qWarning() << "stored bytes differ";
    return actual == expected;
}

const TDataField* Field(TBookRoot& root, int id)
{
    return root.MetaInfo().FieldByID(id);
}

TLookupItem* Lookup(TBookRoot& root, int fieldID, const QString& name)
{
    return listOf(root, fieldID)->FindByName(name);
}

// Gives the book the root's next index and advances that counter, so books added in a row get
// consecutive indexes. No ID is set here.
TBook* NewBook(TBookRoot& root, const QString& title)
{
    TBook* book = root.AddBook();
    book->SetIndex(root.NextIndex());
    root.IncrementNextIndex();
    book->MainSection().Title = title;
    return book;
}

} // namespace

class TestUndoHistory final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void undoPutsBackAndRedoReapplies_data();
    void undoPutsBackAndRedoReapplies();
    void tenMixedStepsUndoneToTheStartAndRedone_data();
    void tenMixedStepsUndoneToTheStartAndRedone();
    void recordsTakenOnBothCoresNumberNewItemsAsOnePass();
    void newChangeAfterUndoDropsTheRedoSteps();
    void readingTheFileAgainEndsTheHistory();
    void aStepTooLargeToKeepEndsTheHistory();

private:
    // A fresh directory for each test, holding c.vlb and the exports.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TBookRoot> m_root;
    ScriptedReporter m_reporter;
};

// Runs before each test. Every test starts from the same rich collection, saved and then read back
// into m_root.
void TestUndoHistory::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The rich collection read back from its file, as the window holds it.
    TBookRoot made;
    fillRichCollection(made);
    const QString file = m_dir->filePath(QStringLiteral("c.vlb"));
    QVERIFY(made.SaveToFile(file) && made.WaitForSave());
    m_root = std::make_unique<TBookRoot>();
    QVERIFY(m_root->LoadFromFile(file, false));
}

void TestUndoHistory::cleanup()
{
    // The parallel save minimum is set by a free function, not on a root, so a lowered value would
    // otherwise carry into the next test.
    SetParallelSaveMinimum(20000);
}

void TestUndoHistory::undoPutsBackAndRedoReapplies_data()
{
    QTest::addColumn<TChange>("change");
    // The name the window gives the step, or none: then the name made from what changed.
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("name");

    QTest::newRow("add book with a new publisher") << TChange([](TBookRoot& root, const QString&) {
        TBook* book = NewBook(root, QStringLiteral("Children of Dune"));
        book->Publisher = listOf(root, fidPublisher)->FindOrAdd(QStringLiteral("Putnam"));
        book->MainSection().Credits().AddCredit(fidAuthor, Lookup(root, fidAuthor, QStringLiteral("Frank Herbert")));
    }) << QString() << QStringLiteral("Add Book \"Children of Dune\"");
    QTest::newRow("edit book") << TChange([](TBookRoot& root, const QString&) {
        TBook* book = bookTitled(root, QStringLiteral("Book 1"));
        book->MainSection().Title = QStringLiteral("Dune");
        book->ISBN = QStringLiteral("9780441013593");
        book->Genres().Add(listOf(root, fidGenre)->FindOrAdd(QStringLiteral("Desert Planets")));
    }) << QString() << QStringLiteral("Edit Book \"Dune\"");
    QTest::newRow("duplicate book") << TChange([](TBookRoot& root, const QString&) {
        TBook* book = bookTitled(root, QStringLiteral("Book 1"));
        // The copy gets a fresh index and is added to the root before its thumbnail is copied to
        // it.
        std::unique_ptr<TDataItem> copy = book->Duplicate(&root.Items(), &root.Items(), false);
        TDataItem* raw = copy.get();
        raw->SetIndex(root.NextIndex());
        root.IncrementNextIndex();
        root.Items().AddOwned(std::move(copy));
        book->CopyThumbnailTo(raw);
    }) << QString() << QStringLiteral("Add Book \"Book 1\"");
    QTest::newRow("remove loaned book") << TChange([](TBookRoot& root, const QString&) {
        TBook* book = bookTitled(root, QStringLiteral("Book 1"));
        // The book's loans are removed and its current loan cleared before the book is freed.
        root.Loans().RemoveLoansOf(book);
        book->SetCurrentLoan(nullptr);
        root.Items().FreeItem(book);
    }) << QString() << QStringLiteral("Remove Book");
    QTest::newRow("remove two books") << TChange([](TBookRoot& root, const QString&) {
        root.Items().FreeItem(bookTitled(root, QStringLiteral("Book 3")));
        root.Items().FreeItem(bookTitled(root, QStringLiteral("Book 5")));
    }) << QString() << QStringLiteral("Remove 2 Books");
    QTest::newRow("add story") << TChange([](TBookRoot& root, const QString&) {
        auto* section = static_cast<TBookSection*>(bookTitled(root, QStringLiteral("Book 2"))->Sections().AddNew());
        section->Title = QStringLiteral("A Story");
        section->Credits().AddCredit(fidAuthor, listOf(root, fidAuthor)->FindOrAdd(QStringLiteral("New Author")));
    }) << QString() << QStringLiteral("Edit Book \"Book 2\"");
    QTest::newRow("remove story") << TChange([](TBookRoot& root, const QString&) {
        TBook* book = bookTitled(root, QStringLiteral("Book 1"));
        book->Sections().FreeItem(book->Sections().Items(0));
    }) << QString() << QStringLiteral("Edit Book \"Book 1\"");
    QTest::newRow("cover drop") << TChange([](TBookRoot& root, const QString&) {
        TBook* book = bookTitled(root, QStringLiteral("Book 2"));
        book->FrontCoverFile = QStringLiteral("/covers/new.jpg");
        const TThumbnail picture = markedThumbnail(0xFF445566u, 99);
        book->SetThumbnail(&picture);
        TBook* bare = bookTitled(root, QStringLiteral("Book 6"));
        bare->SetThumbnail(&picture);
    }) << QString() << QStringLiteral("Edit 2 Books");
    QTest::newRow("lookup add") << TChange([](TBookRoot& root, const QString&) {
        listOf(root, fidPublisher)->AddByName(QStringLiteral("Ace"));
    }) << QString() << QStringLiteral("Add Publisher \"Ace\"");
    QTest::newRow("lookup edit") << TChange([](TBookRoot& root, const QString&) {
        auto* frank = static_cast<TPersonLookupItem*>(Lookup(root, fidAuthor, QStringLiteral("Frank Herbert")));
        frank->SetNames(QStringLiteral("Franklin Herbert"), QStringLiteral("Franklin Herbert"));
        frank->SetURL(QStringLiteral("http://other.example"));
        // ItemChanged is called after the names and URL are edited, as the list's own edit would.
        listOf(root, fidAuthor)->ItemChanged(frank);
    }) << QString() << QStringLiteral("Edit Author \"Franklin Herbert\"");
    QTest::newRow("lookup remove") << TChange([](TBookRoot& root, const QString&) {
        listOf(root, fidStore)->FreeItem(Lookup(root, fidStore, QStringLiteral("Books & Co")));
        bookTitled(root, QStringLiteral("Book 1"))->Store = nullptr;
    }) << QString() << QStringLiteral("Edit Book \"Book 1\"");
    // Books' author and foreword-author credits, and sections' author credits, are moved from
    // Brian to Frank before Brian is freed.
    QTest::newRow("lookup merge") << TChange([](TBookRoot& root, const QString&) {
        TLookupItem* brian = Lookup(root, fidAuthor, QStringLiteral("Brian Herbert"));
        TLookupItem* frank = Lookup(root, fidAuthor, QStringLiteral("Frank Herbert"));
        for (TDataItem* book : root.Items()) {
            for (int id : {fidAuthor, fidForewordAuthor})
                book->ReplaceLookupItem(Field(root, id), brian, frank);
            for (TDataItem* section : static_cast<TBook*>(book)->Sections())
                section->ReplaceLookupItem(Field(root, fidAuthor), brian, frank);
        }
        listOf(root, fidAuthor)->FreeItem(brian);
    }) << QStringLiteral("Merge 1 Author into \"Frank Herbert\"")
                                  << QStringLiteral("Merge 1 Author into \"Frank Herbert\"");
    QTest::newRow("lend") << TChange([](TBookRoot& root, const QString&) {
        auto loan = std::make_unique<TLoanInfo>(&root.Loans(), &root.Loans());
        loan->SetLoanedItem(bookTitled(root, QStringLiteral("Book 2")));
        loan->SetBorrower(listOf(root, fidLoanedTo)->FindOrAdd(QStringLiteral("New Borrower")));
        loan->SetLoanDate(46000);
        loan->SetLoanPeriod(7);
        QVERIFY(root.Loans().AddLoan(std::move(loan)));
    }) << QString() << QStringLiteral("Loan \"Book 2\"");
    QTest::newRow("return") << TChange([](TBookRoot& root, const QString&) {
        bookTitled(root, QStringLiteral("Book 1"))->CurrentLoan()->SetReturnDate(46001);
        bookTitled(root, QStringLiteral("Book 1"))->SetCurrentLoan(nullptr);
    }) << QString() << QStringLiteral("Return \"Book 1\"");
    QTest::newRow("remove loan") << TChange([](TBookRoot& root, const QString&) {
        root.Loans().RemoveLoan(bookTitled(root, QStringLiteral("Book 1"))->CurrentLoan());
    }) << QString() << QStringLiteral("Remove Loan");
    QTest::newRow("re-assign index in another order") << TChange([](TBookRoot& root, const QString&) {
        std::vector<TDataItem*> reversed(root.Items().ItemVector().rbegin(), root.Items().ItemVector().rend());
        root.Items().Clear();
        for (TDataItem* item : reversed)
            root.Items().Add(item);
        // The items are re-added in reverse order before RenumberIndexes, so the new indexes
        // follow that order.
        root.RenumberIndexes();
    }) << QStringLiteral("Re-Assign Index") << QStringLiteral("Re-Assign Index");
    QTest::newRow("convert currency") << TChange([](TBookRoot& root, const QString&) {
        for (TDataItem* book : root.Items())
            book->ConvertPrices(1.5);
    }) << QStringLiteral("Convert Currency")
                                      << QStringLiteral("Convert Currency");
    QTest::newRow("import") << TChange([](TBookRoot& root, const QString&) {
        for (int i = 0; i < 3; ++i) {
            TBook* book = NewBook(root, QStringLiteral("Imported %1").arg(i));
            book->Publisher = listOf(root, fidPublisher)->FindOrAdd(QStringLiteral("Import House %1").arg(i));
        }
    }) << QStringLiteral("Import of 3 Books")
                            << QStringLiteral("Import of 3 Books");
    QTest::newRow("merge of another collection") << TChange([](TBookRoot& root, const QString& folder) {
        TBookRoot other;
        TBook* book = other.AddBook();
        book->MainSection().Title = QStringLiteral("Other Book");
        book->SetIndex(1);
        book->MainSection().Credits().AddCredit(
            fidAuthor, listOf(other, fidAuthor)->FindOrAdd(QStringLiteral("Other Author")));
        const QString file = folder + QStringLiteral("/other.vlb");
        QVERIFY(other.SaveToFile(file) && other.WaitForSave());
        // The other collection is saved into the test folder and merged from there, so the step
        // name comes from its file name.
        QVERIFY(root.MergeFile(file));
    }) << QStringLiteral("Merge of \"other.vlb\"")
                                                 << QStringLiteral("Merge of \"other.vlb\"");
    QTest::newRow("field names") << TChange([](TBookRoot& root, const QString&) {
        // Only a field label changes, and even that must be recorded as a step.
        root.MetaInfo().FieldByID(fidISBN)->SetLabel(QStringLiteral("Book Number"));
    }) << QString() << QStringLiteral("Field Names");
}

void TestUndoHistory::undoPutsBackAndRedoReapplies()
{
    QFETCH(TChange, change);
    QFETCH(QString, given);
    QFETCH(QString, name);
    const QString folder = m_dir->path();
    TBookRoot& root = *m_root;
    TUndoHistory history;
    history.Reset(root);
    // A non-empty document is required first, so two failed saves cannot pass as equal states.
    const TState before = Saved(root, folder);
    QVERIFY(!before.Xml.isEmpty());

    change(root, folder);
    QVERIFY(history.Record(root, given));
    // UndoName is the given name when there is one, otherwise the derived name. Rows that give a
    // name expect that same name.
    QCOMPARE(history.UndoName(), given.isEmpty() ? name : given);
    const TState after = Saved(root, folder);
    // The change must show on disk, otherwise the undo checks below would prove nothing.
    QVERIFY(after != before);

    QVERIFY(history.Undo(root));
    QCOMPARE(history.RedoName(), name);
    const TState undone = Saved(root, folder);
    QVERIFY(SameState(undone, before));

    QVERIFY(history.Redo(root));
    const TState redone = Saved(root, folder);
    QVERIFY(SameState(redone, after));

    // And once more, from the state redo left.
    QVERIFY(history.Undo(root));
    QVERIFY(SameState(Saved(root, folder), before));
    // Recording right after an undo, with no change made, adds no step.
    QVERIFY(!history.Record(root));
}

void TestUndoHistory::tenMixedStepsUndoneToTheStartAndRedone_data()
{
    // The smallest bound splits even this collection into runs written on both cores.
    QTest::addColumn<int>("parallelMinimum");
    QTest::newRow("one pass") << 1000000;
    // A minimum of 2 items per run forces the save onto both cores, while 1000000 keeps it in one
    // pass.
    QTest::newRow("both cores") << 2;
}

void TestUndoHistory::tenMixedStepsUndoneToTheStartAndRedone()
{
    QFETCH(int, parallelMinimum);
    SetParallelSaveMinimum(parallelMinimum);
    const QString folder = m_dir->path();
    TBookRoot& root = *m_root;
    TUndoHistory history;
    history.Reset(root);
    // The steps depend on each other. Step 4 uses the Tor entry from step 3. Step 7 frees Tor
    // after moving its books to Chilton. Steps 8 and 9 lend and then remove the book renamed in
    // step 2.
    const std::vector<TChange> steps = {
        [](TBookRoot& r, const QString&) { NewBook(r, QStringLiteral("First new")); },
        [](TBookRoot& r, const QString&) {
            bookTitled(r, QStringLiteral("Book 2"))->MainSection().Title = QStringLiteral("Renamed");
        },
        [](TBookRoot& r, const QString&) { listOf(r, fidPublisher)->AddByName(QStringLiteral("Tor")); },
        [](TBookRoot& r, const QString&) {
            bookTitled(r, QStringLiteral("First new"))->Publisher = Lookup(r, fidPublisher, QStringLiteral("Tor"));
        },
        [](TBookRoot& r, const QString&) { r.Items().FreeItem(bookTitled(r, QStringLiteral("Book 4"))); },
        [](TBookRoot& r, const QString&) {
            for (TDataItem* book : r.Items())
                book->ConvertPrices(0.5);
        },
        [](TBookRoot& r, const QString&) {
            TLookupItem* tor = Lookup(r, fidPublisher, QStringLiteral("Tor"));
            TLookupItem* chilton = Lookup(r, fidPublisher, QStringLiteral("Chilton"));
            for (TDataItem* book : r.Items())
                book->ReplaceLookupItem(Field(r, fidPublisher), tor, chilton);
            listOf(r, fidPublisher)->FreeItem(tor);
        },
        [](TBookRoot& r, const QString&) {
            auto loan = std::make_unique<TLoanInfo>(&r.Loans(), &r.Loans());
            loan->SetLoanedItem(bookTitled(r, QStringLiteral("Renamed")));
            loan->SetBorrower(Lookup(r, fidLoanedTo, QStringLiteral("Ann Reader")));
            loan->SetLoanDate(46000);
            QVERIFY(r.Loans().AddLoan(std::move(loan)));
        },
        [](TBookRoot& r, const QString&) {
            TDataItem* loaned = bookTitled(r, QStringLiteral("Renamed"));
            r.Loans().RemoveLoansOf(loaned);
            loaned->SetCurrentLoan(nullptr);
            r.Items().FreeItem(loaned);
        },
        [](TBookRoot& r, const QString&) { NewBook(r, QStringLiteral("Last new")); },
    };
    // states[0] holds the state before any step and states[i] the state after step i.
    std::vector<TState> states = {Saved(root, folder)};
    for (const TChange& step : steps) {
        step(root, folder);
        QVERIFY(history.Record(root));
        states.push_back(Saved(root, folder));
    }
    QCOMPARE(history.StepCount(), 10);
    // Each undo goes back one state, so the first undo must bring back states[9].
    for (int i = 9; i >= 0; --i) {
        QVERIFY(history.Undo(root));
        const TState now = Saved(root, folder);
        QVERIFY2(SameState(now, states[size_t(i)]), qPrintable(QStringLiteral("after undo down to step %1").arg(i)));
    }
    QVERIFY(!history.CanUndo());
    // Redo i must bring back states[i], ending at the state after all ten steps.
    for (int i = 1; i <= 10; ++i) {
        QVERIFY(history.Redo(root));
        QVERIFY2(SameState(Saved(root, folder), states[size_t(i)]),
            qPrintable(QStringLiteral("after redo of step %1").arg(i)));
    }
    QVERIFY(!history.CanRedo());
}

// New books and stories get their IDs when the history takes its image, before the save; taken on
// both cores, where a run that meets an item without an ID is written again in its turn, they
// must be numbered as one pass numbers them.
void TestUndoHistory::recordsTakenOnBothCoresNumberNewItemsAsOnePass()
{
    // Each call loads the same saved file into a fresh root. It adds three books with two stories
    // each and one story to Book 1, then records, undoes and redoes. It returns the stored bytes,
    // or empty bytes if any step fails.
    auto saved = [this](int parallelMinimum) {
        SetParallelSaveMinimum(parallelMinimum);
        TBookRoot root;
        if (!root.LoadFromFile(m_dir->filePath(QStringLiteral("c.vlb")), false))
            return QByteArray();
        TUndoHistory history;
        history.Reset(root);
        for (int i = 0; i < 3; ++i) {
            TBook* book = NewBook(root, QStringLiteral("New %1").arg(i));
            for (int j = 0; j < 2; ++j)
                static_cast<TBookSection*>(book->Sections().AddNew())->Title = QStringLiteral("Story %1.%2").arg(i).arg(j);
        }
        auto* story = static_cast<TBookSection*>(bookTitled(root, QStringLiteral("Book 1"))->Sections().AddNew());
        story->Title = QStringLiteral("Added to an old book");
        if (!history.Record(root) || !history.Undo(root) || !history.Redo(root))
            return QByteArray();
        return root.SaveToBytes();
    };
    const QByteArray onePass = saved(1000000);
    QVERIFY(!onePass.isEmpty());
    // The two-core run must match the one-pass bytes exactly, which includes the IDs the new items
    // received.
    QCOMPARE(saved(2), onePass);
}

void TestUndoHistory::newChangeAfterUndoDropsTheRedoSteps()
{
    TBookRoot& root = *m_root;
    TUndoHistory history;
    history.Reset(root);
    NewBook(root, QStringLiteral("One"));
    QVERIFY(history.Record(root));
    NewBook(root, QStringLiteral("Two"));
    QVERIFY(history.Record(root, QStringLiteral("Add Two")));
    QVERIFY(history.Undo(root));
    QCOMPARE(history.RedoName(), QStringLiteral("Add Two"));
    bookTitled(root, QStringLiteral("One"))->MainSection().Title = QStringLiteral("Uno");
    // Recording a new change after an undo discards "Add Two", leaving the first book and the
    // rename: two steps.
    QVERIFY(history.Record(root));
    QVERIFY(!history.CanRedo());
    QCOMPARE(history.UndoName(), QStringLiteral("Edit Book \"Uno\""));
    QCOMPARE(history.StepCount(), 2);
}

void TestUndoHistory::readingTheFileAgainEndsTheHistory()
{
    TBookRoot& root = *m_root;
    TUndoHistory history;
    history.Reset(root);
    NewBook(root, QStringLiteral("One"));
    QVERIFY(history.Record(root));
    const QString file = m_dir->filePath(QStringLiteral("c.vlb"));
    QVERIFY(root.SaveToFile(file) && root.WaitForSave());
    // Reading the file again replaces the state the history was recorded against.
    QVERIFY(root.LoadFromFile(file, false));
    // Whatever was read is no state a step was made on.
    QVERIFY(!history.Undo(root));
    NewBook(root, QStringLiteral("Two"));
    // The first record after the reload returns false and leaves nothing to undo. The next record
    // succeeds and starts a new history of one step.
    QVERIFY(!history.Record(root));
    QVERIFY(!history.CanUndo());
    NewBook(root, QStringLiteral("Three"));
    QVERIFY(history.Record(root));
    QCOMPARE(history.StepCount(), 1);
}

void TestUndoHistory::aStepTooLargeToKeepEndsTheHistory()
{
    TBookRoot& root = *m_root;
    TUndoHistory history;
    history.Reset(root);
    NewBook(root, QStringLiteral("Small"));
    QVERIFY(history.Record(root));
    // The history accepts a change of 100 but refuses one of 200000.
    QVERIFY(history.CanKeepChangeOf(100));
    QVERIFY(!history.CanKeepChangeOf(200000));
    const QString notes(1024 * 1024, QLatin1Char('x'));
    // Thirty books, each with notes of 1048576 characters, make a step the history refuses to
    // keep.
    for (int i = 0; i < 30; ++i)
        NewBook(root, QStringLiteral("Large %1").arg(i))->MainSection().Notes = notes;
    // The refused record returns false and clears the undo steps, but keeps the given name for
    // LostStepName.
    QVERIFY(!history.Record(root, QStringLiteral("Import of 30 Books")));
    QVERIFY(!history.CanUndo());
    QCOMPARE(history.LostStepName(), QStringLiteral("Import of 30 Books"));
    NewBook(root, QStringLiteral("After"));
    // The next successful record clears LostStepName, and the memory in use stays below 40 MiB.
    QVERIFY(history.Record(root));
    QVERIFY(history.LostStepName().isEmpty());
    QVERIFY(history.MemoryUsed() < 40 * 1024 * 1024);
}

QTEST_GUILESS_MAIN(TestUndoHistory)
#include "tst_undohistory.moc"
