// Edit > Undo and Redo in the main window: the keys, the menu texts, the toolbar buttons, and the
// collection on the disk after a change taken back and brought again.

#include "editing/bookdialog.h"
#include "editing/lookuplistmanager.h"
#include "loans/loandialogs.h"
#include "shell/fieldnames.h"
#include "shell/mainform.h"
#include "support/windowbench.h"
#include "uikit/listview.h"

#include "model/book.h"
#include "model/loan.h"
#include "model/lookup.h"
#include "model/undohistory.h"
#include "model/xmldocument.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>

namespace {

// Hashes the whole file with SHA-256, so two states of the collection on the disk compare equal
// only when their bytes do; a file that cannot be opened gives an empty array.
QByteArray FileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Clears the manager's selection, then adds every row whose lookup item's name is in names.
// Select|Rows extends the selection rather than replacing it, so several names can be picked at
// once.
void SelectNames(TfmLookupListBase& manager, const QStringList& names)
{
    const TItemListModel* model = manager.ItemList()->Model();
    QItemSelectionModel* selection = manager.ItemList()->ReportView()->selectionModel();
    selection->clear();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (names.contains(static_cast<TLookupItem*>(model->ItemAt(row))->Name()))
            selection->setCurrentIndex(model->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// Counts the books whose Publisher is set and carries exactly this name; books without a publisher
// are skipped instead of dereferenced.
int CountPublisher(const TBookRoot& root, const QString& name)
{
    int count = 0;
    for (int i = 0; i < root.Books().Count(); ++i) {
        const TLookupItem* publisher = root.Book(i)->Publisher;
        count += publisher && publisher->Name() == name ? 1 : 0;
    }
    return count;
}

} // namespace

class TestUndo final : public QObject
{
    Q_OBJECT

private:
    TWindowBench m_bench;

    TBookRoot& Root() const { return m_bench.Root(); }
    QAction* Action(const char* name) const { return m_bench.Action(name); }

    // The keys as a user presses them, on the window that has the focus.
    void Press(QKeySequence keys)
    {
        // The window is activated and made the application's active window before the keys are
        // sent, so that the keys are delivered to the window that holds the Undo and Redo actions.
        TfmMain* window = m_bench.Window();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        QTest::keySequence(window, keys);
    }

    // Returns the first book whose main title matches exactly, or null when none does; callers
    // look again after each step because undo and redo may give back a different object.
    TBook* Titled(const QString& title) const
    {
        for (int i = 0; i < Root().Books().Count(); ++i) {
            if (Root().Book(i)->MainSection().Title == title)
                return Root().Book(i);
        }
        return nullptr;
    }

private slots:
    // Every test starts on a shown, exposed window working on a copy of the demo collection, since
    // the key presses in Press go only to a window that is on screen.
    void init()
    {
        m_bench.SetUp();
        m_bench.StartOnCopy();
        m_bench.Window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_bench.Window()));
        // The shipped demo file as this version writes it, so that its bytes can be compared.
        Action("acSave")->trigger();
        QVERIFY(Root().WaitForSave());
    }

    void cleanup()
    {
        // The step limit is set through the class rather than an instance, so it is put back here;
        // otherwise a limit of 64 from one test would still hold in the next.
        TUndoHistory::SetStepLimit(0);
        m_bench.TearDown();
    }

