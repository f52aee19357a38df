// The field selection, field names and field defaults dialogs, driven in the main window through
// the dialog hook: columns, sort keys, custom folders, the index sequence, user field names kept
// in the settings and the collection file, and defaults given to the next added book.

#include "editing/bookdialog.h"
#include "editing/editwidgets.h"
#include "editing/fielddefaults.h"
#include "shell/fieldnames.h"
#include "shell/mainform.h"
#include "support/windowbench.h"
#include "uikit/appfolders.h"
#include "uikit/dialogs.h"
#include "uikit/listview.h"
#include "uikit/prefs.h"
#include "uikit/selectfields.h"

#include "model/book.h"
#include "model/fields.h"
#include "util/regini.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

namespace {

// Collects the texts of a list widget in row order, so the selected-field list of a dialog can be
// compared with a QStringList of expected captions.
QStringList Rows(const QListWidget* list)
{
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text();
    return rows;
}

// Maps a field reference list to the display labels of its fields, in Ref order. The tests compare
// the window's lists by their visible captions, so a rename shows up here too.
QStringList Captions(const TDataFieldRefList& list)
{
    QStringList captions;
    for (int i = 0; i < list.Count(); ++i)
        captions << list.Ref(i)->Field()->GetDisplayLabel();
    return captions;
}

// Grabs the widget into a PNG under the bench's screenshot folder. mkpath runs first so that save
// does not fail on a missing folder. QVERIFY fails the test if writing fails, but it only returns
// from this helper, so the caller carries on.
void SaveShot(QWidget& widget, const QString& name)
{
    const QString folder = TWindowBench::ScreenshotFolder();
    QDir().mkpath(folder);
    QVERIFY(widget.grab().save(QDir(folder).filePath(name)));
}

} // namespace

// Most tests follow the same order: Start opens a copy of the demo collection, a handler is
// registered with the bench's dialog hook for a dialog's object name, and then an action is
// triggered. The handler runs while that dialog is open, and the test checks the window, settings
// or collection once Trigger returns.
class TestFieldDialogs final : public QObject
{
    Q_OBJECT

private:
    // Shared by every test, but init and cleanup set it up and tear it down around each test
    // function and each data row, so no state carries over.
    TWindowBench m_bench;

    QString Ini() const { return m_bench.SettingsFile(); }

    // The demo collection, copied and opened, so that the tests may save it.
    void Start() { m_bench.StartOnCopy(); }

    void Stop() { m_bench.Close(); }

    // Finds the main window's action by its object name and triggers it. The tests read their
    // results right after this call, so the dialog handled by the hook has done its work by then.
    void Trigger(const char* action) { m_bench.Window()->Action(QString::fromLatin1(action))->trigger(); }
    TBookRoot& Root() const { return m_bench.Root(); }
    // Fields are looked up by ID rather than by caption, so the tests still find them after a
    // field has been renamed.
    TDataField* Field(int id) const { return Root().MetaInfo().FieldByID(id); }
    TVellumbrixListView* List() const { return m_bench.List(); }

    // The dialog's list of chosen fields, found by object name. Its row order is the order that is
    // applied on OK.
    static QListWidget* Selected(QDialog& dialog) { return dialog.findChild<QListWidget*>(QStringLiteral("lvFields")); }
    // The tree of fields that can still be chosen, with categories at the top level and fields as
    // their children.
    static QTreeWidget* Available(QDialog& dialog)
    {
        return dialog.findChild<QTreeWidget*>(QStringLiteral("tvFields"));
    }

    // The categories of the available tree with their fields.
    static QMap<QString, QStringList> Offered(QDialog& dialog)
    {
        // Keyed by category caption. Categories that share a caption would have their field lists
        // merged into one entry.
        QMap<QString, QStringList> offered;
        QTreeWidget* tree = Available(dialog);
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* category = tree->topLevelItem(i);
            for (int j = 0; j < category->childCount(); ++j)
                offered[category->text(0)] << category->child(j)->text(0);
        }
        return offered;
    }

