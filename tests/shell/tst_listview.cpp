/*
 * Exercises TVellumbrixListView on its own over five books built here. The list starts with a
 * Title column of width 120, an Author column of width 90, and an empty sort list. init and the
 * refills in the tests follow the order SetListMode, SetItems, RefreshList. Header clicks and
 * stored widths are written into the TSortFieldRefList and TColumnFieldRefList given to the view,
 * so the tests read those lists as well as the rows. Topics are header sorting, folder ordering,
 * keeping the current item across refills, row fallback, type-ahead, quick-search filtering,
 * stored column widths and the icon style.
 */
#include "model/book.h"
#include "model/filters.h"
#include "uikit/listview.h"

#include <QHeaderView>
#include <QListView>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <memory>

// Five books (names invented), added in this order so that ID order differs from title order:
//
//   "Salt Harbour"   Corrow      "Ember Road"   Brandwick   "Two Winters"   Aldane
//   "Quiet Stars"    Aldane      "Ash Notes"    (none)

namespace {

// The author is credited through the entry FindOrAdd returns from the author lookup list, so the
// two Aldane books share one entry. An empty author adds no credit, which leaves that book's
// Author cell empty.
TBook* addBook(TBookRoot& root, const QString& title, const QString& author)
{
    TBook* book = root.AddBook();
    book->MainSection().Title = title;
    if (!author.isEmpty())
        book->MainSection().Credits().AddCredit(fidAuthor,
                                                root.LookupListForFieldID(fidAuthor)->FindOrAdd(author));
    book->GetID();
    return book;
}

// The lookup list ends up with three authors, Corrow, Brandwick and Aldane, which the folder-mode
// test lists as folders.
std::unique_ptr<TBookRoot> makeCollection()
{
    auto root = std::make_unique<TBookRoot>();
    addBook(*root, QStringLiteral("Salt Harbour"), QStringLiteral("Corrow"));
    addBook(*root, QStringLiteral("Ember Road"), QStringLiteral("Brandwick"));
    addBook(*root, QStringLiteral("Two Winters"), QStringLiteral("Aldane"));
    addBook(*root, QStringLiteral("Quiet Stars"), QStringLiteral("Aldane"));
    addBook(*root, QStringLiteral("Ash Notes"), QString());
    return root;
}

} // namespace

class TestListView final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rowsShowColumnTextsOnRequest();
    void headerClickSortsAscendingThenDescending();
    void headerClickReplacesSeveralKeys();
    void equalKeysKeepIDOrderEvenDescending();
    void folderRowsFollowFolderSortOrder();
    void selectionKeptAcrossRefill();
    void selectRowFallsBackToTopRowThenFirst();
    void typeAheadFindsFirstRowOfFirstSortKey();
    void quickSearchNarrowsAndClearsBack();
    void columnWidthsStoredBack();
    void iconStyleShowsThumbnails();

private:
    // Reads the display text of every row of the given column, in the order the view currently
    // shows them.
    QStringList rowTexts(int column = 0) const;
    // Clicks the header of the column of the given field.
    void clickHeaderOf(int fieldID);

    std::unique_ptr<TBookRoot> m_root;
    std::unique_ptr<TColumnFieldRefList> m_columns;
    std::unique_ptr<TSortFieldRefList> m_sort;
    std::unique_ptr<TVellumbrixListView> m_view;
};

void TestListView::init()
{
    m_root = makeCollection();
    TMetaInfo& meta = m_root->MetaInfo();
    m_columns = std::make_unique<TColumnFieldRefList>(m_root.get(), lvMain);
    m_columns->AddColumnField(meta.FieldByID(fidTitle), 120);
    m_columns->AddColumnField(meta.FieldByID(fidAuthor), 90);
    m_sort = std::make_unique<TSortFieldRefList>(m_root.get(), lvMain);
    m_view = std::make_unique<TVellumbrixListView>();
    // The view is sized and shown before it is filled, so header sections have real geometry for
    // the mouse clicks in the tests.
    m_view->resize(400, 300);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    m_view->SetListMode(lmItems, m_columns.get(), m_sort.get());
    m_view->SetItems(m_root->Books());
    // Neither an item nor a row is asked for here, so the refill applies its own default choice of
    // current row.
    m_view->RefreshList(nullptr, -1);
}

