// Loans: the record rules (due date, overdue, ordering, replacing a record, reloading), and
// lending, returning and managing loans in the main window through the dialog hook.

#include "loans/loandialogs.h"
#include "shell/detailspanel.h"
#include "shell/mainform.h"
#include "support/windowbench.h"
#include "uikit/appfolders.h"
#include "uikit/dialogs.h"
#include "uikit/prefs.h"

#include "model/book.h"
#include "model/loan.h"
#include "model/textutil.h"
#include "tests/model/collectiontesthelpers.h"
#include "util/regini.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QApplication>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

using namespace testsupport;

namespace {

// A loan of book lent on day with period days, owned by the root's loan list.
TLoanInfo* Lend(TBookRoot& root, TBook* book, TDateTime day, int period, const QString& borrower = {})
{
    // The loan is created with the root as owner and the root's loan list as container. It gets a
    // date and a period, and a borrower only when a name is given.
    auto loan = std::make_unique<TLoanInfo>(&root, &root.Loans());
    loan->SetLoanedItem(book);
    loan->SetLoanDate(day);
    loan->SetLoanPeriod(period);
    if (!borrower.isEmpty())
        loan->SetBorrower(listOf(root, fidLoanedTo)->FindOrAdd(borrower));
    // The raw pointer has to be taken before the move, because `loan` is empty afterwards.
    TLoanInfo* raw = loan.get();
    // AddLoan can refuse a loan, as it does for a book that is already out. Lend then returns
    // nullptr, which lets tests such as aBookIsNeverLentTwice check the refusal.
    return root.Loans().AddLoan(std::move(loan)) ? raw : nullptr;
}

// The title doubles as the book's name when a test looks it up again with bookTitled after a
// reload.
TBook* AddTitled(TBookRoot& root, const QString& title)
{
    TBook* book = root.AddBook();
    book->MainSection().Title = title;
    return book;
}

} // namespace

// The class covers two parts. The record tests use bare TBookRoot objects, while the window tests
// drive the main window through the bench and its dialog hook.
class TestLoans final : public QObject
{
    Q_OBJECT

private:
    // The bench is reset by init and cleanup around every test function and data row.
    TWindowBench m_bench;

    TBookRoot& Root() const { return m_bench.Root(); }
    QAction* Action(const char* name) const { return m_bench.Action(name); }

    // The program on a copy of the demo collection.
    void Start() { m_bench.StartOnCopy(); }

    void Select(TDataItem* item) { m_bench.Select(item); }

    // A book of the collection that is not out, selected.
    TBook* SelectBookNotOut()
    {
        // The search runs in collection order and selects the first book without a current loan.
        // It returns nullptr when every book is out.
        for (int i = 0; i < Root().Books().Count(); ++i) {
            TBook* book = Root().Book(i);
            if (!book->CurrentLoan()) {
                Select(book);
                return book;
            }
        }
        return nullptr;
    }

    // Lends the selected book through the loan dialog to borrower.
    void LendSelected(const QString& borrower)
    {
        // Only the borrower is typed; every other field keeps the dialog's defaults. The hook must
        // be set before the trigger, since the trigger opens fmLoan.
        m_bench.Hook().AcceptDialog(QStringLiteral("fmLoan"),
            [borrower](QDialog& dialog) { static_cast<TfmLoan&>(dialog).cbLoaner->setEditText(borrower); });
        Action("acLoanItem")->trigger();
    }

    QString ScreenshotFolder() const { return TWindowBench::ScreenshotFolder(); }

private slots:
    void init()
    {
        m_bench.SetUp();
        // The C locale is set as the default for every test, so locale-dependent formatting does
        // not vary with the machine running the tests.
        QLocale::setDefault(QLocale::c());
    }

    void cleanup() { m_bench.TearDown(); }

    // ----- The record

    void overdueFromTheDayAfterTheDueDate_data()
    {
        QTest::addColumn<int>("period");
        QTest::addColumn<int>("daysLater");
        QTest::addColumn<bool>("returned");
        QTest::addColumn<bool>("overdue");
        // As a worked example with period 21, the due day is 45000 + 21 = 45021. Checked at
        // 45021.5, the loan is not yet overdue; checked at 45022.5, it is.
        QTest::newRow("day 21 of 21") << 21 << 21 << false << false;
        QTest::newRow("day 22 of 21") << 21 << 22 << false << true;
        QTest::newRow("period 0 never") << 0 << 1000 << false << false;
        QTest::newRow("negative period never") << -3 << 1000 << false << false;
        QTest::newRow("returned never") << 21 << 40 << true << false;
    }

