// Adding and editing books in the main window through the book dialog, driven by the dialog hook
// as a user would fill it: lookup values typed and picked, grids, prices, ISBN, covers, the OK and
// Cancel rules and the copy that takes the edited book's place.

#include "editing/bookdialog.h"
#include "editing/lookuplistmanager.h"
#include "editing/sectiondialog.h"
#include "shell/detailspanel.h"
#include "shell/mainform.h"
#include "support/windowbench.h"
#include "uikit/appfolders.h"
#include "uikit/dialogs.h"
#include "uikit/listview.h"
#include "uikit/prefs.h"

#include "model/book.h"
#include "model/loan.h"
#include "model/modelsettings.h"
#include "util/regini.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Collects the person names of the credits in list order, keeping only the given role when role is
// zero or more; the default of -1 keeps every role, and credits without a person are skipped.
QStringList Names(const TCreditList& credits, int role = -1)
{
    QStringList names;
    for (int i = 0; i < credits.Count(); ++i) {
        const TCreditItem* credit = credits.Credit(i);
        if ((role < 0 || credit->Role() == role) && credit->Person())
            names << credit->Person()->Name();
    }
    return names;
}

// Turns each credit's role number into text in list order, so a whole role sequence can be
// compared in one QCOMPARE.
QStringList Roles(const TCreditList& credits)
{
    QStringList roles;
    for (int i = 0; i < credits.Count(); ++i)
        roles << QString::number(credits.Credit(i)->Role());
    return roles;
}

// The open in-place editor of a grid.
QComboBox* CellEditor(QTableWidget* grid)
{
    // Only a visible combo counts as the open editor, and the first one found is returned; nullptr
    // means no cell is being edited.
    for (QComboBox* combo : grid->viewport()->findChildren<QComboBox*>()) {
        if (combo->isVisible())
            return combo;
    }
    return nullptr;
}

// Types into a grid cell through its in-place editor, as the keyboard would.
void TypeIntoCell(QTableWidget* grid, int row, int column, const QString& text)
{
    // The cell is made current before editItem so that moving the current cell away afterwards
    // ends this edit and commits the text.
    grid->setCurrentCell(row, column);
    grid->editItem(grid->item(row, column));
    // editItem opens the editor at once, so it can be looked up straight away.
    QComboBox* editor = CellEditor(grid);
    QVERIFY2(editor, "no cell editor");
    // Selecting all first makes the typed text replace whatever the cell already held instead of
    // being appended to it.
    editor->lineEdit()->selectAll();
    QTest::keyClicks(editor->lineEdit(), text);
    // Leaving the cell commits what was typed.
    grid->setCurrentCell(row == 0 && grid->rowCount() > 1 ? 1 : 0, 0);
}

} // namespace

// Each private slot is a QtTest function run by QTEST_MAIN. init and cleanup wrap every one of
// them, so each test starts on a fresh bench and may change preferences and data freely.
class TestBookDialog final : public QObject
{
    Q_OBJECT

private:
    // Holds the main window, its collection, the preferences, the dialog hook and a folder for
    // files; it is set up in init and torn down in cleanup.
    TWindowBench m_bench;

    TBookRoot& Root() const { return m_bench.Root(); }
    QAction* Action(const char* name) const { return m_bench.Action(name); }
    TVellumbrixListView* List() const { return m_bench.List(); }

    // The program on a collection of its own (not the demo, so Add asks nothing first).
    void Start() { m_bench.StartOnCopy(); }

    // Returns the first book whose main section carries the title, or nullptr. Items that are not
    // books are skipped by the dynamic_cast. Taking the root as a parameter lets the same search
    // run on a collection reloaded from disk.
    TBook* FindTitle(TRootItem& root, const QString& title) const
    {
        for (int i = 0; i < root.Items().Count(); ++i) {
            auto* book = dynamic_cast<TBook*>(root.Items().Items(i));
            if (book && book->MainSection().Title == title)
                return book;
        }
        return nullptr;
    }

    void Select(TDataItem* item) { m_bench.Select(item); }

    // Writes a single-colour picture of the given size into the bench folder and returns its full
    // path; QImage::save picks the file format from the name's suffix.
    QString Picture(const QString& name, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = m_bench.FilePath(name);
        image.save(path);
        return path;
    }

    QString ScreenshotFolder() const { return TWindowBench::ScreenshotFolder(); }

    // FindOrAdd returns the item of that name when the field's list already has it and adds it
    // otherwise, so calling this twice with one name yields the same item.
    TLookupItem* Lookup(int fieldID, const QString& name) const
    {
        return Root().LookupListForFieldID(fieldID)->FindOrAdd(name);
    }

