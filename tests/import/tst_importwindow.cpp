// Importing through the window: the Import From entries, the dialog with its type, preview and
// column mapping, the summary, and the duplicate question of the book dialog's Add.

#include "editing/bookdialog.h"
#include "import/importdialog.h"
#include "shell/mainform.h"
#include "support/windowbench.h"
#include "uikit/appfolders.h"
#include "uikit/dialogs.h"
#include "uikit/prefs.h"

#include "model/book.h"
#include "util/regini.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

// The trailing slash lets each test append a fixture's file name directly, as in kFixtures +
// "goodreads_library_export.csv".
const QString kFixtures = QStringLiteral(VB_TEST_DATA_DIR "/import/");

} // namespace

// QtTest calls init before and cleanup after every test function, so each test gets a freshly
// set-up bench and window.
class TestImportWindow final : public QObject
{
    Q_OBJECT

private:
    // The bench is shared by every test function and reset around each one. The tests reach the
    // window, the dialog hook, the collection and the temporary files through it.
    TWindowBench m_bench;

    TBookRoot& Root() const { return m_bench.Root(); }
    QAction* Action(const char* name) const { return m_bench.Action(name); }

    // A collection of its own, empty: the demo already has some of the fixtures' books.
    void Start()
    {
        // The empty collection is written into the bench's own folder, so the window opens a file
        // that only this test changes.
        const QString file = m_bench.FilePath(QStringLiteral("books.vlb"));
        TBookRoot empty;
        QVERIFY(empty.SaveToFile(file));
        // The comparison confirms that the window really opened the prepared file. Every count
        // below starts from this collection.
        m_bench.Start(file);
        QCOMPARE(Root().FileName(), file);
    }

    void SaveScreenshot(QWidget& widget, const QString& name)
    {
        // The widget is rendered into a pixmap, so the dialog must still be open when this runs.
        // The test fails if the PNG cannot be written to the screenshot folder.
        QVERIFY(widget.grab().save(TWindowBench::ScreenshotFolder() + QLatin1Char('/') + name));
    }

private slots:
    void init() { m_bench.SetUp(); }

    void cleanup() { m_bench.TearDown(); }