    void overdueFromTheDayAfterTheDueDate()
    {
        QFETCH(int, period);
        QFETCH(int, daysLater);
        QFETCH(bool, returned);
        QFETCH(bool, overdue);
        TBookRoot root;
        TBook* book = AddTitled(root, QStringLiteral("Lent"));
        // Lent in the afternoon: the due date is counted from the day, not the hour.
        const TDateTime lent = 45000.75;
        TLoanInfo* loan = Lend(root, book, lent, period);
        QVERIFY(loan);
        if (returned)
            loan->SetReturnDate(lent + 3);
        QCOMPARE(loan->DueDate(), period > 0 ? 45000.0 + period : 0.0);
        // Checking at noon of each day shows that the due day itself does not count. At 45021.5
        // the time is past the due value 45021.0, yet the loan is not overdue.
        QCOMPARE(loan->IsOverdueOn(45000 + daysLater + 0.5), overdue);
        // CountOverdue receives the whole-day value and must agree with IsOverdueOn for the same
        // day.
        QCOMPARE(root.Loans().CountOverdue(45000 + daysLater), overdue ? 1 : 0);
        // Without a positive period there is no due date, so the field shows empty text rather
        // than a zero date.
        if (period <= 0)
            QCOMPARE(loan->getValueAsText(root.MetaInfo().FieldByID(fidDueDate)), QString());
    }

    void aBookIsNeverLentTwice()
    {
        TBookRoot root;
        TBook* book = AddTitled(root, QStringLiteral("Out"));
        TLoanInfo* first = Lend(root, book, 45000, 21);
        QVERIFY(first);
        QCOMPARE(book->CurrentLoan(), first);
        // The second Lend of the same book returns nullptr, and the loan list still holds only the
        // first record.
        QVERIFY(!Lend(root, book, 45001, 21));
        QCOMPARE(root.Loans().Count(), 1);
        // Once returned it can go out again.
        first->SetReturnDate(45005);
        QVERIFY(!book->CurrentLoan());
        TLoanInfo* second = Lend(root, book, 45006, 21);
        QVERIFY(second);
        QCOMPARE(book->CurrentLoan(), second);
    }

