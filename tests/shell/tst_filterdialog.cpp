/*
 * Tests the filter dialog against a filter list that init builds with two criteria, a title text
 * match and a page-count lower bound, combined by OR. Each test builds a dialog over that list.
 * The dialog fills its grid with copies of the criteria, not the originals, and the test then
 * changes rows through the fields menu, direct row calls or keystrokes typed into grid editors.
 * The list itself changes only when ApplyTo is called; a rejected dialog leaves it as it was.
 */
#include "model/book.h"
#include "model/filters.h"
#include "shell/filterdialog.h"

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>
#include <QTest>

#include <memory>

namespace {

// Searches depth-first, descending into each submenu, and returns the first leaf action whose data
// equals the field ID, or null if there is none. Actions that open submenus are never matched
// themselves.
QAction* fieldAction(QMenu* menu, int fieldID)
{
    for (QAction* action : menu->actions()) {
        if (action->menu()) {
            if (QAction* found = fieldAction(action->menu(), fieldID))
                return found;
        } else if (action->data().toInt() == fieldID) {
            return action;
        }
    }
    return nullptr;
}

// A cell without an item yields an empty string, so the result always has one entry per column.
QStringList rowTexts(const QTableWidget* grid, int row)
{
    QStringList texts;
    for (int column = 0; column < grid->columnCount(); ++column)
        texts.append(grid->item(row, column) ? grid->item(row, column)->text() : QString());
    return texts;
}

} // namespace

class TestFilterDialog final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fillsRowsFromDuplicatesAndEndsWithOneEmptyRow();
    void typedBoundsOutOfRangeOrBlankBecomeNoBound();
    void okWritesRowsBackAndCancelLeavesFilter();
    void sectionLevelMenuOffersBookOnlyFields();

private:
    std::unique_ptr<TBookRoot> m_root;
    // The filter list is built on m_root, so cleanup resets it before the root.
    std::unique_ptr<TFilterFieldRefList> m_filter;
};

void TestFilterDialog::init()
{
    m_root = std::make_unique<TBookRoot>();
    m_filter = std::make_unique<TFilterFieldRefList>(m_root.get(), lvMain);
    // AddFieldFilter returns a base pointer; the casts assume title is a string field and page
    // count an integer field.
    auto* text = static_cast<TStringFilterField*>(m_filter->AddFieldFilter(m_root->MetaInfo().FieldByID(fidTitle)));
    text->SetValue(QStringLiteral("ash"));
    auto* pages = static_cast<TIntegerFilterField*>(m_filter->AddFieldFilter(m_root->MetaInfo().FieldByID(fidPageCount)));
    pages->SetLow(3);
    // With OR, the status text joins the two criteria with "OR".
    m_filter->SetCombination(TFilterFieldRefList::CombineOr);
}

void TestFilterDialog::cleanup()
{
    m_filter.reset();
    m_root.reset();
}

void TestFilterDialog::fillsRowsFromDuplicatesAndEndsWithOneEmptyRow()
{
    TfmFilterBaseNew dialog(nullptr, *m_filter, lvMain);
    QTableWidget* grid = dialog.Grid();
    // Two criteria plus the trailing empty row give 3 rows.
    QCOMPARE(grid->rowCount(), 3);
    QCOMPARE(rowTexts(grid, 0), (QStringList{"Title", "ash", ""}));
    // A text criterion has no range, so its value cell spans both the low and high columns.
    QCOMPARE(grid->columnSpan(0, TfmFilterBaseNew::ColLow), 2);
    QCOMPARE(rowTexts(grid, 1), (QStringList{"Nr of Pages", "At least 3", ""}));
    QCOMPARE(rowTexts(grid, 2), (QStringList{"", "", ""}));
    // The row holds a duplicate, so edits in the dialog do not touch the list's own filter.
    QVERIFY(dialog.RowFilter(0) != m_filter->Filter(0));
    QCOMPARE(dialog.StatusText(), QStringLiteral("(\"ash\" in Title) OR (Nr of Pages At least 3)"));

    QAction* rare = fieldAction(dialog.FieldsMenu(), fidRare);
    QVERIFY(rare);
    // The new criterion goes in before the empty row: 3 rows become 4, with Rare at index 2.
    // CriterionCount leaves out the empty row, so it is 3.
    rare->trigger();
    QCOMPARE(grid->rowCount(), 4);
    QCOMPARE(rowTexts(grid, 2), (QStringList{"Rare", "Yes or No", ""}));
    QCOMPARE(dialog.CriterionCount(), 3);

    dialog.RemoveRow(0);
    QCOMPARE(grid->rowCount(), 3);
    QCOMPARE(dialog.CriterionCount(), 2);
    // Clearing leaves only the empty row, and the status shows no criteria.
    dialog.ClearFilter();
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(dialog.StatusText(), QStringLiteral("[None]"));
}