    // Separators are skipped, so the check covers only the names of the entries and their order,
    // with the other-collection entry first.
    void importFromMenuHoldsTheFormatsBesideOtherCollection()
    {
        Start();
        auto* menu = m_bench.Window()->findChild<QMenu*>(QStringLiteral("miImport"));
        QVERIFY(menu);
        QStringList names;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator())
                names << action->objectName();
        }
        QCOMPARE(names,
            (QStringList {"acImportOtherCollection", "acImportDelimited", "acImportGoodreads", "acImportLibraryThing",
                "acImportTellico"}));
    }

    void goodreadsImportShowsPreviewThenSummaryAndSkipsOnTheSecondRun()
    {
        Start();
        const int before = Root().Books().Count();
        // The hooks must be set before the action is triggered, because the trigger asks for the
        // file and opens fmImport. The callback checks the dialog while it is shown, and
        // AcceptDialog then accepts it.
        m_bench.Hook().AnswerFile(kFixtures + "goodreads_library_export.csv");
        m_bench.Hook().AcceptDialog(QStringLiteral("fmImport"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmImport&>(dialog);
            QCOMPARE(d.Format(), TImportFormat::Goodreads);
            QVERIFY(d.ckSkipDuplicates->isChecked());
            // The preview has one row per book in the file. Column 1 holds the title, 2 the
            // author, 3 the ISBN and 7 the row's status.
            QCOMPARE(d.lvPreview->topLevelItemCount(), 10);
            const QTreeWidgetItem* first = d.lvPreview->topLevelItem(0);
            QCOMPARE(first->text(1), QStringLiteral("The Hobbit, or There and Back Again"));
            QCOMPARE(first->text(2), QStringLiteral("J.R.R. Tolkien"));
            QCOMPARE(first->text(3), QStringLiteral("9780618260300"));
            QCOMPARE(first->text(7), QStringLiteral("New"));
            QCOMPARE(d.laStatus->text(), QStringLiteral("Goodreads library export: 10 books in the file."));
            // isVisibleTo is measured against the dialog, so the check holds whether or not the
            // dialog itself is on screen.
            QVERIFY(!d.findChild<QWidget*>(QStringLiteral("gbMapping"))->isVisibleTo(&d));
            SaveScreenshot(d, QStringLiteral("import-goodreads.png"));
        });
        Action("acImportGoodreads")->trigger();
        QCOMPARE(Root().Books().Count(), before + 10);
        QCOMPARE(m_bench.Hook().Log().last(),
            QStringLiteral("10 books imported, 0 skipped as duplicates, 0 lines not readable"));
        // Saved at once, like every change.
        TBookRoot saved;
        // The collection is read back from disk into a separate root, which shows the ten books
        // were written without any save command.
        QVERIFY(saved.LoadFromFile(Root().FileName(), false));
        QCOMPARE(saved.Books().Count(), before + 10);

        // The second run uses the same file, and the hooks are set again for the new trigger.
        // Because skipping duplicates stays checked, every row is reported as skipped and the
        // count is unchanged.
        m_bench.Hook().AnswerFile(kFixtures + "goodreads_library_export.csv");
        m_bench.Hook().AcceptDialog(QStringLiteral("fmImport"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmImport&>(dialog);
            QCOMPARE(d.lvPreview->topLevelItem(0)->text(7), QStringLiteral("Already in the collection: skipped"));
        });
        Action("acImportGoodreads")->trigger();
        QCOMPARE(Root().Books().Count(), before + 10);
        QCOMPARE(m_bench.Hook().Log().last(),
            QStringLiteral("0 books imported, 10 skipped as duplicates, 0 lines not readable"));
    }

    void csvMappingChosenInTheDialog()
    {
        Start();
        const int before = Root().Books().Count();
        m_bench.Hook().AnswerFile(kFixtures + "quotes-and-line-breaks.csv");
        m_bench.Hook().AcceptDialog(QStringLiteral("fmImport"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmImport&>(dialog);
            QCOMPARE(d.Format(), TImportFormat::Delimited);
            // The mapping table has one row per header column, seven in this file. Row 3 is the
            // Notes column and row 4 the pages column.
            QCOMPARE(d.tbMapping->rowCount(), 7);
            QCOMPARE(d.tbMapping->item(3, 0)->text(), QStringLiteral("Notes"));
            // Notes into the plot instead, and no pages.
            auto* notes = qobject_cast<QComboBox*>(d.tbMapping->cellWidget(3, 1));
            // findData looks up the entry whose data is the plot's field ID. Index 0 on the pages
            // row maps that column to nothing.
            notes->setCurrentIndex(notes->findData(int(fidPlot)));
            auto* pages = qobject_cast<QComboBox*>(d.tbMapping->cellWidget(4, 1));
            pages->setCurrentIndex(0);
            // The file has four data lines, and the last one carries 9 values against 7 header
            // columns. Only three books are imported, which gives before + 3 below.
            QCOMPARE(d.lvPreview->topLevelItemCount(), 4);
            QCOMPARE(d.lvPreview->topLevelItem(3)->text(7),
                QStringLiteral("Not readable: 9 values where the header has 7 columns"));
            SaveScreenshot(d, QStringLiteral("import-csv-mapping.png"));
        });
        Action("acImportDelimited")->trigger();
        QCOMPARE(Root().Books().Count(), before + 3);
        // New books are appended after the existing ones, so index `before` is the first book of
        // the file.
        const TBook* book = Root().Book(before);
        // The quoted line break survives into Plot because of the remapping, while Notes stays
        // empty and no page count is stored.
        QCOMPARE(book->MainSection().Plot, QStringLiteral("line one\nline two"));
        QCOMPARE(book->MainSection().Notes, QString());
        QCOMPARE(book->MainSection().PageCount, 0);
    }

    void cancelledDialogImportsNothing()
    {
        Start();
        const int before = Root().Books().Count();
        m_bench.Hook().AnswerFile(kFixtures + "librarything_export.tsv");
        m_bench.Hook().CancelDialog(QStringLiteral("fmImport"));
        Action("acImportLibraryThing")->trigger();
        QCOMPARE(Root().Books().Count(), before);
    }

    void addingABookTheCollectionHasAsks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("added");
        // The answer travels as an int through the data table and is cast back to
        // IReporter::Answer in the test.
        QTest::newRow("yes adds") << int(IReporter::Yes) << 1;
        QTest::newRow("no keeps the dialog open") << int(IReporter::No) << 0;
    }
    void addingABookTheCollectionHasAsks()
    {
        QFETCH(int, answer);
        QFETCH(int, added);
        Start();
        TBook* existing = Root().AddBook();
        existing->MainSection().Title = QStringLiteral("Existing");
        // The typed ISBN-10 has the same nine digits as this ISBN-13 once the 978 prefix and check
        // digit are dropped. The duplicate question shows that Add treats both as one book.
        existing->ISBN = QStringLiteral("9780345339683");
        const int before = Root().Books().Count();
        m_bench.Hook().OnDialog(QStringLiteral("fmBook"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmBook&>(dialog);
            QTest::keyClicks(d.edTitle, QStringLiteral("Another Title"));
            QTest::keyClicks(d.edISBN, QStringLiteral("0-345-33968-1"));
            // The answer is queued before OK is clicked, because the question is asked during the
            // click.
            m_bench.Hook().Answer(IReporter::Answer(answer));
            QTest::mouseClick(d.btOk, Qt::LeftButton);
            QCOMPARE(m_bench.Hook().Log().last(),
                QStringLiteral("A book with this ISBN is already in the collection: add it anyway?"));
            // Answering No leaves the book dialog open. Rejecting it ends the dialog, so the
            // trigger returns without adding a book.
            QCOMPARE(d.isVisible(), answer == IReporter::No);
            if (d.isVisible())
                d.reject();
        });
        Action("acAddItem")->trigger();
        QCOMPARE(Root().Books().Count(), before + added);
    }
};

// QTEST_MAIN builds the application and runs every private slot. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestImportWindow)
#include "tst_importwindow.moc"