    // The saved collection as raw bytes, empty if the file cannot be opened; comparing a before
    // and an after copy proves that nothing was written.
    QByteArray FileBytes() const
    {
        QFile file(Root().FileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Dune with two authors, a story by the second, two genres and an extra, selected.
    TBook* DuneWithAuthorsAndGenres()
    {
        // Assumes the collection holds a book titled Dune; the result is used without a null
        // check.
        TBook* dune = FindTitle(Root(), QStringLiteral("Dune"));
        TCreditList& credits = dune->MainSection().Credits();
        // The old credits are freed first so that the authors are exactly Alpha then Beta, in that
        // order.
        credits.FreeAll();
        credits.AddCredit(fidAuthor, Lookup(fidAuthor, QStringLiteral("Alpha, Ann")));
        credits.AddCredit(fidAuthor, Lookup(fidAuthor, QStringLiteral("Beta, Ben")));
        // Gamma is put in the author list without being credited, so it is available as a merge
        // target.
        Lookup(fidAuthor, QStringLiteral("Gamma, Gus"));
        // AddNew returns the base item type, hence the cast to a section.
        auto* story = static_cast<TBookSection*>(dune->Sections().AddNew());
        story->Title = QStringLiteral("A Story");
        // The story credits Beta as well, so a merge of Beta has to reach the story too.
        story->Credits().AddCredit(fidAuthor, Lookup(fidAuthor, QStringLiteral("Beta, Ben")));
        dune->Genres().Clear();
        dune->Genres().Add(Lookup(fidGenre, QStringLiteral("Vellum Epic")));
        dune->Genres().Add(Lookup(fidGenre, QStringLiteral("Vellum Desert")));
        dune->Extras().Clear();
        dune->Extras().Add(Lookup(fidExtras, QStringLiteral("Vellum Map")));
        // The direct changes are committed through the window so that the book dialog later opens
        // on them.
        m_bench.Window()->CommitChange(dune);
        return dune;
    }

    // Names of the checked items, in the order CheckedItems gives them.
    static QStringList Checked(const TCheckList* list)
    {
        QStringList names;
        for (const TLookupItem* item : list->CheckedItems())
            names << item->Name();
        return names;
    }

    // Rows whose text is empty are left out, so only the filled rows are compared.
    static QStringList GridNames(const TLookupGrid* grid)
    {
        QStringList names;
        for (int row = 0; row < grid->rowCount(); ++row) {
            if (!grid->TextOfRow(row).isEmpty())
                names << grid->TextOfRow(row);
        }
        return names;
    }

    // The selection is cleared first, and each matching row is made current with ClearAndSelect,
    // so only one row is selected afterwards; a name with no row leaves nothing selected.
    static void SelectInManager(TfmLookupListBase& manager, const QString& name)
    {
        const TItemListModel* model = manager.ItemList()->Model();
        QItemSelectionModel* selection = manager.ItemList()->ReportView()->selectionModel();
        selection->clear();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (static_cast<TLookupItem*>(model->ItemAt(row))->Name() == name)
                selection->setCurrentIndex(
                    model->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
    }

private slots:
    // Runs before every test function.
    void init()
    {
        m_bench.SetUp();
        // Prices are typed and shown with the decimal point of this locale.
        QLocale::setDefault(QLocale::c());
    }

    // Runs after every test function, even when the test failed.
    void cleanup() { m_bench.TearDown(); }

    void addedBookIsSavedSelectedShownAndReloadsWithEveryValue()
    {
        Start();
        // The item count, the publisher count and the next index are taken before Add so that each
        // can be checked to grow by exactly one.
        const int before = Root().Items().Count();
        const int publishers = Root().LookupListForFieldID(fidPublisher)->Count();
        const int nextIndex = Root().NextIndex();
        // The 300 x 450 picture is later shown by the cover slot as "300 x 450".
        const QString cover = Picture(QStringLiteral("hobbit.png"), 300, 450);
        // The handler is registered before the action is triggered, because the trigger returns
        // only after the dialog has closed; everything after the trigger inspects what OK stored.
        m_bench.Hook().AcceptDialog(QStringLiteral("fmBook"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmBook&>(dialog);
            // Before anything is typed the title holds "Add Book " with its trailing space; typing
            // into the title field updates the window title as it goes.
            QCOMPARE(d.windowTitle(), QStringLiteral("Add Book "));
            QTest::keyClicks(d.edTitle, QStringLiteral("The Hobbit, Vellum Test"));
            QCOMPARE(d.windowTitle(), QStringLiteral("Add Book The Hobbit, Vellum Test"));
            // A new book is offered the collection's next free index.
            QCOMPARE(d.edIndex->value(), nextIndex);
            // Leaving the cell commits the first author; AddRow then opens an editor on the new
            // row, which is why CellEditor finds one right away.
            TypeIntoCell(d.pgAuthor, 0, 0, QStringLiteral("Tolkien, J.R.R."));
            d.pgAuthor->AddRow();
            QVERIFY(CellEditor(d.pgAuthor));
            QTest::keyClicks(CellEditor(d.pgAuthor)->lineEdit(), QStringLiteral("Second Author"));
            d.pgAuthor->EndEditing();
            // The credits grid lives on its own tab, which is made current before a credit is
            // added to it.
            d.pcMain->setCurrentWidget(d.findChild<QWidget*>(QStringLiteral("tsCredits")));
            // AddCredit opens an editor for the person of a new illustrator row, which EndEditing
            // commits after typing.
            d.pgCredits->AddCredit(fidIllustrator);
            QVERIFY(CellEditor(d.pgCredits));
            QTest::keyClicks(CellEditor(d.pgCredits)->lineEdit(), QStringLiteral("Vellumson, Quentin"));
            d.pgCredits->EndEditing();
            // The spaces around the publisher are dropped: the reloaded name is "Allen & Unwin
            // Classics", and the publisher list grows by one new entry.
            d.cbPublisher->setEditText(QStringLiteral("  Allen & Unwin Classics "));
            // i and checked rise together on each pass, so the first two genres get checked, or
            // fewer when the list is shorter.
            for (int i = 0, checked = 0; i < d.clGenre->count() && checked < 2; ++i, ++checked)
                d.clGenre->item(i)->setCheckState(Qt::Checked);
            // The price is stored with four implied decimals and a comma is taken as the decimal
            // point: 12,5 becomes 12.5 × 10000 = 125000.
            d.edPurchasePrice->setText(QStringLiteral("12,5"));
            // Hyphens are dropped and the x is upper-cased, so "0-345-33968-x" is stored as
            // "034533968X".
            d.edISBN->setText(QStringLiteral("0-345-33968-x"));
            d.frFrontCover->SetStoredPath(cover);
            QCOMPARE(d.frFrontCover->SizeText(), QStringLiteral("300 x 450"));
            d.frPublicationDate->cbYear->setEditText(QStringLiteral("1937"));
            // The year is typed into the date's combo, and the reloaded date holds it as a lookup
            // item named "1937" with month 9.
            d.frPublicationDate->edMonth->setValue(9);
        });
        Action("acAddItem")->trigger();
        // The log holds only the dialog, which shows that no question was asked on OK.
        QCOMPARE(m_bench.Hook().Log(), QStringList {QStringLiteral("[dialog] fmBook")});
        QCOMPARE(Root().Items().Count(), before + 1);
        QCOMPARE(Root().NextIndex(), nextIndex + 1);
        QCOMPARE(Root().LookupListForFieldID(fidPublisher)->Count(), publishers + 1);

        // After Add, the new book is the current item in the window.
        auto* book = dynamic_cast<TBook*>(m_bench.Window()->GetCurrentItem());
        QVERIFY(book);
        QCOMPARE(book->MainSection().Title, QStringLiteral("The Hobbit, Vellum Test"));
        // QTRY_VERIFY keeps polling, because the details page is filled after the event loop has
        // run.
        QTRY_VERIFY(m_bench.Window()->DetailsPanel()->PageText().contains(QStringLiteral("The Hobbit, Vellum Test")));
        QVERIFY(book->HasThumbnail());

        // A separate root is loaded from the file, so every value below is checked as written to
        // disk, not as held in memory.
        TBookRoot saved;
        QVERIFY(saved.LoadFromFile(Root().FileName(), false));
        TBook* reloaded = FindTitle(saved, QStringLiteral("The Hobbit, Vellum Test"));
        QVERIFY(reloaded);
        QCOMPARE(reloaded->Index(), nextIndex);
        QCOMPARE(Names(reloaded->MainSection().Credits(), fidAuthor),
            (QStringList {QStringLiteral("Tolkien, J.R.R."), QStringLiteral("Second Author")}));
        QCOMPARE(Names(reloaded->MainSection().Credits(), fidIllustrator),
            QStringList {QStringLiteral("Vellumson, Quentin")});
        // Other roles first, then the authors.
        QCOMPARE(reloaded->MainSection().Credits().Credit(0)->Role(), int(fidIllustrator));
        QVERIFY(reloaded->Publisher);
        QCOMPARE(reloaded->Publisher->Name(), QStringLiteral("Allen & Unwin Classics"));
        QCOMPARE(reloaded->Genres().Count(), 2);
        // 12.5 is kept as 125000 in units of 1/10000.
        QCOMPARE(reloaded->PurchasePrice, qint64(125000));
        QCOMPARE(reloaded->ISBN, QStringLiteral("034533968X"));
        QCOMPARE(reloaded->FrontCoverFile, cover);
        QVERIFY(reloaded->PublicationDate().Year());
        QCOMPARE(reloaded->PublicationDate().Year()->Name(), QStringLiteral("1937"));
        QCOMPARE(reloaded->PublicationDate().Month(), 9);
        // An issue number that was never touched is stored as kNoIssueNr.
        QCOMPARE(reloaded->IssueNr, kNoIssueNr);
    }

    // The Cancel rules are checked both with the confirmation setting on and with it off.
    void cancelledAddLeavesNoBookButKeepsTypedLookupValues_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("asked first") << true;
        QTest::newRow("setting off") << false;
    }

    void cancelledAddLeavesNoBookButKeepsTypedLookupValues()
    {
        QFETCH(bool, confirm);
        Start();
        m_bench.Prefs().ConfirmItemCancel = confirm;
        const int before = Root().Items().Count();
        // OnDialog is used instead of AcceptDialog, because the handler closes the dialog itself
        // through its Cancel button.
        m_bench.Hook().OnDialog(QStringLiteral("fmBook"), [](QDialog& dialog) {
            auto& d = static_cast<TfmBook&>(dialog);
            d.edTitle->setText(QStringLiteral("Never Added"));
            d.cbPublisher->setEditText(QStringLiteral("Typed Press"));
            d.btCancel->click();
        });
        // The Yes answer is queued only when the question is expected; the text of that question
        // then appears in the log.
        if (confirm)
            m_bench.Hook().Answer(IReporter::Yes);
        Action("acAddItem")->trigger();
        QStringList log {QStringLiteral("[dialog] fmBook")};
        if (confirm)
            log << QStringLiteral("Are you sure you want to cancel changes made to this item?");
        QCOMPARE(m_bench.Hook().Log(), log);
        QCOMPARE(Root().Items().Count(), before);
        QVERIFY(!FindTitle(Root(), QStringLiteral("Never Added")));
        // The publisher typed into the combo stays in its list even though the book was never
        // added.
        QVERIFY(Root().LookupListForFieldID(fidPublisher)->FindByName(QStringLiteral("Typed Press")));
        // Kept in the file too, like every change.
        TBookRoot saved;
        QVERIFY(saved.LoadFromFile(Root().FileName(), false));
        QVERIFY(saved.LookupListForFieldID(fidPublisher)->FindByName(QStringLiteral("Typed Press")));
        QCOMPARE(saved.Items().Count(), before);
    }

    void editUnchangedSavesNothing()
    {
        Start();
        TBook* dune = FindTitle(Root(), QStringLiteral("Dune"));
        QVERIFY(dune);
        Select(dune);
        // The file is read before the dialog opens, so that the later byte comparison shows OK
        // wrote nothing.
        const QByteArray bytes = [this] {
            QFile file(Root().FileName());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        // With no handler the dialog is simply confirmed, with no field changed.
        m_bench.Hook().AcceptDialog(QStringLiteral("fmBook"));
        Action("acEditItem")->trigger();
        // The current item is still the same object; an edit that changes something replaces the
        // book with a copy, as the credits test shows.
        QCOMPARE(m_bench.Window()->GetCurrentItem(), dune);
        QFile file(Root().FileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
    }

    void cancelAfterAChangeAsksAndNoKeepsTheDialog_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QStringList>("questions");
        QTest::newRow("asked, No keeps it open")
            << true << QStringList {QStringLiteral("Are you sure you want to cancel changes made to this item?")};
        QTest::newRow("setting off: no question") << false << QStringList {};
    }

    void cancelAfterAChangeAsksAndNoKeepsTheDialog()
    {
        QFETCH(bool, confirm);
        QFETCH(QStringList, questions);
        Start();
        m_bench.Prefs().ConfirmItemCancel = confirm;
        TBook* dune = FindTitle(Root(), QStringLiteral("Dune"));
        Select(dune);
        bool stillOpen = false;
        m_bench.Hook().OnDialog(QStringLiteral("fmBook"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmBook&>(dialog);
            d.edTitle->setText(QStringLiteral("Dune Messiah?"));
            // No is queued before Cancel is clicked, so the question meets it and the dialog stays
            // open.
            m_bench.Hook().Answer(IReporter::No);
            d.btCancel->click();
            // Visibility right after the click tells whether Cancel closed the dialog or the
            // answer kept it open.
            stillOpen = d.isVisible();
            if (stillOpen) {
                // Unchanged again: Cancel closes without asking.
                d.edTitle->setText(QStringLiteral("Dune"));
                d.btCancel->click();
            }
        });
        Action("acEditItem")->trigger();
        // The dialog stays open only when the question was asked and answered No; with the setting
        // off, Cancel closes it at once.
        QCOMPARE(stillOpen, confirm);
        QStringList expected {QStringLiteral("[dialog] fmBook")};
        expected << questions;
        QCOMPARE(m_bench.Hook().Log(), expected);
        QCOMPARE(m_bench.Window()->GetCurrentItem(), dune);
        // Both ways the title edit is thrown away, and the book stays the current item.
        QCOMPARE(dune->MainSection().Title, QStringLiteral("Dune"));
    }

    // A, B (illustrator), C: the authors grid shows A and C, the credits grid B; OK after a
    // change stores B, A, C. The copy takes the book's place with its loan.
    void creditsComeBackOtherRolesFirstAndTheLoanFollowsTheCopy()
    {
        Start();
        TBook* book = FindTitle(Root(), QStringLiteral("Dune"));
        // The credits are rebuilt in the order A, B as illustrator, C, so the grids have to split
        // them by role.
        TCreditList& credits = book->MainSection().Credits();
        credits.FreeAll();
        TLookupList* persons = Root().LookupListForFieldID(fidAuthor);
        credits.AddCredit(fidAuthor, persons->FindOrAdd(QStringLiteral("Author A")));
        // The illustrator comes from its own field's list; Names reads only the person, so the
        // lists do not matter for the comparisons.
        credits.AddCredit(
            fidIllustrator, Root().LookupListForFieldID(fidIllustrator)->FindOrAdd(QStringLiteral("Illustrator B")));
        credits.AddCredit(fidAuthor, persons->FindOrAdd(QStringLiteral("Author C")));
        // The ID and the loan state are taken now, because this book object is freed when the
        // edited copy replaces it.
        const int id = book->GetID();
        // Whether Dune is on loan depends on the collection copy, so both cases are checked
        // against this value.
        const bool wasLoaned = book->CurrentLoan() != nullptr;
        Select(book);
        m_bench.Hook().AcceptDialog(QStringLiteral("fmBook"), [](QDialog& dialog) {
            auto& d = static_cast<TfmBook&>(dialog);
            QCOMPARE(d.pgAuthor->rowCount(), 2);
            QCOMPARE(d.pgAuthor->TextOfRow(0), QStringLiteral("Author A"));
            QCOMPARE(d.pgAuthor->TextOfRow(1), QStringLiteral("Author C"));
            QCOMPARE(d.pgCredits->rowCount(), 1);
            // The credits grid shows the role name in column 0 and the person in column 1.
            QCOMPARE(d.pgCredits->item(0, 0)->text(), QStringLiteral("Illustrator"));
            QCOMPARE(d.pgCredits->item(0, 1)->text(), QStringLiteral("Illustrator B"));
            // Changing the notes makes OK count as a change, which is what makes the copy replace
            // the book.
            d.mmNotes->setPlainText(QStringLiteral("Read twice."));
        });
        Action("acEditItem")->trigger();
        auto* edited = dynamic_cast<TBook*>(m_bench.Window()->GetCurrentItem());
        QVERIFY(edited);
        QVERIFY(edited != book); // the old book was freed; the copy took its ID
        QCOMPARE(edited->GetID(), id);
        QCOMPARE(Names(edited->MainSection().Credits()),
            (QStringList {QStringLiteral("Illustrator B"), QStringLiteral("Author A"), QStringLiteral("Author C")}));
        QCOMPARE(edited->CurrentLoan() != nullptr, wasLoaned);
        if (wasLoaned)
            QCOMPARE(edited->CurrentLoan()->LoanedItem(), edited);

        TBookRoot saved;
        QVERIFY(saved.LoadFromFile(Root().FileName(), false));
        auto* reloaded = dynamic_cast<TBook*>(saved.Items().FindByID(id));
        QVERIFY(reloaded);
        QCOMPARE(reloaded->MainSection().Notes, QStringLiteral("Read twice."));
        // Compared by role number: the illustrator comes first and the two authors follow in their
        // old order.
        QCOMPARE(Roles(reloaded->MainSection().Credits()),
            (QStringList {QString::number(fidIllustrator), QString::number(fidAuthor), QString::number(fidAuthor)}));
        QCOMPARE(reloaded->CurrentLoan() != nullptr, wasLoaned);
    }

    void typedValuesFollowTheirRules_data()
    {
        QTest::addColumn<QString>("isbn");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("storedIsbn");
        QTest::addColumn<qint64>("storedPrice");
        QTest::addColumn<QString>("shownPrice");
        // Row values are isbn, typed price, stored ISBN, stored price in 1/10000 units, and the
        // price text shown when the dialog opens again.
        QTest::newRow("hyphens and lower-case x") << "0-345-33968-x"
                                                  << "12.5"
                                                  << "034533968X" << qint64(125000) << "12.50";
        // The letter A inside the digits is dropped; "-0" is stored as 0 and shown as "0.00".
        QTest::newRow("letters in the middle go") << "97A8-0-2611-0238-5"
                                                  << "-0"
                                                  << "9780261102385" << qint64(0) << "0.00";
        // Spaces inside and around the ISBN are dropped; a blank price is stored as 0.
        QTest::newRow("comma decimals, blank price") << " 978 0 26110 238 5 "
                                                     << ""
                                                     << "9780261102385" << qint64(0) << "0.00";
        // A lone "x" is kept and upper-cased; 7,1234 is stored as 71234 and shown with all four
        // decimals.
        QTest::newRow("four decimals kept and shown") << "x"
                                                      << "7,1234"
                                                      << "X" << qint64(71234) << "7.1234";
        // An empty ISBN stays empty; 0.125 is stored as 1250 and shown as "0.125", neither padded
        // to four decimals nor cut to two.
        QTest::newRow("three decimals shown as three") << ""
                                                       << "0.125"
                                                       << "" << qint64(1250) << "0.125";
    }

    void typedValuesFollowTheirRules()
    {
        QFETCH(QString, isbn);
        QFETCH(QString, price);
        QFETCH(QString, storedIsbn);
        QFETCH(qint64, storedPrice);
        QFETCH(QString, shownPrice);
        Start();
        TBook* dune = FindTitle(Root(), QStringLiteral("Dune"));
        Select(dune);
        m_bench.Hook().AcceptDialog(QStringLiteral("fmBook"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmBook&>(dialog);
            d.edISBN->setText(isbn);
            // What the price field lets through is what is typed.
            d.edCoverPrice->clear();
            QTest::keyClicks(d.edCoverPrice, price);
            // A cleared issue number is stored as kNoIssueNr, not as 0.
            d.seIssueNr->clear();
            // A title of 10000 characters is stored whole, as the size check after OK shows.
            d.edTitle->setText(QString(10000, u'x'));
        });
        Action("acEditItem")->trigger();
        auto* edited = dynamic_cast<TBook*>(m_bench.Window()->GetCurrentItem());
        QCOMPARE(edited->ISBN, storedIsbn);
        QCOMPARE(edited->CoverPrice, storedPrice);
        QCOMPARE(edited->MainSection().Title.size(), 10000);
        QCOMPARE(edited->IssueNr, kNoIssueNr);
        // Shown again with two decimals or the ones it holds; a blank issue number stays blank.
        m_bench.Hook().OnDialog(QStringLiteral("fmBook"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmBook&>(dialog);
            QCOMPARE(d.edCoverPrice->text(), shownPrice);
            QVERIFY(d.seIssueNr->IsBlank());
            QCOMPARE(d.seIssueNr->text(), QString());
            // Stepping up from blank gives 0, not 1.
            d.seIssueNr->stepUp();
            QCOMPARE(d.seIssueNr->value(), 0);
            // Rejecting leaves the book as it was, and no Cancel question is involved.
            d.reject();
        });
        Action("acEditItem")->trigger();
    }

    void coverSlotsShowWhatTheFileIs()
    {
        Start();
        // A 40 x 80 picture whose size text is checked below.
        const QString picture = Picture(QStringLiteral("front.png"), 40, 80);
        // A file with a .png suffix whose content is not a picture.
        QFile text(m_bench.FilePath(QStringLiteral("notes.png")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a picture");
        text.close();
        // The image folder ends with a slash, and ApplyToModel makes the model resolve relative
        // cover paths against it.
        m_bench.Prefs().ImageBaseFolder = m_bench.Dir().path() + QLatin1Char('/');
        m_bench.Prefs().ApplyToModel();
        // The picture slot is tried on its own, outside any book dialog.
        TPictureSlot slot(QStringLiteral("Front"));
        slot.resize(300, 400);
        slot.SetStoredPath(QStringLiteral("front.png")); // relative: in the image folder
        QCOMPARE(slot.SizeText(), QStringLiteral("40 x 80"));
        // The thumbnail is 32 x 32 for this 40 x 80 picture.
        QCOMPARE(slot.Thumbnail().size(), QSize(32, 32));
        // A folder is not a picture file, so the slot reports "File not found" and holds no
        // picture.
        slot.SetStoredPath(m_bench.Dir().path()); // a folder
        QCOMPARE(slot.SizeText(), QStringLiteral("File not found"));
        QVERIFY(!slot.HasPicture());
        // An empty path leaves the size text empty.
        slot.SetStoredPath(QString());
        QCOMPARE(slot.SizeText(), QString());

        // A dropped file that is not a picture is refused with a message; a picture is copied
        // under a free name and never replaces another book's cover of the same name.
        const QString images = m_bench.FilePath(QStringLiteral("images"));
        m_bench.Prefs().ImageBaseFolder = images + QLatin1Char('/');
        m_bench.Prefs().ApplyToModel();
        slot.SetDroppedFile(text.fileName());
        // The text file is refused, and the message the hook logged ends with "is not a picture.".
        QVERIFY(!slot.CopyDropped());
        QVERIFY(m_bench.Hook().Log().last().endsWith(QStringLiteral("is not a picture.")));
        // The folder is created and front.png is put in it first, so the dropped front.png finds
        // its name already taken.
        QDir().mkpath(images);
        Picture(QStringLiteral("images/front.png"), 10, 10);
        slot.SetDroppedFile(picture);
        QVERIFY(slot.CopyDropped());
        // The copy gets the free name front_2.png.
        QCOMPARE(QFileInfo(slot.StoredPath()).fileName(), QStringLiteral("front_2.png"));
        // The picture already there keeps its 10 x 10 size, so it was not overwritten.
        QCOMPARE(QImage(QDir(images).filePath(QStringLiteral("front.png"))).size(), QSize(10, 10));
        QCOMPARE(slot.SizeText(), QStringLiteral("40 x 80"));
    }

    // Three stories with Next, then a Done on an untouched fourth that adds nothing; the second
    // edited and Next shows the third with Next disabled.
    void storiesAreEnteredOneAfterAnother()
    {
        Start();
        TBook* dune = FindTitle(Root(), QStringLiteral("Dune"));
        Select(dune);
        const int id = dune->GetID();
        // Each call queues a handler for the next story dialog; the four are queued in the order
        // in which the dialogs will open.
        auto story = [this](const QString& title, const char* button) {
            m_bench.Hook().OnDialog(QStringLiteral("fmBookSection"), [title, button](QDialog& dialog) {
                auto& d = static_cast<TfmBookSection&>(dialog);
                // In add mode Next is enabled and Previous is disabled.
                QCOMPARE(d.windowTitle(), QStringLiteral("Add Story/Article/Chapter"));
                QVERIFY(d.btNext->isEnabled());
                QVERIFY(!d.btPrevious->isEnabled());
                if (!title.isEmpty())
                    d.edTitle->setText(title);
                d.findChild<QPushButton*>(QString::fromLatin1(button))->click();
            });
        };
        story(QStringLiteral("One"), "btNext");
        story(QStringLiteral("Two"), "btNext");
        story(QStringLiteral("Three"), "btNext");
        // An empty title closed with OK adds nothing, so only three stories result.
        story(QString(), "btOk");
        QStringList shown;
        m_bench.Hook().AcceptDialog(QStringLiteral("fmBook"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmBook&>(dialog);
            d.pcMain->setCurrentWidget(d.tsSection);
            // Adding a story starts the chain: each Next opens the following dialog, and the
            // untouched fourth ends with OK.
            d.findChild<QAction*>(QStringLiteral("acAddSection"))->trigger();
            QCOMPARE(d.lvSections->topLevelItemCount(), 3);
            // The second story is selected so that the edit opens on it.
            d.lvSections->setCurrentItem(d.lvSections->topLevelItem(1));
            // These handlers are queued inside the book dialog's handler because they are meant
            // for the dialogs opened by acEditSection below.
            m_bench.Hook().OnDialog(QStringLiteral("fmBookSection"), [&shown](QDialog& dialog) {
                auto& s = static_cast<TfmBookSection&>(dialog);
                shown << s.edTitle->text();
                // The edit title names the story, and Previous is enabled because a story comes
                // before it.
                QCOMPARE(s.windowTitle(), QStringLiteral("Edit Story/Article/Chapter: Two"));
                QVERIFY(s.btPrevious->isEnabled());
                s.edTitle->setText(QStringLiteral("Two, revised"));
                s.btNext->click();
            });
            m_bench.Hook().OnDialog(QStringLiteral("fmBookSection"), [&shown](QDialog& dialog) {
                auto& s = static_cast<TfmBookSection&>(dialog);
                shown << s.edTitle->text();
                // The third story is the last, so Next is disabled there.
                QVERIFY(!s.btNext->isEnabled());
                s.btOk->click();
            });
            d.findChild<QAction*>(QStringLiteral("acEditSection"))->trigger();
            QCOMPARE(d.lvSections->topLevelItem(1)->text(0), QStringLiteral("Two, revised"));
        });
        Action("acEditItem")->trigger();
        // The titles were read as each dialog opened, so the second shows its old title.
        QCOMPARE(shown, (QStringList {QStringLiteral("Two"), QStringLiteral("Three")}));
        // No queued handler is left over, so every expected dialog really opened.
        QCOMPARE(m_bench.Hook().PendingDialogs(), 0);

        TBookRoot saved;
        QVERIFY(saved.LoadFromFile(Root().FileName(), false));
        auto* reloaded = dynamic_cast<TBook*>(saved.Items().FindByID(id));
        QVERIFY(reloaded);
        QStringList titles;
        for (int i = 0; i < reloaded->Sections().Count(); ++i)
            titles << reloaded->Sections().Section(i)->Title;
        QCOMPARE(
            titles, (QStringList {QStringLiteral("One"), QStringLiteral("Two, revised"), QStringLiteral("Three")}));
    }

    // The online query refills the lookup lists; the values the dialog showed come back whether
    // or not it found anything.
    void onlineQueryWithoutAResultKeepsWhatTheDialogShowed()
    {
        Start();
        TBook* dune = DuneWithAuthorsAndGenres();
        Select(dune);
        int queries = 0;
        int genresQueried = 0;
        // The query is a static hook of the dialog; returning an empty pointer means nothing was
        // found.
        TfmBook::SetOnlineQuery([&](QWidget*, TBook& current) {
            ++queries;
            // Records how many genres the book passed to the query has, to show that it carries
            // what the dialog showed.
            genresQueried = current.Genres().Count();
            return std::unique_ptr<TBook>();
        });
        m_bench.Hook().AcceptDialog(QStringLiteral("fmBook"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmBook&>(dialog);
            d.btOnlineQuery->click();
            // After a fruitless query, the checked genres and extras are the same as before it.
            QCOMPARE(Checked(d.clGenre), (QStringList {QStringLiteral("Vellum Epic"), QStringLiteral("Vellum Desert")}));
            QCOMPARE(Checked(d.clExtras), QStringList {QStringLiteral("Vellum Map")});
            d.mmNotes->setPlainText(QStringLiteral("looked up in vain"));
        });
        Action("acEditItem")->trigger();
        // The hook is static, so it is reset here, or later tests would run this fake query.
        TfmBook::SetOnlineQuery({});
        QCOMPARE(queries, 1);
        // What the user saw went to the query.
        QCOMPARE(genresQueried, 2);
        TBookRoot saved;
        QVERIFY(saved.LoadFromFile(Root().FileName(), false));
        TBook* reloaded = FindTitle(saved, QStringLiteral("Dune"));
        QCOMPARE(reloaded->Genres().Count(), 2);
        QCOMPARE(reloaded->Extras().Count(), 1);
        QCOMPARE(reloaded->MainSection().Notes, QStringLiteral("looked up in vain"));
    }

    // Items merged or removed in "Manage List..." while the book is open: the dialog's grids,
    // check lists and stories follow, and what it stores never names an item that is gone.
    void managerChangesAreFollowedByTheOpenBook_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("authors");
        QTest::addColumn<QStringList>("storyAuthors");
        QTest::addColumn<QStringList>("genres");
        // Row values are the change made in the manager, the expected authors of the main grid,
        // the story's authors and the checked genres. Merging Beta into Gamma replaces Beta both
        // in the grid and in the story.
        QTest::newRow("author merged into another") << "merge Beta, Ben into Gamma, Gus"
                                                    << QStringList {"Alpha, Ann", "Gamma, Gus"}
                                                    << QStringList {"Gamma, Gus"}
                                                    << QStringList {"Vellum Epic", "Vellum Desert"};
        // Merging Beta into Alpha leaves Alpha once, not twice, in both places.
        QTest::newRow("author merged into the other author")
            << "merge Beta, Ben into Alpha, Ann" << QStringList {"Alpha, Ann"} << QStringList {"Alpha, Ann"}
            << QStringList {"Vellum Epic", "Vellum Desert"};
        // Two checked genres merged into one leave just the target checked.
        QTest::newRow("checked genre merged") << "merge Vellum Desert into Vellum Epic"
                                              << QStringList {"Alpha, Ann", "Beta, Ben"}
                                              << QStringList {"Beta, Ben"} << QStringList {"Vellum Epic"};
        // Vellum Fresh is checked only in the open dialog, never stored with the book, so removing
        // it leaves the stored genres as they were.
        QTest::newRow("genre checked only here removed")
            << "remove Vellum Fresh" << QStringList {"Alpha, Ann", "Beta, Ben"} << QStringList {"Beta, Ben"}
            << QStringList {"Vellum Epic", "Vellum Desert"};
    }

    void managerChangesAreFollowedByTheOpenBook()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, authors);
        QFETCH(QStringList, storyAuthors);
        QFETCH(QStringList, genres);
        Start();
        TBook* dune = DuneWithAuthorsAndGenres();
        Lookup(fidGenre, QStringLiteral("Vellum Fresh"));
        Select(dune);
        // Parses the change: for "merge Beta, Ben into Gamma, Gus", mid(6) drops "merge " and
        // gives from = "Beta, Ben" and into = "Gamma, Gus"; for removal, mid(7) drops "remove ".
        const QStringList words = change.split(QLatin1Char(' '));
        const bool merge = words.first() == QLatin1String("merge");
        const QString from = merge ? change.section(QLatin1String(" into "), 0, 0).mid(6) : change.mid(7);
        const QString into = merge ? change.section(QLatin1String(" into "), 1) : QString();
        // A name found in the author list picks that list; anything else is taken as a genre.
        const int listField = Root().LookupListForFieldID(fidAuthor)->FindByName(from) ? fidAuthor : fidGenre;
        TLookupListInfo* info = Root().MetaInfo().LookupLists().FindByFieldID(listField);
        // Yes is queued up front for the removal question.
        m_bench.Hook().Answer(IReporter::Yes); // the removal question
        m_bench.Hook().AcceptDialog(QStringLiteral("fmBook"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmBook&>(dialog);
            // The !merge condition runs this loop only for the removal row, checking Vellum Fresh
            // in the dialog alone.
            for (int i = 0; i < d.clGenre->count() && !merge; ++i) {
                if (d.clGenre->item(i)->text() == QLatin1String("Vellum Fresh"))
                    d.clGenre->item(i)->setCheckState(Qt::Checked);
            }
            // The manager's handler is queued before the button that opens it is clicked.
            m_bench.Hook().OnDialog(QStringLiteral("fmLookupList"), [&](QDialog& managerDialog) {
                auto& manager = static_cast<TfmLookupListBase&>(managerDialog);
                // The list is chosen first, so that the selections below search the right items.
                manager.ChooseList(info);
                SelectInManager(manager, from);
                if (merge) {
                    // The source goes onto the merge list, then the target is selected and the
                    // merge is carried out onto it.
                    manager.AddToMergeList();
                    SelectInManager(manager, into);
                    manager.MergeTo();
                } else {
                    manager.RemoveSelected();
                }
                manager.accept();
            });
            // The manager is opened from the genre button even when the author list is changed,
            // since the list is chosen through info.
            d.findChild<QPushButton*>(QStringLiteral("btGenre"))->click();
            QCOMPARE(GridNames(d.pgAuthor), authors);
            QCOMPARE(Checked(d.clGenre), genres);
            // Column 2 of the story row lists its authors joined with "; ".
            QCOMPARE(d.lvSections->topLevelItem(0)->text(2), storyAuthors.join(QStringLiteral("; ")));
            d.mmNotes->setPlainText(QStringLiteral("after the manager"));
        });
        Action("acEditItem")->trigger();
        // After OK the merged or removed item is gone from its list.
        QVERIFY(!Root().LookupListForFieldID(listField)->FindByName(from));

        auto* shown = dynamic_cast<TBook*>(m_bench.Window()->GetCurrentItem());
        QVERIFY(shown);
        QCOMPARE(Names(shown->MainSection().Credits(), fidAuthor), authors);
        QTRY_VERIFY(m_bench.Window()->DetailsPanel()->PageText().contains(QStringLiteral("after the manager")));
        // The details page no longer names the removed or merged item.
        QVERIFY(!m_bench.Window()->DetailsPanel()->PageText().contains(from));
        TBookRoot saved;
        QVERIFY(saved.LoadFromFile(Root().FileName(), false));
        TBook* reloaded = FindTitle(saved, QStringLiteral("Dune"));
        QCOMPARE(Names(reloaded->MainSection().Credits(), fidAuthor), authors);
        QCOMPARE(Names(reloaded->Sections().Section(0)->Credits(), fidAuthor), storyAuthors);
        QStringList savedGenres;
        for (int i = 0; i < reloaded->Genres().Count(); ++i)
            savedGenres << reloaded->Genres().Item(i)->Name();
        QCOMPARE(savedGenres, genres);
        QCOMPARE(reloaded->MainSection().Notes, QStringLiteral("after the manager"));
    }

    // "..." renames the item of a combo: every combo of that list showing it follows the item.
    void renamingThroughDotsFollowsEveryComboOfTheList()
    {
        Start();
        TBook* dune = FindTitle(Root(), QStringLiteral("Dune"));
        TLookupItem* usa = Lookup(fidCountry, QStringLiteral("Vellumland"));
        // Both country fields share the same lookup item, so one rename has to reach both combos.
        dune->Country = usa;
        dune->MainSection().OrigCountry = usa;
        m_bench.Window()->CommitChange(dune);
        Select(dune);
        TLookupList* countries = Root().LookupListForFieldID(fidCountry);
        const int before = countries->Count();
        m_bench.Hook().AcceptDialog(QStringLiteral("fmBook"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmBook&>(dialog);
            // The item editor opened by the button is queued inside the book dialog's handler; it
            // renames the line edit that holds Vellumland.
            m_bench.Hook().AcceptDialog(QStringLiteral("fmSortLookupItem"), [](QDialog& item) {
                for (QLineEdit* edit : item.findChildren<QLineEdit*>()) {
                    if (edit->text() == QLatin1String("Vellumland"))
                        edit->setText(QStringLiteral("United Vellum"));
                }
            });
            d.findChild<QToolButton*>(QStringLiteral("btCountry"))->click();
            // Both combos now show the new name.
            QCOMPARE(d.cbCountry->currentText(), QStringLiteral("United Vellum"));
            QCOMPARE(d.cbOrigCountry->currentText(), QStringLiteral("United Vellum"));
        });
        Action("acEditItem")->trigger();
        // The rename keeps the count, so no new country was added.
        QCOMPARE(countries->Count(), before);
        auto* edited = dynamic_cast<TBook*>(m_bench.Window()->GetCurrentItem());
        // The book keeps the same item, now under its new name.
        QCOMPARE(edited->Country, usa);
        QCOMPARE(edited->MainSection().OrigCountry, usa);
        QCOMPARE(usa->Name(), QStringLiteral("United Vellum"));
        // Saved although the book itself stayed as it was.
        TBookRoot saved;
        QVERIFY(saved.LoadFromFile(Root().FileName(), false));
        QVERIFY(saved.LookupListForFieldID(fidCountry)->FindByName(QStringLiteral("United Vellum")));
        QVERIFY(!saved.LookupListForFieldID(fidCountry)->FindByName(QStringLiteral("Vellumland")));
    }

    // A price converted to four decimals, opened and closed with OK untouched, is no change.
    void untouchedEditOfAConvertedPriceStoresNothing_data()
    {
        QTest::addColumn<qint64>("price");
        // 123457 is 12.3457 in 1/10000 units.
        QTest::newRow("four decimals") << qint64(123457);
        // 4560 is 0.456.
        QTest::newRow("three decimals") << qint64(4560);
        // -5 is -0.0005.
        QTest::newRow("negative, four decimals") << qint64(-5);
    }

    void untouchedEditOfAConvertedPriceStoresNothing()
    {
        QFETCH(qint64, price);
        Start();
        TBook* dune = FindTitle(Root(), QStringLiteral("Dune"));
        dune->PurchasePrice = price;
        m_bench.Window()->CommitChange(dune);
        Select(dune);
        const QByteArray bytes = FileBytes();
        // The confirmation setting is on, so a change would make Cancel ask a question.
        m_bench.Prefs().ConfirmItemCancel = true;
        // The first opening is cancelled and the second, queued after it, is confirmed.
        m_bench.Hook().OnDialog(QStringLiteral("fmBook"), [](QDialog& dialog) {
            static_cast<TfmBook&>(dialog).btCancel->click();
        });
        m_bench.Hook().AcceptDialog(QStringLiteral("fmBook"));
        Action("acEditItem")->trigger();
        Action("acEditItem")->trigger();
        // Cancel asked nothing, OK saved nothing.
        QCOMPARE(m_bench.Hook().Log(), (QStringList {QStringLiteral("[dialog] fmBook"), QStringLiteral("[dialog] fmBook")}));
        QCOMPARE(m_bench.Window()->GetCurrentItem(), dune);
        // The bytes are identical, so OK on the untouched price wrote nothing.
        QCOMPARE(FileBytes(), bytes);
    }

    // Stored as typed; a wrong check digit is pointed out beside the field and in the details.
    void aWrongISBNCheckDigitIsShown_data()
    {
        QTest::addColumn<QString>("isbn");
        QTest::addColumn<QString>("mark");
        // With weights 1 and 3 the first twelve digits sum to 99, and (10 − 99 mod 10) mod 10 = 1,
        // so a final 4 is wrong.
        QTest::newRow("13 digits, wrong") << "978-0-552-12475-4" << "Check digit should be 1";
        QTest::newRow("13 digits, right") << "978-0-552-12475-1" << "";
        // With weights 10 down to 2 the nine digits sum to 197, and 11 − 197 mod 11 = 11 − 10 = 1,
        // so X is wrong here.
        QTest::newRow("10 digits, wrong X") << "0-345-33968-X" << "Check digit should be 1";
        // Here the sum is 199, and 11 − 199 mod 11 = 10, which is written X.
        QTest::newRow("10 digits, X right") << "0-8044-2957-X" << "";
        // A length that is neither 10 nor 13 gets no mark.
        QTest::newRow("not an ISBN length") << "12345" << "";
    }

    void aWrongISBNCheckDigitIsShown()
    {
        QFETCH(QString, isbn);
        QFETCH(QString, mark);
        Start();
        TBook* dune = FindTitle(Root(), QStringLiteral("Dune"));
        Select(dune);
        m_bench.Hook().AcceptDialog(QStringLiteral("fmBook"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmBook&>(dialog);
            d.edISBN->setText(isbn);
            auto* label = d.findChild<QLabel*>(QStringLiteral("lbISBNCheck"));
            // Checked relative to the dialog: the label is visible only when there is a mark.
            QCOMPARE(label->isVisibleTo(&d), !mark.isEmpty());
            QCOMPARE(label->text(), mark);
        });
        Action("acEditItem")->trigger();
        auto* edited = dynamic_cast<TBook*>(m_bench.Window()->GetCurrentItem());
        // The ISBN is stored cleaned but with the digit as typed, even when the check digit is
        // wrong.
        QCOMPARE(edited->ISBN, CleanISBN(isbn));
        auto* notice = m_bench.Window()->DetailsPanel()->findChild<QLabel*>(QStringLiteral("lbDetailsNotice"));
        QVERIFY(notice);
        QCOMPARE(notice->isVisibleTo(m_bench.Window()), !mark.isEmpty());
        if (!mark.isEmpty())
            QVERIFY(notice->text().contains(QStringLiteral("should be %1").arg(mark.back())));
    }

    void everyPageOfTheBookDialogIsShot()
    {
        Start();
        TBook* dune = FindTitle(Root(), QStringLiteral("Dune"));
        Select(dune);
        QStringList pages;
        m_bench.Hook().OnDialog(QStringLiteral("fmBook"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmBook&>(dialog);
            // A fixed size keeps the shots of all pages the same size.
            d.resize(900, 620);
            for (int i = 0; i < d.pcMain->count(); ++i) {
                d.pcMain->setCurrentIndex(i);
                // Events are processed so the new tab is laid out and painted before it is
                // grabbed.
                QApplication::processEvents();
                const QString name = d.pcMain->widget(i)->objectName();
                pages << name;
                QVERIFY(
                    d.grab().save(QDir(ScreenshotFolder()).filePath(QStringLiteral("bookdialog-%1.png").arg(name))));
            }
            d.reject();
        });
        Action("acEditItem")->trigger();
        // Every tab was visited, in this order.
        QCOMPARE(pages,
            (QStringList {"tsMain", "tsOther", "tsPersonal", "tsCredits", "tsSection", "tsOriginal", "tsPlot",
                "tsNotes", "tsPictures"}));

        // The dialog of a story, from the Contents tab.
        m_bench.Hook().OnDialog(QStringLiteral("fmBookSection"), [this](QDialog& dialog) {
            auto& s = static_cast<TfmBookSection&>(dialog);
            s.edTitle->setText(QStringLiteral("The Road Not Taken"));
            QApplication::processEvents();
            QVERIFY(s.grab().save(QDir(ScreenshotFolder()).filePath(QStringLiteral("sectiondialog.png"))));
            s.reject();
        });
        m_bench.Hook().OnDialog(QStringLiteral("fmBook"), [](QDialog& dialog) {
            auto& d = static_cast<TfmBook&>(dialog);
            // Opens the story dialog from the Contents tab; its handler, queued above, grabs it
            // and rejects it before the book dialog is rejected.
            d.findChild<QAction*>(QStringLiteral("acAddSection"))->trigger();
            d.reject();
        });
        Action("acEditItem")->trigger();
    }
};

// Creates the application and runs every private slot of the class.
QTEST_MAIN(TestBookDialog)
#include "tst_bookdialog.moc"