private slots:
    // QTest calls this before each test function and before each data row.
    void init() { m_bench.SetUp(); }

    // Runs after each test function and data row, even after a failed check.
    void cleanup() { m_bench.TearDown(); }

    // Re-adding a column that is already chosen moves it instead of duplicating it. For example,
    // with the list [A, B, C], adding A gives [B, C, A], adding Plot gives [B, C, A, Plot], and
    // removing row 0 leaves [C, A, Plot].
    void columnsAreChosenAndAnAddedFieldAlreadyThereMoves()
    {
        Start();
        TColumnFieldRefList& columns = m_bench.Window()->ItemColumnFields();
        const QStringList before = Captions(columns);
        QVERIFY(before.size() >= 2);
        // Unlike the OnDialog handlers, which close the dialog themselves, these handlers leave
        // the dialog open. The test then expects its choices to be applied as if OK had been
        // pressed.
        m_bench.Hook().AcceptDialog(QStringLiteral("fmSelectFields"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmSelectFieldsBase&>(dialog);
            QCOMPARE(d.windowTitle(), QStringLiteral("Column Field Selection"));
            // The ascending/descending group is hidden when choosing columns. The sort test below
            // shows it visible for sort keys.
            QVERIFY(!d.findChild<QWidget*>(QStringLiteral("rgOrder"))->isVisible());
            QCOMPARE(Rows(Selected(d)), before);
            QCOMPARE(Selected(d)->currentRow(), 0);
            // The first column added again moves to the end instead of appearing twice.
            d.AddField(d.RowField(0));
            QCOMPARE(Rows(Selected(d)), before.mid(1) + before.mid(0, 1));
            // The current row follows the moved field to its new place at the end of the list.
            QCOMPARE(Selected(d)->currentRow(), before.size() - 1);
            // A double-click on a field node appends it.
            QTreeWidgetItem* node = d.FieldNode(Field(fidPlot)->GetDisplayLabel());
            QVERIFY(node);
            emit Available(d)->itemDoubleClicked(node, 0);
            QCOMPARE(Rows(Selected(d)).last(), Field(fidPlot)->GetDisplayLabel());
            // For a column, the extra value of a row is its width, taken from the field's default
            // width. For a sort key, the same slot holds the direction.
            QCOMPARE(d.RowExtra(d.RowCount() - 1), Field(fidPlot)->DefaultWidth());
            // Dragged back to the tree: the row leaves the selection.
            Selected(d)->setCurrentRow(0);
            d.RemoveCurrentRow();
            // After the removal, the current row stays at index 0, which now holds the row that
            // came next.
            QCOMPARE(Selected(d)->currentRow(), 0);
        });
        Trigger("acColumnFields");
        // The log holds only the dialog itself, so no message box appeared on the way.
        QCOMPARE(m_bench.Hook().Log(), QStringList {QStringLiteral("[dialog] fmSelectFields")});
        const QStringList expected = before.mid(2) + before.mid(0, 1) + QStringList {Field(fidPlot)->GetDisplayLabel()};
        QCOMPARE(Captions(columns), expected);
        // The list shows the new columns.
        QCOMPARE(List()->ReportView()->model()->headerData(0, Qt::Horizontal).toString(), expected.first());

        // Cancel leaves the list as it is.
        m_bench.Hook().OnDialog(QStringLiteral("fmSelectFields"), [](QDialog& dialog) {
            // Removes a row and then cancels. The caption check after Trigger shows that nothing
            // from a cancelled dialog reaches the column list.
            auto& d = static_cast<TfmSelectFieldsBase&>(dialog);
            d.RemoveCurrentRow();
            dialog.findChild<QPushButton*>(QStringLiteral("btCancel"))->click();
        });
        Trigger("acColumnFields");
        QCOMPARE(Captions(columns), expected);
    }

    // Sort keys carry a direction per row: -1 sorts highest first and 1 lowest first. The radio
    // buttons mirror the direction of the current row.
    void sortKeysTakeTheirFieldsDirections()
    {
        Start();
        m_bench.Hook().AcceptDialog(QStringLiteral("fmSelectFields"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmSelectFieldsBase&>(dialog);
            QCOMPARE(d.windowTitle(), QStringLiteral("Sort Field Selection"));
            auto* descending = d.findChild<QRadioButton*>(QStringLiteral("rbDescending"));
            QVERIFY(d.findChild<QWidget*>(QStringLiteral("rgOrder"))->isVisible());
            // My Rating sorts highest first by default.
            TDataField* rating = Field(fidRating);
            QCOMPARE(rating->DefaultOrder(), -1);
            // With 0 as the second argument, the field lands at row 0 and becomes current. It
            // takes the field's own default order of -1.
            d.AddField(rating, 0);
            QCOMPARE(Selected(d)->currentRow(), 0);
            QCOMPARE(d.RowExtra(0), -1);
            QVERIFY(descending->isChecked());
            // A double-click on a row turns its direction round.
            emit Selected(d)->itemDoubleClicked(Selected(d)->item(0));
            QCOMPARE(d.RowExtra(0), 1);
            QVERIFY(!descending->isChecked());
            descending->click();
            QCOMPARE(d.RowExtra(0), -1);
        });
        Trigger("acSortFields");
        TSortFieldRefList& order = m_bench.Window()->ItemSortFields();
        // After OK, the first sort key is My Rating and keeps its descending order.
        QCOMPARE(order.SortField(0)->Field()->FieldID(), int(fidRating));
        QCOMPARE(order.SortField(0)->Order(), -1);

        // A sort list left empty is refused with a message, and the dialog stays usable.
        m_bench.Hook().OnDialog(QStringLiteral("fmSelectFields"), [](QDialog& dialog) {
            auto& d = static_cast<TfmSelectFieldsBase&>(dialog);
            // This loop ends only because each call removes the current row. The column test shows
            // that a current row still exists after a removal.
            while (d.RowCount() > 0)
                d.RemoveCurrentRow();
            dialog.findChild<QPushButton*>(QStringLiteral("btOk"))->click();
            // The refused OK leaves the dialog open. Calling reject is what lets Trigger return,
            // and the key count is unchanged afterwards.
            QVERIFY(dialog.isVisible());
            dialog.reject();
        });
        const int keys = order.Count();
        Trigger("acSortFields");
        QVERIFY(m_bench.Hook().Log().contains(QStringLiteral("Please select at least one field.")));
        QCOMPARE(order.Count(), keys);
    }

    void folderFieldsOfferOnlyLookupFields_data()
    {
        QTest::addColumn<int>("level");
        // Each folder level runs once: the book level and the story level.
        QTest::newRow("books") << int(lvMain);
        QTest::newRow("stories") << int(lvSection);
    }

    void folderFieldsOfferOnlyLookupFields()
    {
        QFETCH(int, level);
        Start();
        // Switches the window to the story level before the folder menu is used.
        if (level == lvSection)
            Trigger("acSectionView");
        // "&Custom..." of the folder menu runs the field selection on the custom folder fields.
        QAction* custom = m_bench.Window()
                              ->findChild<QMenu*>(QStringLiteral("pmFolders"))
                              ->findChild<QAction*>(QStringLiteral("miCustomFolders"));
        QVERIFY(custom);
        QCOMPARE(custom->text(), QStringLiteral("&Custom..."));
        const QString genre = Field(fidGenre)->GetDisplayLabel();
        m_bench.Hook().AcceptDialog(QStringLiteral("fmSelectFields"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmSelectFieldsBase&>(dialog);
            QCOMPARE(d.windowTitle(), QStringLiteral("Folder Field Selection"));
            const QMap<QString, QStringList> offered = Offered(d);
            const TMetaInfo& meta = Root().MetaInfo();
            // Each offered caption is traced back to a field by a linear scan over the display
            // labels, stopping at the first match. That field must be a lookup field.
            for (auto it = offered.begin(); it != offered.end(); ++it) {
                for (const QString& caption : it.value()) {
                    const TDataField* field = nullptr;
                    for (int i = 0; i < meta.FieldCount() && !field; ++i)
                        field = meta.FieldAt(i)->GetDisplayLabel() == caption ? meta.FieldAt(i) : nullptr;
                    QVERIFY2(field && field->IsLookup(), qPrintable(caption));
                }
            }
            // At section level the book's own lookup fields stand under "Book".
            QCOMPARE(offered.contains(QStringLiteral("Book")), level == lvSection);
            if (level == lvSection)
                QVERIFY(offered.value(QStringLiteral("Book")).contains(genre));
            // Title must not appear in any category.
            for (const QStringList& fields : offered)
                QVERIFY(!fields.contains(Field(fidTitle)->GetDisplayLabel()));
            // Clears the selection and leaves one field: Genre at story level, Format at book
            // level.
            while (d.RowCount() > 0)
                d.RemoveCurrentRow();
            d.AddField(Field(level == lvSection ? fidGenre : fidFormat));
        });
        custom->trigger();
        // QTRY_COMPARE keeps processing events until the preset reads -2 or its timeout passes, so
        // a change made after the dialog closes is still seen.
        QTRY_COMPARE(m_bench.Window()->GroupFieldPreset, -2);
        const QString caption = Field(level == lvSection ? fidGenre : fidFormat)->GetDisplayLabel();
        // The folder caption label and the stored custom fields for this level both hold that
        // single field.
        QCOMPARE(m_bench.Window()->findChild<QLabel*>(QStringLiteral("laTreeFolders"))->text(), caption);
        QCOMPARE(Captions(*m_bench.Window()->GetCustomFolderFields(level)), QStringList {caption});
    }

    void badStoredSizesFallBackToTheDesign_data()
    {
        QTest::addColumn<int>("stored");
        // Each row stores the same bad value under all three size keys: negative, far too large,
        // or zero.
        QTest::newRow("negative") << -1;
        QTest::newRow("huge") << 99999;
        QTest::newRow("zero") << 0;
    }

    void badStoredSizesFallBackToTheDesign()
    {
        QFETCH(int, stored);
        Start();
        // The keys are written before the dialog opens, so the dialog has to read these bad values
        // when it is built.
        for (const char* name : {"Width", "Height", "TreeWidth"})
            m_bench.Window()->Settings().WriteInteger(
                QStringLiteral("SelectFieldsWindow"), QString::fromLatin1(name), stored);
        QSize size;
        m_bench.Hook().OnDialog(QStringLiteral("fmSelectFields"), [&](QDialog& dialog) {
            size = dialog.size();
            dialog.reject();
        });
        Trigger("acColumnFields");
        // The bounds only check that a usable size was chosen. For example, 99999 must not come
        // through as the width.
        QVERIFY(size.width() >= 300 && size.width() < 2000);
        QVERIFY(size.height() >= 200 && size.height() < 2000);
        // Closing stores the sizes it had.
        QCOMPARE(
            m_bench.Window()->Settings().ReadInteger(QStringLiteral("SelectFieldsWindow"), QStringLiteral("Width"), 0),
            size.width());
    }

    void reAssignIndexAsksAndCancelRenumbersNothing()
    {
        Start();
        // Records each book's index in Books order, so the check after Cancel can compare them one
        // by one.
        std::vector<int> indexes;
        for (int i = 0; i < Root().Books().Count(); ++i)
            indexes.push_back(Root().Book(i)->Index());
        QString title;
        m_bench.Hook().OnDialog(QStringLiteral("fmSelectFields"), [&](QDialog& dialog) {
            title = dialog.windowTitle();
            dialog.findChild<QPushButton*>(QStringLiteral("btCancel"))->click();
        });
        Trigger("acAssignIndex");
        // The index sequence reuses the sort-field dialog under its own title. Cancel leaves every
        // index as it was.
        QCOMPARE(title, QStringLiteral("Sort Field Selection for Index sequence"));
        for (int i = 0; i < Root().Books().Count(); ++i)
            QCOMPARE(Root().Book(i)->Index(), indexes[size_t(i)]);

        // OK numbers the books in the order chosen.
        m_bench.Hook().AcceptDialog(QStringLiteral("fmSelectFields"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmSelectFieldsBase&>(dialog);
            while (d.RowCount() > 0)
                d.RemoveCurrentRow();
            d.AddField(Field(fidTitle));
        });
        Trigger("acAssignIndex");
        const TDataField* titleField = Field(fidTitle);
        // Checks every ordered pair of books: whenever book i has a lower index than book j, its
        // title must not compare as greater.
        for (int i = 0; i < Root().Books().Count(); ++i) {
            for (int j = 0; j < Root().Books().Count(); ++j) {
                if (Root().Book(i)->Index() < Root().Book(j)->Index())
                    QVERIFY(titleField->Compare(Root().Book(i), Root().Book(j)) <= 0);
            }
        }
    }

    void renamingAuthorToWriterReachesEveryPlace()
    {
        Start();
        // Picks the first book-level folder preset that contains Author, so the folder caption
        // shows the field's name. For example, with presets [[Genre], [Author, Series]], preset
        // becomes 1 and the loop stops.
        int preset = -1;
        const auto& presets = Root().MetaInfo().DefaultFolders[lvMain];
        for (int i = 0; i < presets.size() && preset < 0; ++i)
            preset = presets[i].contains(int(fidAuthor)) ? i : -1;
        QVERIFY(preset >= 0);
        m_bench.Window()->ChooseFolderPreset(preset);
        QVERIFY(m_bench.Window()
                    ->findChild<QLabel*>(QStringLiteral("laTreeFolders"))
                    ->text()
                    .contains(QStringLiteral("Author")));

        m_bench.Hook().AcceptDialog(QStringLiteral("fmFieldNames"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmFieldNamesBase&>(dialog);
            QCOMPARE(d.windowTitle(), QStringLiteral("Field Names"));
            // Rows are found by the field's own name, which is shown in the second column, while
            // column 0 holds the editable name.
            QTreeWidgetItem* row = d.RowOf(QStringLiteral("Author"));
            QVERIFY(row);
            QVERIFY(d.RowOf(QStringLiteral("Title")));
            row->setText(0, QStringLiteral("Writer"));
            QCOMPARE(row->text(0), QStringLiteral("Writer"));
            SaveShot(d, QStringLiteral("fieldnames.png"));
        });
        Trigger("acFieldNames");
        // After OK, the new name reaches the folder caption and the folder menu, where no entry
        // mentions Author any more. It also reaches the column headers, but only if Author is one
        // of the columns.
        QCOMPARE(Field(fidAuthor)->GetLabel(), QStringLiteral("Writer"));
        QVERIFY(m_bench.Window()
                    ->findChild<QLabel*>(QStringLiteral("laTreeFolders"))
                    ->text()
                    .contains(QStringLiteral("Writer")));
        QStringList menu;
        for (QAction* entry : m_bench.Window()->findChild<QMenu*>(QStringLiteral("pmFolders"))->actions())
            menu << entry->text();
        QVERIFY(menu.join(QLatin1Char('|')).contains(QStringLiteral("Writer")));
        QVERIFY(!menu.join(QLatin1Char('|')).contains(QStringLiteral("Author")));
        QStringList headers;
        for (int i = 0; i < List()->ReportView()->model()->columnCount(); ++i)
            headers << List()->ReportView()->model()->headerData(i, Qt::Horizontal).toString();
        if (m_bench.Window()->ItemColumnFields().IndexOfField(Field(fidAuthor)) >= 0)
            QVERIFY(headers.contains(QStringLiteral("Writer")));
        // The Lists menu and the book dialog follow at once.
        m_bench.Window()->UpdateCommands();
        QStringList lists;
        for (QAction* entry : m_bench.Window()->findChildren<QAction*>()) {
            if (entry->objectName().startsWith(QStringLiteral("miLookupList")))
                lists << entry->text();
        }
        QVERIFY2(lists.filter(QRegularExpression(QStringLiteral("^Writer\\\\"))).size() == 1, qPrintable(lists.join(u'|')));
        QVERIFY2(lists.filter(QRegularExpression(QStringLiteral("^Author\\\\"))).isEmpty(), qPrintable(lists.join(u'|')));
        // Edits the first book. The book dialog's label, the Add button's tooltip and the third
        // header of the section list all use the new name.
        m_bench.Select(Root().Book(0));
        m_bench.Hook().OnDialog(QStringLiteral("fmBook"), [](QDialog& dialog) {
            QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("laAuthors"))->text(), QStringLiteral("Writer"));
            QCOMPARE(dialog.findChild<QAction*>(QStringLiteral("acAddAuthor"))->toolTip(),
                QStringLiteral("Add Writer (Ins)"));
            auto* sections = dialog.findChild<QTreeWidget*>(QStringLiteral("lvSections"));
            QCOMPARE(sections->headerItem()->text(2), QStringLiteral("Writer"));
            dialog.reject();
        });
        Trigger("acEditItem");
        // The name is kept in two places: the settings under FieldNames, and the collection file,
        // which is reloaded here into a separate root.
        QCOMPARE(
            m_bench.Window()->Settings().ReadString(QStringLiteral("FieldNames"), QStringLiteral("Author"), QString()),
            QStringLiteral("Writer"));
        {
            // Scoped so that the reloaded root is destroyed before the test goes on.
            TBookRoot saved;
            QVERIFY(saved.LoadFromFile(Root().FileName(), false));
            QCOMPARE(saved.MetaInfo().FieldByID(fidAuthor)->GetLabel(), QStringLiteral("Writer"));
        }

        // Renaming back to the field's own name clears the user's name.
        m_bench.Hook().AcceptDialog(QStringLiteral("fmFieldNames"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmFieldNamesBase&>(dialog);
            // Setting the name back to the field's own name empties the user's label and removes
            // its settings entry instead of storing "Author".
            d.RowOf(QStringLiteral("Author"))->setText(0, QStringLiteral("Author"));
        });
        Trigger("acFieldNames");
        QVERIFY(Field(fidAuthor)->Label().isEmpty());
        QVERIFY(!m_bench.Window()->Settings().ValueExists(QStringLiteral("FieldNames"), QStringLiteral("Author")));
    }

    // A field kept under a misspelt name for the files' sake is listed spelt right, and taking that
    // caption stores no name of the user's.
    void misspeltFieldIsListedSpeltRightAndStoresNothing()
    {
        Start();
        QStringList shown;
        m_bench.Hook().AcceptDialog(QStringLiteral("fmFieldNames"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmFieldNamesBase&>(dialog);
            // The row is looked up by the stored spelling, yet both of its columns show the right
            // spelling. Choosing that caption leaves the label empty and writes no settings value.
            QTreeWidgetItem* row = d.RowOf(QStringLiteral("Orginal Publication Date"));
            QVERIFY(row);
            shown << row->text(0) << row->text(1);
            row->setText(0, QStringLiteral("Original Publication Date"));
        });
        Trigger("acFieldNames");
        QCOMPARE(shown,
            (QStringList {QStringLiteral("Original Publication Date"), QStringLiteral("Original Publication Date")}));
        QVERIFY(Field(fidOrigPublicationDate)->Label().isEmpty());
        QVERIFY(!m_bench.Window()->Settings().ValueExists(
            QStringLiteral("FieldNames"), QStringLiteral("Orginal Publication Date")));
    }

    void refusedFieldNamesKeepTheRow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        // Case is ignored when names are compared: "title" clashes with another field, and
        // "AUTHOR" with this field's own name. An empty name and one over 100 characters each get
        // their own message.
        QTest::newRow("another field's name") << "title"
                                              << "Fieldname \"title\" already exists";
        QTest::newRow("same name again") << "AUTHOR"
                                         << "Fieldname \"AUTHOR\" already exists";
        QTest::newRow("empty") << ""
                               << "Please enter a name for the field.";
        QTest::newRow("500 characters") << QString(500, QLatin1Char('w'))
                                        << "A field name may have at most 100 characters.";
    }

    void refusedFieldNamesKeepTheRow()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        Start();
        m_bench.Hook().AcceptDialog(QStringLiteral("fmFieldNames"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmFieldNamesBase&>(dialog);
            QTreeWidgetItem* row = d.RowOf(QStringLiteral("Author"));
            // A refused name leaves the row at its old text, and the message goes to the hook's
            // log. The same row then accepts a new name.
            row->setText(0, name);
            QCOMPARE(row->text(0), QStringLiteral("Author"));
            // Ampersands in several places are a name like any other.
            row->setText(0, QStringLiteral("&Wri&ter&"));
            QCOMPARE(row->text(0), QStringLiteral("&Wri&ter&"));
        });
        Trigger("acFieldNames");
        QVERIFY2(m_bench.Hook().Log().contains(message), qPrintable(m_bench.Hook().Log().join(QLatin1Char('\n'))));
        // The label keeps the ampersands, while the display label drops them: "&Wri&ter&" is shown
        // as "Writer".
        QCOMPARE(Field(fidAuthor)->GetLabel(), QStringLiteral("&Wri&ter&"));
        QCOMPARE(Field(fidAuthor)->GetDisplayLabel(), QStringLiteral("Writer"));
    }

    void fieldNamesSortByEitherColumn()
    {
        Start();
        m_bench.Hook().OnDialog(QStringLiteral("fmFieldNames"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmFieldNamesBase&>(dialog);
            auto* list = d.findChild<QTreeWidget*>(QStringLiteral("lvFields"));
            // Reads one column of every row in lower case, so the order checks below ignore case.
            auto column = [list](int c) {
                QStringList texts;
                for (int i = 0; i < list->topLevelItemCount(); ++i)
                    texts << list->topLevelItem(i)->text(c).toLower();
                return texts;
            };
            QStringList sorted = column(0);
            std::sort(sorted.begin(), sorted.end());
            QCOMPARE(column(0), sorted);
            // Sorting again by the current column flips the direction to -1. Sorting by another
            // column switches to it and starts ascending with direction 1.
            d.SortBy(0);
            QCOMPARE(d.SortDirection(), -1);
            std::reverse(sorted.begin(), sorted.end());
            QCOMPARE(column(0), sorted);
            d.SortBy(1);
            QCOMPARE(d.SortColumn(), 1);
            QCOMPARE(d.SortDirection(), 1);
            sorted = column(1);
            std::sort(sorted.begin(), sorted.end());
            QCOMPARE(column(1), sorted);
            // F2 opens the current row's name for editing.
            QTest::keyClick(&d, Qt::Key_F2);
            QVERIFY(list->viewport()->findChild<QLineEdit*>());
            dialog.reject();
        });
        Trigger("acFieldNames");
    }

    void screenshotOfTheFieldSelection()
    {
        Start();
        // Fills the sort dialog with three fields so the screenshot shows rows, then rejects it so
        // the window's sort order is untouched.
        m_bench.Hook().OnDialog(QStringLiteral("fmSelectFields"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmSelectFieldsBase&>(dialog);
            d.AddField(Field(fidAuthor));
            d.AddField(Field(fidTitle));
            d.AddField(Field(fidRating));
            SaveShot(dialog, QStringLiteral("selectfields.png"));
            dialog.reject();
        });
        Trigger("acSortFields");
    }

    void aTypedDefaultGenreIsCreatedOnceAndReused()
    {
        Start();
        TLookupList* genres = Root().LookupListForFieldID(fidGenre);
        const int before = genres->Count();
        // Makes sure the genre name does not exist beforehand, so the count check below shows that
        // exactly one entry was created.
        QVERIFY(!genres->FindByName(QStringLiteral("Vellum Default Genre")));
        m_bench.Hook().AcceptDialog(QStringLiteral("fmFieldDefaults"), [](QDialog& dialog) {
            dialog.findChild<TLookupCombo*>(QStringLiteral("cbGenre"))
                ->setEditText(QStringLiteral("Vellum Default Genre"));
        });
        Trigger("acFieldDefaults");
        // Written at once, not only at exit.
        QCOMPARE(
            m_bench.Window()->Settings().ReadString(QStringLiteral("Defaults"), QStringLiteral("Genre"), QString()),
            QStringLiteral("Vellum Default Genre"));

        // Adds two books, typing only a title in each. Every other value comes from the defaults.
        for (const char* title : {"First Defaulted", "Second Defaulted"}) {
            m_bench.Hook().AcceptDialog(QStringLiteral("fmBook"), [title](QDialog& dialog) {
                QTest::keyClicks(static_cast<TfmBook&>(dialog).edTitle, QString::fromLatin1(title));
            });
            Trigger("acAddItem");
        }
        // The list grows by one, not two: the first book creates the genre and the second reuses
        // the same item.
        QCOMPARE(genres->Count(), before + 1);
        TLookupItem* genre = genres->FindByName(QStringLiteral("Vellum Default Genre"));
        QVERIFY(genre);
        int withGenre = 0;
        for (int i = 0; i < Root().Books().Count(); ++i) {
            TBook* book = Root().Book(i);
            // The books are identified by the title suffix. Counting them proves that both were
            // found and that each holds exactly that one genre item.
            if (book->MainSection().Title.endsWith(QStringLiteral("Defaulted"))) {
                QCOMPARE(book->Genres().Count(), 1);
                QCOMPARE(book->Genres().Items(0), genre);
                ++withGenre;
            }
        }
        QCOMPARE(withGenre, 2);
    }

    void aPickedEntryIsStoredByTheItemsOwnName()
    {
        Start();
        TLookupList* owners = Root().LookupListForFieldID(fidOwner);
        TLookupItem* john = owners->FindOrAdd(QStringLiteral("John Vellumsmith"));
        TLookupItem* jane = owners->FindOrAdd(QStringLiteral("Jane Vellumsmith"));
        // Two owners share one sort name, so the combo shows the sort name followed by the own
        // name in parentheses, as the check on picked shows.
        for (TLookupItem* item : {john, jane}) {
            auto* sorted = dynamic_cast<TSortLookupItem*>(item);
            QVERIFY(sorted);
            sorted->SetSortName(QStringLiteral("Vellumsmith"));
        }
        const int count = owners->Count();
        QString picked;
        m_bench.Hook().AcceptDialog(QStringLiteral("fmFieldDefaults"), [&](QDialog& dialog) {
            auto* combo = dialog.findChild<TLookupCombo*>(QStringLiteral("cbOwner"));
            // Selects by the item's row in the combo's model rather than by text, since the shown
            // text differs from the name.
            combo->setCurrentIndex(combo->ListModel()->RowOfItem(john));
            picked = combo->currentText();
        });
        Trigger("acFieldDefaults");
        QCOMPARE(picked, QStringLiteral("Vellumsmith (John Vellumsmith)"));
        // The defaults keep the item's own name, not the combo text with its sort-name prefix.
        QCOMPARE(Root().BookDefaults().Owner, QStringLiteral("John Vellumsmith"));

        m_bench.Hook().AcceptDialog(QStringLiteral("fmBook"), [](QDialog& dialog) {
            QTest::keyClicks(static_cast<TfmBook&>(dialog).edTitle, QStringLiteral("Owned By Default"));
        });
        Trigger("acAddItem");
        // The added book becomes current. It points to the same owner item, and the owner count is
        // unchanged, so no entry was made from the shown text.
        auto* book = dynamic_cast<TBook*>(m_bench.Window()->GetCurrentItem());
        QVERIFY(book);
        QCOMPARE(book->OwnerPerson, john);
        QCOMPARE(owners->Count(), count);
    }

    void fieldDefaultsCancelKeepsAndNoRatingDisablesTheBar()
    {
        Start();
        auto& defaults = Root().BookDefaults();
        // A rating of 0 makes the dialog open with No Rating checked and the rating slider
        // disabled.
        defaults.MyRating = 0;
        defaults.Format = QStringLiteral("Kept");
        m_bench.Hook().OnDialog(QStringLiteral("fmFieldDefaults"), [](QDialog& dialog) {
            QVERIFY(dialog.findChild<QCheckBox*>(QStringLiteral("cbNoRating"))->isChecked());
            QVERIFY(!dialog.findChild<QSlider*>(QStringLiteral("tbMyRating"))->isEnabled());
            QCOMPARE(
                dialog.findChild<TLookupCombo*>(QStringLiteral("cbFormat"))->currentText(), QStringLiteral("Kept"));
            SaveShot(dialog, QStringLiteral("fielddefaults.png"));
            // The Format edit is made and then cancelled, so the defaults keep "Kept".
            dialog.findChild<TLookupCombo*>(QStringLiteral("cbFormat"))->setEditText(QStringLiteral("Changed"));
            dialog.findChild<QPushButton*>(QStringLiteral("btCancel"))->click();
        });
        Trigger("acFieldDefaults");
        QCOMPARE(defaults.Format, QStringLiteral("Kept"));
    }
};

// Creates the application and runs each private slot as a test. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestFieldDialogs)
#include "tst_fielddialogs.moc"