    void sortingByAFieldOrdersTiesByID_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QStringList>("order");
        // Notes name the records; A and B were lent on the same day (B in the evening).
        QTest::newRow("loan date up") << int(fidLoanDate) << 1 << QStringList {"C", "A", "B"};
        QTest::newRow("loan date down") << int(fidLoanDate) << -1 << QStringList {"B", "A", "C"};
        // In the expected rows the borrowers run Adam, bob, zoe, so the records come out as B, C,
        // A.
        QTest::newRow("borrower ignores case") << int(fidLoanedTo) << 1 << QStringList {"B", "C", "A"};
        QTest::newRow("item title down") << int(fidLoanTitle) << -1 << QStringList {"C", "B", "A"};
        // This field's expected order, A, B, C, is the order of the IDs assigned below.
        QTest::newRow("other field by ID") << int(fidOverdue) << 1 << QStringList {"A", "B", "C"};
    }

    void sortingByAFieldOrdersTiesByID()
    {
        QFETCH(int, field);
        QFETCH(int, direction);
        QFETCH(QStringList, order);
        TBookRoot root;
        TLoanInfo* a = Lend(root, AddTitled(root, QStringLiteral("Alpha")), 45010.2, 21, QStringLiteral("zoe"));
        TLoanInfo* b = Lend(root, AddTitled(root, QStringLiteral("Beta")), 45010.9, 21, QStringLiteral("Adam"));
        TLoanInfo* c = Lend(root, AddTitled(root, QStringLiteral("Gamma")), 45001, 21, QStringLiteral("bob"));
        // The IDs are assigned in the order a, b, c, which gives the tie order A, B, C that the
        // rows rely on.
        a->SetID(root.NewID());
        b->SetID(root.NewID());
        c->SetID(root.NewID());
        a->SetNotes(QStringLiteral("A"));
        b->SetNotes(QStringLiteral("B"));
        c->SetNotes(QStringLiteral("C"));
        // The sort runs on a separate reference list filled from the root's loans, and the result
        // is read from that list.
        TLoanRefList list;
        list.CopyReferencesFrom(root.Loans());
        list.SortByLoanField(field, direction);
        QStringList got;
        for (int i = 0; i < list.Count(); ++i)
            got << list.Loan(i)->Notes();
        QCOMPARE(got, order);
    }

    void aReplacedRecordCarriesTheCurrentLoan_data()
    {
        QTest::addColumn<bool>("replaceCurrent");
        QTest::addColumn<bool>("copyReturned");
        QTest::addColumn<QString>("current"); // "copy", "none" or "other"
        // "copy" expects the replacement to become the book's current loan. "none" expects no
        // current loan, and "other" expects the untouched current loan `now`.
        QTest::newRow("current edited") << true << false << "copy";
        QTest::newRow("current returned") << true << true << "none";
        QTest::newRow("returned record edited") << false << true << "other";
    }

    void aReplacedRecordCarriesTheCurrentLoan()
    {
        QFETCH(bool, replaceCurrent);
        QFETCH(bool, copyReturned);
        QFETCH(QString, current);
        TBookRoot root;
        TBook* book = AddTitled(root, QStringLiteral("Lent"));
        // The book gets one returned record at index 0 and a current loan at index 1.
        TLoanInfo* earlier = Lend(root, book, 44000, 21);
        earlier->SetReturnDate(44010);
        TLoanInfo* now = Lend(root, book, 45000, 21);
        TLoanInfo* old = replaceCurrent ? now : earlier;
        // Duplicate hands back ownership of the copy. It is released and cast so that ReplaceLoan
        // can take it as a TLoanInfo.
        auto copy = old->Duplicate(old->Owner(), old->Container(), true);
        auto* loan = static_cast<TLoanInfo*>(copy.release());
        loan->SetNotes(QStringLiteral("edited"));
        // A copy of the earlier record already has a return date, so only a copy of the current
        // loan gets one here.
        if (copyReturned && loan->ReturnDate() == 0)
            loan->SetReturnDate(45003);
        // ReplaceLoan returns the new record. The count stays 2 and the copy takes the old
        // record's index, 1 for the current loan and 0 for the earlier one.
        TLoanInfo* replaced = root.Loans().ReplaceLoan(old, std::unique_ptr<TLoanInfo>(loan));
        QCOMPARE(replaced, loan);
        QCOMPARE(root.Loans().Count(), 2);
        QCOMPARE(root.Loans().Loan(replaceCurrent ? 1 : 0), loan);
        TLoanInfo* expected
            = current == QLatin1String("copy") ? loan : (current == QLatin1String("other") ? now : nullptr);
        QCOMPARE(book->CurrentLoan(), expected);
    }

    void loansSurviveSaveAndReloadAndOrphansAreDropped()
    {
        TBookRoot root;
        TBook* kept = AddTitled(root, QStringLiteral("Kept"));
        TBook* gone = AddTitled(root, QStringLiteral("Gone"));
        TLoanInfo* loan = Lend(root, kept, 45000, 14, QStringLiteral("Ann Reader"));
        loan->SetNotes(QStringLiteral("with the map"));
        // A record that names a book no longer in the file, as an old file may hold one.
        Lend(root, gone, 45001, 14, QStringLiteral("Bob"))->SetLoanedItem(nullptr);
        root.Books().FreeItem(gone);
        bool converted = false;
        TBookRoot reloaded;
        // The collection is saved to bytes and loaded into a new root. The `converted` flag is
        // filled in but not checked.
        reloaded.LoadFromBytes(root.SaveToBytes(), converted);
        QCOMPARE(reloaded.Loans().Count(), 1);
        TLoanInfo* back = reloaded.Loans().Loan(0);
        // The reloaded objects are new, so the book is found again by its title.
        TBook* book = bookTitled(reloaded, QStringLiteral("Kept"));
        QVERIFY(book);
        QCOMPARE(back->LoanedItem(), book);
        QCOMPARE(book->CurrentLoan(), back);
        QCOMPARE(back->Borrower()->Name(), QStringLiteral("Ann Reader"));
        // 45000 + 14 days gives the due date 45014.
        QCOMPARE(back->DueDate(), 45014.0);
        QCOMPARE(back->Notes(), QStringLiteral("with the map"));
    }

    // ----- The window

    void lendingAddsTheBorrowerAndKeepsTheLoanAfterReload()
    {
        Start();
        TBook* book = SelectBookNotOut();
        QVERIFY(book);
        QVERIFY(Action("acLoanItem")->isEnabled());
        QVERIFY(!Action("acReturnItem")->isEnabled());
        TLookupList* borrowers = Root().LookupListForFieldID(fidLoanedTo);
        const int before = borrowers->Count();
        const int loans = Root().Loans().Count();
        m_bench.Hook().AcceptDialog(QStringLiteral("fmLoan"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmLoan&>(dialog);
            QCOMPARE(d.windowTitle(), QStringLiteral("Loan Book"));
            QCOMPARE(d.edItem->text(), book->GetTitle());
            QVERIFY(d.edItem->isReadOnly());
            QVERIFY(d.dtLoanDate.Check->isChecked());
            QCOMPARE(d.dtLoanDate.Edit->date(), QDate::currentDate());
            QVERIFY(d.dtDueDate.Check->isChecked());
            QCOMPARE(d.dtDueDate.Edit->date(), QDate::currentDate().addDays(21));
            QVERIFY(!d.dtReturnDate.Check->isChecked());
            // The surrounding spaces are trimmed before the name is stored, and the new name adds
            // exactly one borrower entry.
            d.cbLoaner->setEditText(QStringLiteral("  Quentin Newreader "));
            d.edNotes->setPlainText(QStringLiteral("second shelf"));
        });
        Action("acLoanItem")->trigger();
        // The log holds only the dialog's own line, so accepting the loan raised no question or
        // message.
        QCOMPARE(m_bench.Hook().Log(), QStringList {QStringLiteral("[dialog] fmLoan")});
        QCOMPARE(Root().Loans().Count(), loans + 1);
        QCOMPARE(borrowers->Count(), before + 1);
        TLoanInfo* loan = book->CurrentLoan();
        QVERIFY(loan);
        QCOMPARE(loan->Borrower()->Name(), QStringLiteral("Quentin Newreader"));
        QCOMPARE(loan->LoanDate(), TodayDays());
        QCOMPARE(loan->DueDate(), TodayDays() + 21);
        QVERIFY(!Action("acLoanItem")->isEnabled());
        QVERIFY(Action("acReturnItem")->isEnabled());
        // The book's loan fields read through its current loan: columns, filters, the details panel.
        const TMetaInfo& meta = Root().MetaInfo();
        QCOMPARE(book->getValueAsText(meta.FieldByID(fidLoanedTo)), QStringLiteral("Quentin Newreader"));
        QCOMPARE(book->getValueAsText(meta.FieldByID(fidDueDate)), FormatShortDate(TodayDays() + 21));
        QCOMPARE(book->getValueAsText(meta.FieldByID(fidOverdue)), QStringLiteral("False"));
        QCOMPARE(book->getValueAsText(meta.FieldByID(fidLoanNotes)), QStringLiteral("second shelf"));
        // QTRY_VERIFY retries while events are processed, since the details panel may refresh
        // after the action returns.
        QTRY_VERIFY(m_bench.Window()->DetailsPanel()->PageText().contains(QStringLiteral("Quentin Newreader")));

        TBookRoot saved;
        // Reading the file from disk shows that the new loan was saved without an explicit save.
        QVERIFY(saved.LoadFromFile(Root().FileName(), false));
        TBook* reloaded = bookTitled(saved, book->MainSection().Title);
        QVERIFY(reloaded && reloaded->CurrentLoan());
        QCOMPARE(reloaded->CurrentLoan()->Borrower()->Name(), QStringLiteral("Quentin Newreader"));
        QCOMPARE(reloaded->CurrentLoan()->Notes(), QStringLiteral("second shelf"));
    }

    void theLoanDialogStoresMissingDatesAndRefusesADueDateBeforeTheLoan_data()
    {
        QTest::addColumn<bool>("loanDate");
        QTest::addColumn<bool>("dueDate");
        QTest::addColumn<int>("dueOffset");
        QTest::addColumn<bool>("refused");
        QTest::newRow("no dates") << false << false << 0 << false;
        QTest::newRow("no due date") << true << false << 0 << false;
        QTest::newRow("due in 5 days") << true << true << 5 << false;
        // A due date two days before the loan date must be refused. The other rows store whichever
        // dates are checked.
        QTest::newRow("due before the loan") << true << true << -2 << true;
    }

    void theLoanDialogStoresMissingDatesAndRefusesADueDateBeforeTheLoan()
    {
        QFETCH(bool, loanDate);
        QFETCH(bool, dueDate);
        QFETCH(int, dueOffset);
        QFETCH(bool, refused);
        Start();
        TBook* book = SelectBookNotOut();
        QVERIFY(book);
        const int loans = Root().Loans().Count();
        m_bench.Hook().OnDialog(QStringLiteral("fmLoan"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmLoan&>(dialog);
            d.cbLoaner->setEditText(QStringLiteral("   "));
            d.dtLoanDate.Check->setChecked(loanDate);
            d.dtDueDate.Check->setChecked(dueDate);
            d.dtDueDate.Edit->setDate(QDate::currentDate().addDays(dueOffset));
            // After a refusal the dialog stays visible. In that case it is cancelled so that the
            // trigger returns.
            d.btOk->click();
            // Still open after a refusal: the user corrects the date or cancels.
            QCOMPARE(d.isVisible(), refused);
            if (refused)
                d.btCancel->click();
        });
        // Yes is queued before the trigger, so any question the dialog asks on OK gets an answer.
        m_bench.Hook().Answer(IReporter::Yes);
        Action("acLoanItem")->trigger();
        if (refused) {
            QVERIFY(m_bench.Hook().Log().contains(QStringLiteral("The due date lies before the loan date.")));
            QCOMPARE(Root().Loans().Count(), loans);
            QVERIFY(!book->CurrentLoan());
            return;
        }
        TLoanInfo* loan = book->CurrentLoan();
        QVERIFY(loan);
        // Blanks name no one: the loan has no borrower rather than a blank one.
        QVERIFY(!loan->Borrower());
        // An unchecked date is stored as 0. The last check requires a loan without a due date to
        // stay not overdue even 1000 days later.
        QCOMPARE(loan->LoanDate(), loanDate ? TodayDays() : 0.0);
        QCOMPARE(loan->DueDate(), dueDate ? TodayDays() + dueOffset : 0.0);
        QVERIFY(!loan->IsOverdueOn(TodayDays() + 1000) || dueDate);
    }

    // The due date keeps its distance to the loan date while the user has not set it.
    void theDueDateFollowsAChangedLoanDate_data()
    {
        QTest::addColumn<int>("dueSetFirst");
        QTest::addColumn<int>("expectedDue");
        // The default due date is today + 21. Moving the loan date back 7 days moves the due date
        // with it, to today + 14.
        QTest::newRow("loan date moved back a week") << 0 << -7 + 21;
        // Once the due date has been set by hand to today + 30, the move of the loan date leaves
        // it there.
        QTest::newRow("due date set by hand stays") << 30 << 30;
    }

    void theDueDateFollowsAChangedLoanDate()
    {
        QFETCH(int, dueSetFirst);
        QFETCH(int, expectedDue);
        Start();
        TBook* book = SelectBookNotOut();
        QVERIFY(book);
        m_bench.Hook().AcceptDialog(QStringLiteral("fmLoan"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmLoan&>(dialog);
            if (dueSetFirst)
                d.dtDueDate.Edit->setDate(QDate::currentDate().addDays(dueSetFirst));
            d.dtLoanDate.Edit->setDate(QDate::currentDate().addDays(-7));
            QCOMPARE(d.dtDueDate.Edit->date(), QDate::currentDate().addDays(expectedDue));
        });
        Action("acLoanItem")->trigger();
        TLoanInfo* loan = book->CurrentLoan();
        QVERIFY(loan);
        QCOMPARE(loan->LoanDate(), TodayDays() - 7);
        QCOMPARE(loan->DueDate(), TodayDays() + expectedDue);
    }

    void aLoanAtTheEndOfTheCalendarIsKept()
    {
        Start();
        TBook* book = SelectBookNotOut();
        // The due date falls on the next day, 9999-12-31, the upper limit of a QDateEdit by
        // default. The loan must keep this date in memory, in its text and through a reload.
        const QDate lent(9999, 12, 30);
        m_bench.Hook().AcceptDialog(QStringLiteral("fmLoan"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmLoan&>(dialog);
            d.dtLoanDate.Edit->setDate(lent);
            d.dtDueDate.Edit->setDate(lent.addDays(1));
        });
        Action("acLoanItem")->trigger();
        TLoanInfo* loan = book->CurrentLoan();
        QVERIFY(loan);
        QCOMPARE(loan->LoanDate(), DateToDays(lent));
        QCOMPARE(loan->DueDate(), DateToDays(lent) + 1);
        QVERIFY(!loan->IsOverdue());
        QCOMPARE(loan->getValueAsText(Root().MetaInfo().FieldByID(fidDueDate)), FormatShortDate(lent.addDays(1)));
        TBookRoot saved;
        QVERIFY(saved.LoadFromFile(Root().FileName(), false));
        QCOMPARE(bookTitled(saved, book->MainSection().Title)->CurrentLoan()->LoanDate(), DateToDays(lent));
    }

    void cancellingAnUntouchedLoanAsksNothing_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("lend") << "acLoanItem";
        QTest::newRow("return") << "acReturnItem";
    }

    void cancellingAnUntouchedLoanAsksNothing()
    {
        QFETCH(QString, command);
        Start();
        TBook* book = SelectBookNotOut();
        // The return case lends the book first and then clears the log. That leaves only what the
        // cancelled dialog itself writes.
        if (command == QLatin1String("acReturnItem")) {
            LendSelected(QStringLiteral("Ann Reader"));
            m_bench.Hook().ClearLog();
        }
        TLoanInfo* current = book->CurrentLoan();
        const int loans = Root().Loans().Count();
        m_bench.Hook().OnDialog(
            QStringLiteral("fmLoan"), [](QDialog& dialog) { static_cast<TfmLoan&>(dialog).btCancel->click(); });
        m_bench.Window()->Action(command)->trigger();
        // The log holds just the dialog's line, so cancelling an untouched dialog asked no
        // question and changed no record.
        QCOMPARE(m_bench.Hook().Log(), QStringList {QStringLiteral("[dialog] fmLoan")});
        QCOMPARE(Root().Loans().Count(), loans);
        QCOMPARE(book->CurrentLoan(), current);
    }

    // The dialog opens where the user types next, and the book's caption shows from its start.
    void theLoanDialogOpensOnWhatIsTypedFirst_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("focused");
        QTest::newRow("lend") << "acLoanItem" << "cbLoaner";
        QTest::newRow("return") << "acReturnItem" << "dtReturnDate";
    }

    void theLoanDialogOpensOnWhatIsTypedFirst()
    {
        QFETCH(QString, command);
        QFETCH(QString, focused);
        Start();
        SelectBookNotOut();
        if (command == QLatin1String("acReturnItem"))
            LendSelected(QStringLiteral("Ann Reader"));
        QString focus;
        int cursor = -1;
        m_bench.Hook().OnDialog(QStringLiteral("fmLoan"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmLoan&>(dialog);
            // qWaitFor polls until the focus is inside the dialog. If it never gets there, `focus`
            // stays empty and `cursor` stays -1, and both checks below fail.
            if (QTest::qWaitFor([&d] { return d.isAncestorOf(QApplication::focusWidget()); })) {
                QWidget* widget = QApplication::focusWidget();
                // The focus may sit on a child of a control, such as the editor inside a combo
                // box, hence the isAncestorOf check.
                auto in = [widget](QWidget* control) { return widget == control || control->isAncestorOf(widget); };
                focus = in(d.cbLoaner)           ? QStringLiteral("cbLoaner")
                    : in(d.dtReturnDate.Edit)    ? QStringLiteral("dtReturnDate")
                    : widget                     ? widget->objectName()
                                                 : QString();
                // A cursor at 0 means the book's caption is shown from its first character.
                cursor = d.edItem->cursorPosition();
            }
            d.btCancel->click();
        });
        // qPrintable yields a temporary char pointer, which is valid until the end of this
        // statement and so long enough for Action.
        Action(qPrintable(command))->trigger();
        QCOMPARE(focus, focused);
        QCOMPARE(cursor, 0);
    }

    void returningFromTheWindowLetsTheBookGoOutAgain()
    {
        Start();
        TBook* book = SelectBookNotOut();
        LendSelected(QStringLiteral("Ann Reader"));
        QVERIFY(book->CurrentLoan());
        const int lentID = book->CurrentLoan()->GetID();
        const int loans = Root().Loans().Count();
        m_bench.Hook().AcceptDialog(QStringLiteral("fmLoan"), [](QDialog& dialog) {
            auto& d = static_cast<TfmLoan&>(dialog);
            QCOMPARE(d.windowTitle(), QStringLiteral("Return Loaned Item"));
            QVERIFY(d.dtReturnDate.Check->isChecked());
            QCOMPARE(d.dtReturnDate.Edit->date(), QDate::currentDate());
        });
        Action("acReturnItem")->trigger();
        QVERIFY(!book->CurrentLoan());
        QCOMPARE(Root().Loans().Count(), loans);
        // The lent record was the last one added. The returned record is expected in that same
        // last place.
        TLoanInfo* record = Root().Loans().Loan(loans - 1);
        // The returned copy keeps the record's ID and place.
        QCOMPARE(record->GetID(), lentID);
        // trunc drops any fraction of the day, so the comparison holds whatever time of day the
        // return date carries.
        QCOMPARE(std::trunc(record->ReturnDate()), TodayDays());
        QVERIFY(Action("acLoanItem")->isEnabled());
        QVERIFY(!Action("acReturnItem")->isEnabled());
    }

    void manageLoansReturnsEditsAndRemoves()
    {
        Start();
        TBook* book = SelectBookNotOut();
        LendSelected(QStringLiteral("Ann Reader"));
        const int id = book->CurrentLoan()->GetID();
        // Returning and editing may put a new object in a record's place. The record is therefore
        // looked up by its ID each time instead of by a stored pointer.
        auto findById = [this](int wanted) -> TLoanInfo* {
            for (int i = 0; i < Root().Loans().Count(); ++i)
                if (Root().Loans().Loan(i)->GetID() == wanted)
                    return Root().Loans().Loan(i);
            return nullptr;
        };

        // Return: gone from Outstanding, still under All.
        m_bench.Hook().OnDialog(QStringLiteral("fmLoanList"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmLoanList&>(dialog);
            QCOMPARE(d.windowTitle(), QStringLiteral("Manage Loans"));
            QVERIFY(d.rbOutstanding->isChecked());
            d.ShowLoan(findById(id));
            QCOMPARE(d.SelectedLoan(), findById(id));
            QVERIFY(d.acReturnLoan->isEnabled());
            d.acReturnLoan->trigger();
            // RowOf returns -1 for a record the current view does not show. Under Outstanding, a
            // returned record disappears.
            QCOMPARE(d.Model().RowOf(findById(id)), -1);
            d.rbAll->setChecked(true);
            QVERIFY(d.Model().RowOf(findById(id)) >= 0);
            d.btClose->click();
        });
        Action("acLoanList")->trigger();
        QVERIFY(!book->CurrentLoan());
        QVERIFY(findById(id)->ReturnDate() != 0);
        QVERIFY(Action("acLoanItem")->isEnabled());

        // Lent again; editing the returned record leaves the new loan alone.
        LendSelected(QStringLiteral("Bob Second"));
        TLoanInfo* second = book->CurrentLoan();
        QVERIFY(second);
        m_bench.Hook().OnDialog(QStringLiteral("fmLoanList"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmLoanList&>(dialog);
            // The window opens on the view it was closed with.
            QVERIFY(d.rbAll->isChecked());
            d.ShowLoan(findById(id));
            QVERIFY(!d.acReturnLoan->isEnabled());
            // The edit dialog is opened from inside the Manage Loans callback, so its hook must be
            // set before acEditLoan is triggered.
            m_bench.Hook().AcceptDialog(QStringLiteral("fmLoan"), [](QDialog& loanDialog) {
                auto& l = static_cast<TfmLoan&>(loanDialog);
                QCOMPARE(l.windowTitle(), QStringLiteral("Edit Loan Info"));
                l.edNotes->setPlainText(QStringLiteral("came back dog-eared"));
            });
            d.acEditLoan->trigger();
            QCOMPARE(d.SelectedLoan()->Notes(), QStringLiteral("came back dog-eared"));
            // Removing the current loan lets the book go.
            d.ShowLoan(second);
            d.acRemoveLoan->trigger();
            QCOMPARE(d.Model().RowOf(second), -1);
            d.btClose->click();
        });
        Action("acLoanList")->trigger();
        QVERIFY(!book->CurrentLoan());
        QCOMPARE(findById(id)->Notes(), QStringLiteral("came back dog-eared"));

        TBookRoot saved;
        QVERIFY(saved.LoadFromFile(Root().FileName(), false));
        QVERIFY(!bookTitled(saved, book->MainSection().Title)->CurrentLoan());
    }

    void theManageLoansListSortsAndMarksOverdueRows()
    {
        Start();
        TBook* book = SelectBookNotOut();
        LendSelected(QStringLiteral("Late Reader"));
        TLoanInfo* loan = book->CurrentLoan();
        // Lent 30 days ago with a 21-day period, the loan fell due 9 days ago, which makes it
        // overdue.
        loan->SetLoanDate(TodayDays() - 30);
        loan->SetLoanPeriod(21);
        // The loan was changed directly rather than through the window, so the actions and the
        // status pane are refreshed by hand.
        m_bench.Window()->UpdateActions();
        const int overdue = Root().Loans().CountOverdue(TodayDays());
        // The copied demo collection may hold overdue loans of its own, so the test expects at
        // least one and reuses the exact count below.
        QVERIFY(overdue >= 1);
        auto* pane = m_bench.Window()->findChild<QLabel*>(QStringLiteral("pnOverdue"));
        QVERIFY(pane);
        QCOMPARE(pane->text(), QStringLiteral("%1 overdue").arg(overdue));

        m_bench.Hook().OnDialog(QStringLiteral("fmLoanList"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmLoanList&>(dialog);
            TLoanListModel& model = d.Model();
            const int row = model.RowOf(loan);
            QVERIFY(row >= 0);
            // A foreground role that is set marks the overdue row.
            QVERIFY(model.data(model.index(row, 0), Qt::ForegroundRole).isValid());
            QCOMPARE(model.data(model.index(row, 0), Qt::DisplayRole).toString(), book->GetTitle());
            // A click sorts ascending, a second descending.
            d.lvLoans->header()->sectionClicked(2);
            QCOMPARE(model.SortColumnIndex(), 2);
            QVERIFY(model.SortAscending());
            d.lvLoans->header()->sectionClicked(2);
            QVERIFY(!model.SortAscending());
            for (int r = 1; r < model.rowCount(); ++r)
                QVERIFY(std::trunc(model.LoanAt(r - 1)->LoanDate()) >= std::trunc(model.LoanAt(r)->LoanDate()));
            d.rbOverdue->setChecked(true);
            QCOMPARE(model.rowCount(), overdue);
            d.btClose->click();
        });
        Action("acLoanList")->trigger();
        // Closing the list with the Overdue view chosen leaves 1 under Loan / Status selection.
        QCOMPARE(
            m_bench.Window()->Settings().ReadInteger(QStringLiteral("Loan"), QStringLiteral("Status selection"), -1),
            1);
    }

    void loanSettingsSetThePeriodOfNewLoans()
    {
        Start();
        m_bench.Hook().AcceptDialog(QStringLiteral("fmLoanSettings"), [](QDialog& dialog) {
            auto& d = static_cast<TfmLoanSettings&>(dialog);
            QCOMPARE(d.windowTitle(), QStringLiteral("Loan Settings"));
            QCOMPARE(d.edPeriod->value(), 21);
            // The period spin box offers 0 to 100 at most. Setting 0 makes new loans open with no
            // due date checked and store DueDate 0.
            QCOMPARE(d.edPeriod->maximum(), 100);
            d.edPeriod->setValue(0);
        });
        Action("acLoanSettings")->trigger();
        QCOMPARE(Prefs().DefaultLoanPeriod, 0);
        TBook* book = SelectBookNotOut();
        m_bench.Hook().AcceptDialog(QStringLiteral("fmLoan"),
            [](QDialog& dialog) { QVERIFY(!static_cast<TfmLoan&>(dialog).dtDueDate.Check->isChecked()); });
        Action("acLoanItem")->trigger();
        QVERIFY(book->CurrentLoan());
        QCOMPARE(book->CurrentLoan()->DueDate(), 0.0);
        // Kept for the next run.
        auto again
            = TBookPrefs::Create(std::make_unique<TRegIniFile>(m_bench.FilePath(QStringLiteral("settings.ini"))));
        QCOMPARE(again->DefaultLoanPeriod, 0);
    }

    void theLoanCommandsStandInTheLoansMenuAndToolbar()
    {
        Start();
        auto* toolbar = m_bench.Window()->findChild<QToolBar*>(QStringLiteral("tbLoan"));
        QVERIFY(toolbar);
        QVERIFY(toolbar->isVisible());
        QStringList names;
        for (QAction* action : toolbar->actions())
            names << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
        // Separators are recorded as "-", so the expected list also shows that there are none
        // between the three commands.
        QCOMPARE(names, (QStringList {"acLoanItem", "acReturnItem", "acLoanList"}));
        Action("acShowLoanBar")->trigger();
        QVERIFY(!toolbar->isVisible());
        // Resetting the toolbars brings the loan bar back and checks its show command again.
        Action("acResetToolbar")->trigger();
        QVERIFY(toolbar->isVisible());
        QVERIFY(Action("acShowLoanBar")->isChecked());
    }

    void screenshotsOfTheLoanDialogAndManageLoans()
    {
        Start();
        TBook* book = SelectBookNotOut();
        // The screenshots are taken while each dialog is open. They are saved as PNG files in the
        // bench's screenshot folder.
        m_bench.Hook().AcceptDialog(QStringLiteral("fmLoan"), [this](QDialog& dialog) {
            auto& d = static_cast<TfmLoan&>(dialog);
            d.cbLoaner->setEditText(QStringLiteral("Ann Reader"));
            d.edNotes->setPlainText(QStringLiteral("Lent at the book club"));
            QVERIFY(d.grab().save(QDir(ScreenshotFolder()).filePath(QStringLiteral("loan-dialog.png"))));
        });
        Action("acLoanItem")->trigger();
        QVERIFY(book->CurrentLoan());
        m_bench.Hook().OnDialog(QStringLiteral("fmLoanList"), [this](QDialog& dialog) {
            auto& d = static_cast<TfmLoanList&>(dialog);
            d.rbAll->setChecked(true);
            QVERIFY(d.grab().save(QDir(ScreenshotFolder()).filePath(QStringLiteral("manage-loans.png"))));
            d.btClose->click();
        });
        Action("acLoanList")->trigger();
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestLoans)
#include "tst_loans.moc"