    void aChangeTooLargeToUndoIsAskedFirst_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<bool>("yes");
        QTest::newRow("Convert Currency, not now") << "acConvertCurrency" << "fmConvertCurrency" << false;
        QTest::newRow("Convert Currency, anyway") << "acConvertCurrency" << "fmConvertCurrency" << true;
        QTest::newRow("Update Selection, not now") << "acBatchUpdate" << "fmOnlineQuery" << false;
        QTest::newRow("Update Selection, anyway") << "acBatchUpdate" << "fmOnlineQuery" << true;
    }

    // Every book is selected and two are given prices, so the command has enough to change that,
    // with a limit of 64, the change cannot be kept for undo. Whatever the answer, the file must
    // keep its bytes: No stops at the question, and Yes goes on to the command's dialog, which is
    // then cancelled.
    void aChangeTooLargeToUndoIsAskedFirst()
    {
        QFETCH(QString, command);
        QFETCH(QString, dialog);
        QFETCH(bool, yes);
        Action("acSelectAll")->trigger();
        // Prices to convert (the demo has none).
        Root().Book(0)->CoverPrice = 1250;
        Root().Book(1)->PurchasePrice = 800;
        // So small a bound that a change of any two books cannot be kept.
        TUndoHistory::SetStepLimit(64);
        const QByteArray before = FileHash(Root().FileName());
        m_bench.Hook().ClearLog();
        m_bench.Hook().Answer(yes ? IReporter::Yes : IReporter::No);
        if (yes)
            m_bench.Hook().CancelDialog(dialog);
        Action(qPrintable(command))->trigger();
        const QStringList log = m_bench.Hook().Log();
        // The warning must be the first entry in the log, which shows the question comes before
        // any dialog is opened.
        QVERIFY2(!log.isEmpty() && log.first().contains(QStringLiteral("too large to be undone")), qPrintable(log.join('|')));
        QCOMPARE(log.contains(QStringLiteral("[dialog] ") + dialog), yes);
        QCOMPARE(m_bench.Hook().PendingDialogs(), 0);
        QVERIFY(Root().WaitForSave());
        QCOMPARE(FileHash(Root().FileName()), before);
    }

    // Another collection merged in is asked about before anything changes, like an import.
    void aMergeTooLargeToUndoIsAskedFirst_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("not now") << false;
        QTest::newRow("anyway") << true;
    }

    // Two books are merged in from a second file under the same small limit. The warning must
    // appear exactly once, and the books and the file change only when the answer is Yes; after
    // that the Undo text says the merge cannot be undone.
    void aMergeTooLargeToUndoIsAskedFirst()
    {
        QFETCH(bool, yes);
        const QString other = m_bench.FilePath(QStringLiteral("other.vlb"));
        {
            TBookRoot made;
            for (const QString& title : {QStringLiteral("Merged One"), QStringLiteral("Merged Two")})
                made.AddBook()->MainSection().Title = title;
            QVERIFY(made.SaveToFile(other) && made.WaitForSave());
        }
        TUndoHistory::SetStepLimit(64);
        const QByteArray before = FileHash(Root().FileName());
        m_bench.Hook().ClearLog();
        m_bench.Hook().Answer(yes ? IReporter::Yes : IReporter::No);
        m_bench.Hook().AnswerFile(other);
        Action("acImportOtherCollection")->trigger();
        const QStringList log = m_bench.Hook().Log();
        QCOMPARE(log.filter(QStringLiteral("too large to be undone")).size(), 1);
        QCOMPARE(Titled(QStringLiteral("Merged Two")) != nullptr, yes);
        QVERIFY(Root().WaitForSave());
        QCOMPARE(FileHash(Root().FileName()) == before, !yes);
        if (yes)
            QCOMPARE(Action("acUndo")->text(), QStringLiteral("Cannot Undo Merge of \"other.vlb\""));
    }

    void ctrlZTakesBackALoanAndItsReturn()
    {
        TBook* book = nullptr;
        // The loop stops at the first book that is not on loan; a book that is on loan sets book
        // back to null, so the search goes on.
        for (int i = 0; i < Root().Books().Count() && !book; ++i)
            book = Root().Book(i)->CurrentLoan() ? nullptr : Root().Book(i);
        QVERIFY(book);
        const QString title = book->MainSection().Title;
        m_bench.Select(book);
        const QString file = Root().FileName();
        const QByteArray before = FileHash(file);
        m_bench.Hook().AcceptDialog(QStringLiteral("fmLoan"),
            [](QDialog& dialog) { static_cast<TfmLoan&>(dialog).cbLoaner->setEditText(QStringLiteral("Una Doe")); });
        Action("acLoanItem")->trigger();
        QVERIFY(Titled(title)->CurrentLoan());
        QCOMPARE(Action("acUndo")->text(), QStringLiteral("&Undo Loan \"%1\"").arg(title));
        QVERIFY(Root().WaitForSave());
        // The hash taken while the book is lent, which the first Ctrl+Z must restore byte for
        // byte.
        const QByteArray lent = FileHash(file);
        // The empty handler accepts the return dialog as it stands.
        m_bench.Hook().AcceptDialog(QStringLiteral("fmLoan"), [](QDialog&) {});
        Action("acReturnItem")->trigger();
        QVERIFY(!Titled(title)->CurrentLoan());
        QCOMPARE(Action("acUndo")->text(), QStringLiteral("&Undo Return \"%1\"").arg(title));

        // The first Ctrl+Z takes back only the return: the loan object comes back pointing at the
        // same book, and Return is enabled again.
        Press(QKeySequence(Qt::CTRL | Qt::Key_Z));
        TLoanInfo* loan = Titled(title)->CurrentLoan();
        QVERIFY(loan);
        QCOMPARE(loan->LoanedItem(), Titled(title));
        QVERIFY(Action("acReturnItem")->isEnabled());
        QVERIFY(Root().WaitForSave());
        QCOMPARE(FileHash(file), lent);
        // The second Ctrl+Z takes back the loan itself, and with it the loaner name "Una Doe" that
        // the loan added to the lookup list.
        Press(QKeySequence(Qt::CTRL | Qt::Key_Z));
        QVERIFY(!Titled(title)->CurrentLoan());
        QVERIFY(!Root().LookupListForFieldID(fidLoanedTo)->FindByName(QStringLiteral("Una Doe")));
        QVERIFY(Root().WaitForSave());
        QCOMPARE(FileHash(file), before);
    }

    void ctrlZTakesBackAnAddedBookAndCtrlYBringsItBack()
    {
        QAction* undo = Action("acUndo");
        QAction* redo = Action("acRedo");
        QVERIFY(undo && redo);
        QVERIFY(!undo->isEnabled() && !redo->isEnabled());
        QCOMPARE(undo->text(), QStringLiteral("&Undo"));
        // The comparison also checks the order of the two shortcuts: Ctrl+Shift+Z first, then
        // Ctrl+Y.
        QCOMPARE(redo->shortcuts(),
            (QList<QKeySequence> {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)}));
        QVERIFY(m_bench.Window()->findChild<QToolBar*>(QStringLiteral("tbEdit"))->actions().contains(undo));
        QVERIFY(m_bench.Window()->findChild<QToolBar*>(QStringLiteral("tbEdit"))->actions().contains(redo));

        const QString file = Root().FileName();
        const QByteArray before = FileHash(file);
        const int books = Root().Books().Count();
        m_bench.Hook().AcceptDialog(QStringLiteral("fmBook"), [](QDialog& dialog) {
            auto& d = static_cast<TfmBook&>(dialog);
            d.edTitle->setText(QStringLiteral("Taken Back"));
            // A publisher that does not exist yet is typed, so undoing the added book must also
            // remove the publisher entry that the dialog created.
            d.cbPublisher->setEditText(QStringLiteral("Typed Press"));
        });
        Action("acAddItem")->trigger();
        QVERIFY(Titled(QStringLiteral("Taken Back")));
        QVERIFY(Root().WaitForSave());
        const QByteArray after = FileHash(file);
        QVERIFY(undo->isEnabled());
        QCOMPARE(undo->text(), QStringLiteral("&Undo Add Book \"Taken Back\""));
        auto* edit = m_bench.Window()->findChild<QMenu*>(QStringLiteral("miEdit"));
        QCOMPARE(edit->actions().first(), undo);

        // After the undo, Undo is disabled because the added book was the only step, and Redo
        // names that step.
        Press(QKeySequence(Qt::CTRL | Qt::Key_Z));
        QVERIFY(!Titled(QStringLiteral("Taken Back")));
        QCOMPARE(Root().Books().Count(), books);
        QVERIFY(!Root().LookupListForFieldID(fidPublisher)->FindByName(QStringLiteral("Typed Press")));
        QVERIFY(Root().WaitForSave());
        QCOMPARE(FileHash(file), before);
        QVERIFY(!undo->isEnabled());
        QCOMPARE(redo->text(), QStringLiteral("&Redo Add Book \"Taken Back\""));
        QCOMPARE(m_bench.List()->RowCount() > 0, true);

        // The redo must give back the typed publisher, select the book again and write the same
        // bytes as the first save.
        Press(QKeySequence(Qt::CTRL | Qt::Key_Y));
        TBook* back = Titled(QStringLiteral("Taken Back"));
        QVERIFY(back);
        QCOMPARE(back->Publisher ? back->Publisher->Name() : QString(), QStringLiteral("Typed Press"));
        QCOMPARE(m_bench.Window()->GetCurrentItem(), back);
        QVERIFY(Root().WaitForSave());
        QCOMPARE(FileHash(file), after);

        // Ctrl+Shift+Z redoes as well.
        Press(QKeySequence(Qt::CTRL | Qt::Key_Z));
        // The history ends at this step, so Redo is disabled again after Ctrl+Shift+Z.
        Press(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
        QVERIFY(Titled(QStringLiteral("Taken Back")));
        QVERIFY(!redo->isEnabled());
        // Screenshots of the window and of the Edit menu, opened as a popup near the window's top
        // left corner, are saved; the menu is hidden afterwards so it does not stay open after the
        // test.
        m_bench.Window()->grab().save(TWindowBench::ScreenshotFolder() + QStringLiteral("/undo-main-window.png"));
        edit->popup(m_bench.Window()->mapToGlobal(QPoint(40, 30)));
        QVERIFY(QTest::qWaitForWindowExposed(edit));
        edit->grab().save(TWindowBench::ScreenshotFolder() + QStringLiteral("/undo-edit-menu.png"));
        edit->hide();
    }

    // Inside the list manager, Penguin Classics is put on the merge list and merged into Bantam
    // Spectra, so every Penguin book moves over. One Ctrl+Z must restore both counts and the
    // file's bytes.
    void ctrlZTakesBackAMergeInTheListManager()
    {
        const QString file = Root().FileName();
        const QByteArray before = FileHash(file);
        const int penguin = CountPublisher(Root(), QStringLiteral("Penguin Classics"));
        const int bantam = CountPublisher(Root(), QStringLiteral("Bantam Spectra"));
        QVERIFY(penguin > 0 && bantam > 0);
        m_bench.Hook().OnDialog(QStringLiteral("fmLookupList"), [](QDialog& dialog) {
            auto& manager = static_cast<TfmLookupListBase&>(dialog);
            SelectNames(manager, {QStringLiteral("Penguin Classics")});
            manager.AddToMergeList();
            SelectNames(manager, {QStringLiteral("Bantam Spectra")});
            manager.MergeTo();
            dialog.accept();
        });
        m_bench.Window()->findChild<QAction*>(QStringLiteral("miLookupList5"))->trigger();
        QCOMPARE(CountPublisher(Root(), QStringLiteral("Bantam Spectra")), penguin + bantam);
        QCOMPARE(Action("acUndo")->text(), QStringLiteral("&Undo Merge 1 Publisher into \"Bantam Spectra\""));

        Press(QKeySequence(Qt::CTRL | Qt::Key_Z));
        QCOMPARE(CountPublisher(Root(), QStringLiteral("Penguin Classics")), penguin);
        QCOMPARE(CountPublisher(Root(), QStringLiteral("Bantam Spectra")), bantam);
        QVERIFY(Root().WaitForSave());
        QCOMPARE(FileHash(file), before);
        QCOMPARE(Action("acRedo")->text(), QStringLiteral("&Redo Merge 1 Publisher into \"Bantam Spectra\""));

        // The list entry is the same object the books point at: renaming it shows everywhere.
        TLookupItem* kept = Root().LookupListForFieldID(fidPublisher)->FindByName(QStringLiteral("Penguin Classics"));
        QVERIFY(kept);
        // The count compares pointers, not names, so an entry that came back as a separate object
        // with the same name would give zero here.
        int pointing = 0;
        for (int i = 0; i < Root().Books().Count(); ++i)
            pointing += Root().Book(i)->Publisher == kept ? 1 : 0;
        QCOMPARE(pointing, penguin);
    }

    // The Author row in the field names dialog is renamed to Writer and OK is clicked. Undo must
    // restore both the field's display label and the column caption in the list.
    void ctrlZTakesBackRenamedFieldsInTheColumnsToo()
    {
        m_bench.Hook().OnDialog(QStringLiteral("fmFieldNames"), [](QDialog& dialog) {
            static_cast<TfmFieldNamesBase&>(dialog)
                .RowOf(QStringLiteral("Author"))
                ->setText(0, QStringLiteral("Writer"));
            dialog.findChild<QPushButton*>(QStringLiteral("btOk"))->click();
        });
        Action("acFieldNames")->trigger();
        // The captions are read again from the report view's model on each call, so every check
        // sees the columns as they are at that moment.
        auto header = [this] {
            QStringList texts;
            QAbstractItemModel* model = m_bench.List()->ReportView()->model();
            for (int column = 0; column < model->columnCount(); ++column)
                texts << model->headerData(column, Qt::Horizontal).toString();
            return texts;
        };
        QVERIFY(header().contains(QStringLiteral("Writer")));
        QCOMPARE(Action("acUndo")->text(), QStringLiteral("&Undo Field Names"));
        Press(QKeySequence(Qt::CTRL | Qt::Key_Z));
        QCOMPARE(Root().MetaInfo().FieldByID(fidAuthor)->GetDisplayLabel(), QStringLiteral("Author"));
        QVERIFY(header().contains(QStringLiteral("Author")));
        QVERIFY(!header().contains(QStringLiteral("Writer")));
    }

    void openingAnotherCollectionClearsTheHistory()
    {
        m_bench.Hook().AcceptDialog(QStringLiteral("fmBook"),
            [](QDialog& dialog) { static_cast<TfmBook&>(dialog).edTitle->setText(QStringLiteral("Before Opening")); });
        Action("acAddItem")->trigger();
        QVERIFY(Action("acUndo")->isEnabled());
        // The same file is opened again, so the history is cleared by the act of opening, not
        // because the collection is different; New must leave Undo disabled as well.
        m_bench.Hook().AnswerFile(Root().FileName());
        Action("acOpen")->trigger();
        QVERIFY(!Action("acUndo")->isEnabled());
        QCOMPARE(Action("acUndo")->text(), QStringLiteral("&Undo"));
        Action("acNew")->trigger();
        QVERIFY(!Action("acUndo")->isEnabled());
    }
};

QTEST_MAIN(TestUndo)
#include "tst_undo.moc"