void TestListView::cleanup()
{
    m_view.reset();
    m_sort.reset();
    m_columns.reset();
    // The view goes first, because it was given raw pointers to the column and sort lists.
    m_root.reset();
}

QStringList TestListView::rowTexts(int column) const
{
    QStringList texts;
    const TItemListModel* model = m_view->Model();
    for (int row = 0; row < model->rowCount(); ++row)
        texts.append(model->index(row, column).data().toString());
    return texts;
}

void TestListView::clickHeaderOf(int fieldID)
{
    QHeaderView* header = m_view->ReportView()->header();
    int section = -1;
    // A section matches when its TagRole equals the field ID; if several sections matched, the
    // last one would win. Folder mode uses tag 0.
    for (int i = 0; i < header->count(); ++i) {
        if (m_view->Model()->headerData(i, Qt::Horizontal, TItemListModel::TagRole).toInt() == fieldID)
            section = i;
    }
    QVERIFY(section >= 0);
    // The click goes to the middle of the section, in the coordinates of the header's viewport.
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

void TestListView::rowsShowColumnTextsOnRequest()
{
    const TItemListModel* model = m_view->Model();
    QCOMPARE(model->columnCount(), 2);
    QCOMPARE(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Title"));
    QCOMPARE(model->headerData(1, Qt::Horizontal, TItemListModel::TagRole).toInt(), int(fidAuthor));
    // Without sort keys the rows stand in ID order.
    QCOMPARE(rowTexts(0), (QStringList{"Salt Harbour", "Ember Road", "Two Winters", "Quiet Stars", "Ash Notes"}));
    QCOMPARE(rowTexts(1), (QStringList{"Corrow", "Brandwick", "Aldane", "Aldane", ""}));
    QCOMPARE(m_view->ReportView()->header()->sectionSize(0), 120);

    // While the list is being refilled nothing is answered.
    m_view->Clear();
    QCOMPARE(model->rowCount(), 0);
    QVERIFY(!model->data(model->index(0, 0), Qt::DisplayRole).isValid());
}

void TestListView::headerClickSortsAscendingThenDescending()
{
    QSignalSpy sorted(m_view.get(), &TVellumbrixListView::headerSortChanged);
    QCOMPARE(m_view->SortColumnTag(), -1);

    // The first click replaces the empty sort list with Title ascending, Order 1. The second flips
    // it to -1, and the third flips it back to 1.
    clickHeaderOf(fidTitle);
    QCOMPARE(sorted.count(), 1);
    QCOMPARE(m_sort->Count(), 1);
    QCOMPARE(m_sort->SortField(0)->Field()->FieldID(), int(fidTitle));
    QCOMPARE(m_sort->SortField(0)->Order(), 1);
    QCOMPARE(rowTexts(), (QStringList{"Ash Notes", "Ember Road", "Quiet Stars", "Salt Harbour", "Two Winters"}));
    QCOMPARE(m_view->SortColumnTag(), int(fidTitle));
    QVERIFY(m_view->SortAscending());
    const QVariant ascending = m_view->Model()->headerData(0, Qt::Horizontal, Qt::DecorationRole);
    QVERIFY(ascending.isValid());
    // Only the sorted column carries a header image; ascending and descending use images with
    // different cache keys.
    QVERIFY(!m_view->Model()->headerData(1, Qt::Horizontal, Qt::DecorationRole).isValid());

    clickHeaderOf(fidTitle);
    QCOMPARE(m_sort->Count(), 1);
    QCOMPARE(m_sort->SortField(0)->Order(), -1);
    QCOMPARE(rowTexts(), (QStringList{"Two Winters", "Salt Harbour", "Quiet Stars", "Ember Road", "Ash Notes"}));
    QCOMPARE(m_view->SortColumnTag(), int(fidTitle));
    QVERIFY(!m_view->SortAscending());
    const QVariant descending = m_view->Model()->headerData(0, Qt::Horizontal, Qt::DecorationRole);
    QVERIFY(descending.value<QIcon>().cacheKey() != ascending.value<QIcon>().cacheKey());

    clickHeaderOf(fidTitle);
    QCOMPARE(m_sort->SortField(0)->Order(), 1);
    QVERIFY(m_view->SortAscending());
}

void TestListView::headerClickReplacesSeveralKeys()
{
    TMetaInfo& meta = m_root->MetaInfo();
    // The list starts with two keys, Author descending then Title ascending; a click on the first
    // key's column leaves just Author, flipped to ascending.
    m_sort->AddSortField(meta.FieldByID(fidAuthor), -1);
    m_sort->AddSortField(meta.FieldByID(fidTitle), 1);
    m_view->ShowSortIndicator();
    m_view->SortList();
    QCOMPARE(m_view->SortColumnTag(), int(fidAuthor));
    QVERIFY(!m_view->SortAscending());

    // The current book stays current while the rows move.
    m_view->RefreshList(m_root->Book(3), -1);
    clickHeaderOf(fidAuthor);
    QCOMPARE(m_sort->Count(), 1);
    QCOMPARE(m_sort->SortField(0)->Field()->FieldID(), int(fidAuthor));
    QCOMPARE(m_sort->SortField(0)->Order(), 1);
    // Ascending by author puts the book with no author first, at "", ahead of Aldane.
    QCOMPARE(rowTexts(1), (QStringList{"", "Aldane", "Aldane", "Brandwick", "Corrow"}));
    QCOMPARE(m_view->CurrentItem(), m_root->Book(3));
}

void TestListView::equalKeysKeepIDOrderEvenDescending()
{
    clickHeaderOf(fidAuthor);
    clickHeaderOf(fidAuthor);
    QCOMPARE(m_sort->SortField(0)->Order(), -1);
    // The two Aldane books compare equal and stay in ID order.
    QCOMPARE(rowTexts(0), (QStringList{"Salt Harbour", "Ember Road", "Two Winters", "Quiet Stars", "Ash Notes"}));
}

void TestListView::folderRowsFollowFolderSortOrder()
{
    TLookupList* authors = m_root->LookupListForFieldID(fidAuthor);
    std::vector<TDataItem*> folders;
    for (int i = 0; i < authors->Count(); ++i)
        folders.push_back(authors->Item(i));
    QSignalSpy flipped(m_view.get(), &TVellumbrixListView::groupSortOrderChanged);
    // In folder mode the rows are lookup entries rather than books. No column or sort lists are
    // passed, and the caption becomes the single column header.
    m_view->SetListMode(lmFolders, nullptr, nullptr, QStringLiteral("Author"));
    m_view->SetItems(folders);
    m_view->RefreshList(nullptr, -1);
    QCOMPARE(m_view->Model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Author"));
    QCOMPARE(rowTexts(), (QStringList{"Aldane", "Brandwick", "Corrow"}));
    QCOMPARE(m_view->SortColumnTag(), 0);
    QVERIFY(m_view->SortAscending());

    // Tag 0 is the folder column. Clicking it flips the group order to -1, announces -1, reverses
    // the rows and makes the top row current.
    clickHeaderOf(0);
    QCOMPARE(flipped.count(), 1);
    QCOMPARE(flipped.at(0).at(0).toInt(), -1);
    QCOMPARE(m_view->GroupSortOrder(), -1);
    QCOMPARE(rowTexts(), (QStringList{"Corrow", "Brandwick", "Aldane"}));
    QVERIFY(!m_view->SortAscending());
    QCOMPARE(m_view->CurrentRow(), 0);
}

void TestListView::selectionKeptAcrossRefill()
{
    clickHeaderOf(fidTitle);
    TBook* quiet = m_root->Book(3);
    // Ascending by title gives Ash Notes, Ember Road, Quiet Stars, so Quiet Stars is row 2.
    m_view->RefreshList(quiet, -1);
    QCOMPARE(m_view->CurrentItem(), quiet);
    QCOMPARE(m_view->CurrentRow(), 2);

    // A refill with the rows in another order finds the same book again.
    TDataItem* remembered = m_view->CurrentItem();
    m_view->Clear();
    m_sort->SortField(0)->SetOrder(-1);
    m_view->SetItems(m_root->Books());
    // Descending gives Two Winters, Salt Harbour, Quiet Stars, so the book is found again at row
    // 2, now as the only selected item.
    m_view->RefreshList(remembered, -1);
    QCOMPARE(m_view->CurrentItem(), quiet);
    QCOMPARE(m_view->CurrentRow(), 2);
    TDataRefList selected;
    m_view->GetSelectedItems(selected);
    QCOMPARE(selected.Count(), 1);
    QCOMPARE(selected.Items(0), quiet);

    QSignalSpy current(m_view.get(), &TVellumbrixListView::currentItemChanged);
    // Down moves to row 3 and emits currentItemChanged once, carrying the new current item.
    QTest::keyClick(m_view->ReportView(), Qt::Key_Down);
    QCOMPARE(current.count(), 1);
    QCOMPARE(current.at(0).at(0).value<TDataItem*>(), m_view->CurrentItem());
    QCOMPARE(m_view->CurrentRow(), 3);
}

void TestListView::selectRowFallsBackToTopRowThenFirst()
{
    m_view->RefreshList(nullptr, 3);
    QCOMPARE(m_view->CurrentRow(), 3);
    // Row 9 does not exist among five rows, so the current row falls back to 0.
    m_view->RefreshList(nullptr, 9);
    QCOMPARE(m_view->CurrentRow(), 0);
    m_view->SelectRow(4, -1);
    QCOMPARE(m_view->CurrentRow(), 4);
    m_view->Clear();
    m_view->SetItems(std::vector<TDataItem*>{});
    // With no items at all, there is no current row, -1, and no current item.
    m_view->RefreshList(nullptr, -1);
    QCOMPARE(m_view->CurrentRow(), -1);
    QCOMPARE(m_view->CurrentItem(), nullptr);
}

void TestListView::typeAheadFindsFirstRowOfFirstSortKey()
{
    QSignalSpy typed(m_view.get(), &TVellumbrixListView::searchTextChanged);
    // Without sort keys typing finds nothing and leaves the selection alone.
    m_view->SelectRow(1, -1);
    // With no sort key there is no column to search, so row 1 stays current, yet the typed text is
    // still announced.
    QTest::keyClicks(m_view->ReportView(), QStringLiteral("q"));
    QCOMPARE(m_view->CurrentRow(), 1);
    QVERIFY(typed.count() >= 1);

    m_sort->AddSortField(m_root->MetaInfo().FieldByID(fidAuthor), 1);
    m_view->SortList();
    m_view->SelectRow(4, -1);
    // Ascending by author gives "", Aldane, Aldane, Brandwick, Corrow. "ALD" finds row 1, the
    // first Aldane, regardless of case; "x" matches nothing and returns -1. KeyboardSearch("b")
    // moves to Brandwick at row 3.
    QCOMPARE(m_view->FindRow(QStringLiteral("ALD")), 1);
    QCOMPARE(m_view->FindRow(QStringLiteral("x")), -1);
    m_view->KeyboardSearch(QStringLiteral("b"));
    QCOMPARE(m_view->CurrentRow(), 3);
    QCOMPARE(typed.last().at(0).toString(), QStringLiteral("b"));
}

void TestListView::quickSearchNarrowsAndClearsBack()
{
    TFilterFieldRefList filter(m_root.get(), lvMain);
    // The rows are rebuilt from the books that match, in the order Books() returns them.
    const auto showFiltered = [&] {
        std::vector<TDataItem*> shown;
        for (TDataItem* book : m_root->Books()) {
            if (filter.Matches(book))
                shown.push_back(book);
        }
        m_view->Clear();
        m_view->SetItems(shown);
        m_view->RefreshList(nullptr, -1);
    };
    // Of the five books, only the two by Aldane match.
    filter.ApplyQuickSearch(QStringLiteral("ALDANE"));
    showFiltered();
    QCOMPARE(rowTexts(), (QStringList{"Two Winters", "Quiet Stars"}));
    QCOMPARE(filter.Description(), QStringLiteral("(\"ALDANE\" anywhere)"));

    // Of the five books, only Ember Road matches this pattern.
    filter.ApplyQuickSearch(QStringLiteral("r?ad"));
    showFiltered();
    QCOMPARE(rowTexts(), (QStringList{"Ember Road"}));

    // An empty quick search clears every filter field, so all five books come back.
    filter.ApplyQuickSearch(QString());
    showFiltered();
    QCOMPARE(m_view->RowCount(), 5);
    QCOMPARE(filter.Count(), 0);
}

void TestListView::columnWidthsStoredBack()
{
    QHeaderView* header = m_view->ReportView()->header();
    header->resizeSection(1, 155);
    // Moving section 1 to the front and storing rewrites the column list in visual order: Author
    // first, at width 155, then Title.
    header->moveSection(1, 0);
    m_view->StoreColumnWidths();
    QCOMPARE(m_columns->Count(), 2);
    QCOMPARE(m_columns->ColumnField(0)->Field()->FieldID(), int(fidAuthor));
    QCOMPARE(m_columns->ColumnField(0)->Width(), 155);
    QCOMPARE(m_columns->ColumnField(1)->Field()->FieldID(), int(fidTitle));

    // Leaving the mode stores them as well; coming back builds the columns in the stored order.
    header->resizeSection(header->logicalIndex(0), 60);
    m_view->SetListMode(lmFolders, nullptr, nullptr, QStringLiteral("Author"));
    QCOMPARE(m_columns->ColumnField(0)->Width(), 60);
    m_view->SetListMode(lmItems, m_columns.get(), m_sort.get());
    // Coming back builds Author as logical column 0, at the stored width of 60.
    QCOMPARE(m_view->Model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Author"));
    QCOMPARE(header->sectionSize(0), 60);
}

void TestListView::iconStyleShowsThumbnails()
{
    TThumbnail picture;
    // A solid fill lets any pixel of the cover be compared against the same value.
    picture.Fill(0xff2060a0u);
    TBook* covered = m_root->Book(1);
    QVERIFY(covered->SetThumbnail(&picture));
    m_view->RefreshList(covered, -1);

    // The current item survives the switch to the icon view and the switch back to the report
    // view.
    m_view->SetViewStyle(lvsIcon);
    QCOMPARE(m_view->ViewStyle(), int(lvsIcon));
    QVERIFY(m_view->IconView()->isVisible());
    QVERIFY(!m_view->ReportView()->isVisible());
    QCOMPARE(m_view->CurrentItem(), covered);

    const TItemListModel* model = m_view->Model();
    const int row = model->RowOf(covered);
    const QModelIndex index = model->index(row, 0);
    QCOMPARE(index.data(Qt::DisplayRole).toString(), covered->GetCaption());
    const QPixmap cover = index.data(Qt::DecorationRole).value<QPixmap>();
    // In the icon style, the decoration is the cover scaled to 32 by 32 pixels.
    QCOMPARE(cover.size(), QSize(32, 32));
    QCOMPARE(cover.toImage().pixel(5, 5), QRgb(0xff2060a0u));
    // A book without a cover shows its built-in large image, not the cover of another.
    const QPixmap plain = model->index(model->RowOf(m_root->Book(0)), 0).data(Qt::DecorationRole).value<QPixmap>();
    QVERIFY(plain.isNull() || plain.toImage().pixel(5, 5) != QRgb(0xff2060a0u));

    m_view->SetViewStyle(lvsReport);
    QVERIFY(m_view->ReportView()->isVisible());
    QCOMPARE(m_view->CurrentItem(), covered);
    // Column 1 still answers with the author text after switching back to the report view.
    QCOMPARE(model->index(row, 1).data().toString(), QStringLiteral("Brandwick"));
}

QTEST_MAIN(TestListView)
#include "tst_listview.moc"