void TestFilterDialog::typedBoundsOutOfRangeOrBlankBecomeNoBound()
{
    TfmFilterBaseNew dialog(nullptr, *m_filter, lvMain);
    // The in-place cell editors are only reached once the dialog is shown and exposed.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTableWidget* grid = dialog.Grid();
    // Opens the cell's editor, replaces its text by keystrokes, then moves the current cell to the
    // field column so the edit is committed.
    const auto typeInto = [&](int row, int column, const QString& text) {
        grid->setCurrentCell(row, column);
        grid->editItem(grid->item(row, column));
        QWidget* editor = grid->indexWidget(grid->model()->index(row, column));
        QVERIFY(editor);
        auto* line = editor->findChild<QLineEdit*>();
        QVERIFY(line);
        line->selectAll();
        QTest::keyClick(line, Qt::Key_Backspace);
        QTest::keyClicks(line, text);
        grid->setCurrentCell(row, TfmFilterBaseNew::ColField);
    };
    // The row's duplicate is checked, since edits in the grid change it and not m_filter.
    auto* pages = static_cast<TIntegerFilterField*>(dialog.RowFilter(1));
    typeInto(1, TfmFilterBaseNew::ColHigh, QStringLiteral("40"));
    QCOMPARE(pages->High(), 40);
    QCOMPARE(rowTexts(grid, 1), (QStringList{"Nr of Pages", "At least 3", "At most 40"}));
    // A blank low bound becomes -1, that is no bound; "x9" is not a number and also gives -1. With
    // both bounds -1, the description reads "N/A".
    typeInto(1, TfmFilterBaseNew::ColLow, QString());
    QCOMPARE(pages->Low(), -1);
    typeInto(1, TfmFilterBaseNew::ColHigh, QStringLiteral("x9"));
    QCOMPARE(pages->High(), -1);
    QCOMPARE(dialog.StatusText(), QStringLiteral("(\"ash\" in Title) OR (Nr of Pages N/A)"));

    auto* price = static_cast<TFloatFilterField*>(
        dialog.AddField(m_root->MetaInfo().FieldByID(fidPurchasePrice)));
    QVERIFY(price);
    // A value outside what the price field accepts is dropped to -1.0 rather than clamped.
    typeInto(2, TfmFilterBaseNew::ColLow, QStringLiteral("12345678"));
    QCOMPARE(price->Low(), -1.0);
    typeInto(2, TfmFilterBaseNew::ColHigh, QStringLiteral("12.5"));
    QCOMPARE(price->High(), 12.5);
}

void TestFilterDialog::okWritesRowsBackAndCancelLeavesFilter()
{
    {
        // The inner scope destroys the rejected dialog before the list is checked.
        TfmFilterBaseNew dialog(nullptr, *m_filter, lvMain);
        dialog.AddField(m_root->MetaInfo().FieldByID(fidRare));
        dialog.reject();
    }
    QCOMPARE(m_filter->Count(), 2);

    TfmFilterBaseNew dialog(nullptr, *m_filter, lvMain);
    dialog.RemoveRow(0);
    dialog.AddField(m_root->MetaInfo().FieldByID(fidRare));
    // After removing the title row and adding Rare, ApplyTo leaves the page bound first and Rare
    // second.
    dialog.ApplyTo(*m_filter);
    QCOMPARE(m_filter->Description(), QStringLiteral("(Nr of Pages At least 3) OR (Rare is Yes or No)"));
    // Filters written back belong to the list, not to the dialog.
    QCOMPARE(m_filter->Filter(0)->Owner(), m_filter.get());
}

void TestFilterDialog::sectionLevelMenuOffersBookOnlyFields()
{
    TfmFilterBaseNew books(nullptr, *m_filter, lvMain);
    QVERIFY(fieldAction(books.FieldsMenu(), fidPublisher));
    QVERIFY(!fieldAction(books.FieldsMenu(), fidStartPage));

    // At section level, book fields sit in a submenu titled "Book", and section-only fields such
    // as start page are offered too.
    TFilterFieldRefList sectionFilter(m_root.get(), lvSection);
    TfmFilterBaseNew sections(nullptr, sectionFilter, lvSection);
    QAction* publisher = fieldAction(sections.FieldsMenu(), fidPublisher);
    QVERIFY(publisher);
    QCOMPARE(qobject_cast<QMenu*>(publisher->parent())->title(), QStringLiteral("Book"));
    QVERIFY(fieldAction(sections.FieldsMenu(), fidStartPage));
}

QTEST_MAIN(TestFilterDialog)
#include "tst_filterdialog.moc"
