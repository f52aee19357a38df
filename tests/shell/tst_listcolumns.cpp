// The book list's columns and the tree's captions at their default sizes: a column holds its
// longest expected value beside the row's picture and its caption beside the sort image, a column
// added is seen without scrolling, sorting keeps the rows' height, and a folder caption too long
// for the tree keeps its count.

#include "editing/lookuplistmanager.h"
#include "shell/foldertree.h"
#include "shell/mainform.h"
#include "support/windowbench.h"
#include "uikit/listview.h"
#include "uikit/selectfields.h"

#include "model/book.h"
#include "model/lookup.h"
#include "model/textutil.h"

#include <QAction>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QTreeView>

// Checks, through a full main window run by TWindowBench, that report columns and folder captions
// get enough room. Helper methods find a field's logical column by scanning the model's column
// tags, add a column by having the bench's hook answer the fmSelectFields dialog that an action
// opens, and switch to folder mode through the pmFolders menu. A dialog hook must be registered
// before its action is triggered, because the dialog opens and is answered inside trigger. Each
// test sets up and starts the bench afresh and tears it down afterwards.
class TestListColumns final : public QObject
{
    Q_OBJECT

private:
    TWindowBench m_bench;

    TVellumbrixListView* List() const { return m_bench.List(); }
    QTreeView* Report() const { return List()->ReportView(); }
    TDataField* Field(int id) const { return m_bench.Root().MetaInfo().FieldByID(id); }

    // The position in the model's column list is the logical index, which stays fixed when header
    // sections are moved visually; returns -1 when no column carries the field's tag.
    int LogicalOf(int fieldID) const
    {
        const auto& columns = List()->Model()->Columns();
        for (size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].tag == fieldID)
                return int(i);
        }
        return -1;
    }

    // Columns... as the user chooses it: the field placed before the given row.
    void PlaceColumn(int fieldID, int before)
    {
        // The lambda captures by reference and runs while trigger below is still executing, so
        // Field and fieldID are live when it fires.
        m_bench.Hook().AcceptDialog(QStringLiteral("fmSelectFields"), [&](QDialog& dialog) {
            static_cast<TfmSelectFieldsBase&>(dialog).AddField(Field(fieldID), before);
        });
        m_bench.Action("acColumnFields")->trigger();
    }

    void ChooseFolders(const QString& caption)
    {
        // Menu captions may carry '&' accelerator marks, which are stripped before comparing;
        // every entry whose caption matches is triggered.
        for (QAction* entry : m_bench.Window()->findChild<QMenu*>(QStringLiteral("pmFolders"))->actions()) {
            if (entry->text().remove(QLatin1Char('&')) == caption)
                entry->trigger();
        }
        // QTRY_COMPARE polls until the window reports folder mode or the timeout fails the test.
        QTRY_COMPARE(m_bench.Window()->ListMode, lmFolders);
    }

private slots:
    void init()
    {
        m_bench.SetUp();
        m_bench.Start();
    }

    void cleanup() { m_bench.TearDown(); }

    void columnsHoldTheirLongestValue_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("position");
        // The index column is expected at logical 0 of the default layout, so this case places no
        // column; every other case inserts its field at position 1.
        QTest::newRow("index beside the row's picture") << int(fidIndex) << 0;
        QTest::newRow("isbn of 13 digits") << int(fidISBN) << 1;
        QTest::newRow("publication year caption") << int(fidPublicationYear) << 1;
        QTest::newRow("pages") << int(fidPageCount) << 1;
        QTest::newRow("purchase price") << int(fidPurchasePrice) << 1;
        QTest::newRow("publication date") << int(fidPublicationDate) << 1;
        QTest::newRow("read it") << int(fidReadIt) << 1;
    }

    void columnsHoldTheirLongestValue()
    {
        QFETCH(int, field);
        QFETCH(int, position);
        auto* book = static_cast<TBook*>(m_bench.Root().Items().Items(0));
        // Each case stores a wide value in the first book, such as six nines for the index and
        // page count or a full 13-digit ISBN. Cases left to the default, such as the publication
        // year, are measured against their caption and current value.
        switch (field) {
        case fidIndex:
            book->SetIndex(999999);
            break;
        case fidISBN:
            book->ISBN = QStringLiteral("9780306406157");
            break;
        case fidPageCount:
            book->MainSection().PageCount = 999999;
            break;
        case fidPurchasePrice:
            book->PurchasePrice = 99999990000;
            break;
        case fidPublicationDate:
            book->PublicationDate().SetFromDateTime(DateToDays(QDate(2028, 12, 28)));
            break;
        default:
            break;
        }
        // The change is committed before any measuring, so the row shows the new value when the
        // column is sized.
        m_bench.Window()->CommitChange(book);
        if (field != fidIndex)
            PlaceColumn(field, position);
        const int logical = LogicalOf(field);
        QCOMPARE(logical, position);
        // The last column stretches: this one must fit on its own.
        QVERIFY(Report()->header()->visualIndex(logical) < Report()->header()->count() - 1);
        // Sorted by it: the header shows the sort image.
        List()->ColumnClicked(logical);
        m_bench.Select(book);
        const QModelIndex cell = List()->Model()->index(List()->Model()->RowOf(book), logical);
        QVERIFY(cell.isValid());
        if (field == fidIndex)
            QVERIFY(!cell.data(Qt::DecorationRole).isNull());
        QHeaderView* header = Report()->header();
        const int width = header->sectionSize(logical);
        // The header's hint for the caption is taken after ColumnClicked, so it includes room for
        // the sort image.
        QVERIFY2(width >= header->sectionSizeHint(logical),
            qPrintable(QStringLiteral("caption needs %1, has %2").arg(header->sectionSizeHint(logical)).arg(width)));
        const int needed = Report()->sizeHintForIndex(cell).width();
        QVERIFY2(width >= needed,
            qPrintable(QStringLiteral("\"%1\" needs %2, has %3").arg(cell.data().toString()).arg(needed).arg(width)));
    }

    void addedColumnIsSeenWithoutScrolling()
    {
        // Two columns, the last stretched over the rest of the list.
        m_bench.Hook().AcceptDialog(QStringLiteral("fmSelectFields"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmSelectFieldsBase&>(dialog);
            d.AddField(Field(fidTitle), 0);
            d.AddField(Field(fidAuthor), 1);
            auto* rows = dialog.findChild<QListWidget*>(QStringLiteral("lvFields"));
            // RemoveCurrentRow acts on the list's current row, so row 2 is made current each time
            // until only Title and Author remain.
            while (d.RowCount() > 2) {
                rows->setCurrentRow(2);
                d.RemoveCurrentRow();
            }
        });
        m_bench.Action("acColumnFields")->trigger();
        QCOMPARE(Report()->header()->count(), 2);
        // Polled because the stretched last section settles only after layout; a maximum of 0
        // means there is no horizontal scrolling.
        QTRY_COMPARE(Report()->horizontalScrollBar()->maximum(), 0);
        // A column added after it: the stretched one gives its room back.
        PlaceColumn(fidPageCount, -1);
        const int logical = LogicalOf(fidPageCount);
        QHeaderView* header = Report()->header();
        QCOMPARE(header->visualIndex(logical), header->count() - 1);
        QTRY_COMPARE(Report()->horizontalScrollBar()->maximum(), 0);
        // The new column's start plus its caption hint must lie within the viewport width, so it
        // is seen without scrolling.
        QVERIFY(header->sectionViewportPosition(logical) + header->sectionSizeHint(logical)
            <= Report()->viewport()->width());
    }

    void sortOrderKeepsTheRowsInPlace()
    {
        // Unsorted at first: no sort image in the header yet.
        QCOMPARE(List()->SortColumnTag(), -1);
        // Header height and row height are captured while the list is still unsorted, as the
        // baseline for after sorting.
        const int header = Report()->header()->height();
        const QRect first = Report()->visualRect(List()->Model()->index(0, 0));
        const int before = first.height();
        QVERIFY(before > 0);
        m_bench.Hook().AcceptDialog(QStringLiteral("fmSelectFields"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmSelectFieldsBase&>(dialog);
            d.AddField(Field(fidTitle), 0);
            d.ReverseRow(0);
        });
        m_bench.Action("acSortFields")->trigger();
        // The log shows that exactly one dialog, the sort field chooser, was opened by the action.
        QCOMPARE(m_bench.Hook().Log(), QStringList {QStringLiteral("[dialog] fmSelectFields")});
        QVERIFY(List()->SortColumnTag() >= 0);
        // The first, second and last rows are checked, so a change in height anywhere down the
        // list would show.
        for (int row : {0, 1, List()->RowCount() - 1})
            QCOMPARE(Report()->visualRect(List()->Model()->index(row, 0)).height(), before);
        // The sort image in the header does not push the rows down.
        QCOMPARE(Report()->header()->height(), header);
        QCOMPARE(Report()->viewport()->mapTo(Report(), QPoint(0, 0)).y() + first.top(),
            Report()->viewport()->mapTo(Report(), QPoint(0, 0)).y() + Report()->visualRect(List()->Model()->index(0, 0)).top());
    }

    void lookupListManagerFitsColumnsToTheirEntries()
    {
        // The flag proves the hook ran at all; otherwise none of the checks inside the lambda
        // would have executed.
        bool opened = false;
        m_bench.Hook().OnDialog(QStringLiteral("fmLookupList"), [&](QDialog& dialog) {
            opened = true;
            auto& manager = static_cast<TfmLookupListBase&>(dialog);
            manager.ChooseList(m_bench.Root().MetaInfo().LookupLists().FindByFieldID(fidAuthor));
            auto* list = dialog.findChild<TVellumbrixListView*>(QStringLiteral("lvList"));
            QTreeView* view = list->ReportView();
            QHeaderView* header = view->header();
            const int columns = header->count();
            QVERIFY(columns > 3);
            for (int logical = 0; logical < columns; ++logical) {
                // The stretched last column takes whatever room is left, so it has no width of its
                // own to check.
                if (header->visualIndex(logical) == columns - 1)
                    continue; // stretched
                int widest = 0;
                for (int row = 0; row < list->RowCount(); ++row)
                    widest = std::max(widest, view->sizeHintForIndex(list->Model()->index(row, logical)).width());
                const QString caption = list->Model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
                // Every entry fits; a column without entries is as wide as its caption.
                QVERIFY2(header->sectionSize(logical) >= widest,
                    qPrintable(QStringLiteral("%1: %2 < %3").arg(caption).arg(header->sectionSize(logical)).arg(widest)));
                bool empty = true;
                for (int row = 0; row < list->RowCount() && empty; ++row)
                    empty = list->Model()->index(row, logical).data().toString().isEmpty();
                if (empty)
                    QVERIFY2(header->sectionSize(logical) <= header->sectionSizeHint(logical) + 24, qPrintable(caption));
            }
            dialog.reject();
        });
        m_bench.Action("acEditLookupLists")->trigger();
        QVERIFY(opened);
    }

    void elidedFolderCaptionKeepsItsCount()
    {
        ChooseFolders(QStringLiteral("Author"));
        auto* tree = m_bench.Window()->findChild<TFolderTreeView*>(QStringLiteral("tvMain"));
        QVERIFY(tree);
        const QAbstractItemModel* model = tree->model();
        const QModelIndex top = model->index(0, 0);
        // The longest author caption.
        QModelIndex longest;
        for (int row = 0; row < model->rowCount(top); ++row) {
            const QModelIndex index = model->index(row, 0, top);
            // Longest means the most characters, which is why the pixel width is checked
            // separately below.
            if (!longest.isValid() || index.data().toString().size() > longest.data().toString().size())
                longest = index;
        }
        const QString caption = longest.data().toString();
        // The count is the text from the last '(' onward; for a caption such as "Name (12)" it is
        // "(12)".
        const QString count = caption.mid(caption.lastIndexOf(QLatin1Char('(')));
        QVERIFY2(count.endsWith(QLatin1Char(')')), qPrintable(caption));
        tree->expand(top);
        QVERIFY(tree->fontMetrics().horizontalAdvance(caption) > 80);
        // Walks up from the tree to the widget that sits directly in a splitter; that pane must be
        // the splitter's first widget.
        QWidget* pane = tree;
        while (pane->parentWidget() && !qobject_cast<QSplitter*>(pane->parentWidget()))
            pane = pane->parentWidget();
        auto* splitter = qobject_cast<QSplitter*>(pane->parentWidget());
        QVERIFY(splitter);
        QCOMPARE(splitter->indexOf(pane), 0);
        QList<int> sizes = splitter->sizes();
        const int total = sizes[0] + sizes[1];
        // The tree pane is shrunk to its indentation plus 90 pixels, and the other pane takes the
        // rest of the original total, so the splitter's size is unchanged.
        sizes[0] = tree->indentation() + 90;
        sizes[1] = total - sizes[0];
        splitter->setSizes(sizes);
        // Polled until the item's rectangle is narrower than the full caption, which forces the
        // caption to be elided.
        QTRY_VERIFY(tree->visualRect(longest).width() < tree->fontMetrics().horizontalAdvance(caption));
        const QString shown = tree->ShownCaption(longest);
        // The shown caption keeps the whole count at its end, marks the cut with an ellipsis
        // character, and fits the item's rectangle.
        QVERIFY2(shown.endsWith(count), qPrintable(shown));
        QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
        QVERIFY(tree->fontMetrics().horizontalAdvance(shown) <= tree->visualRect(longest).width());
    }
};

QTEST_MAIN(TestListColumns)
#include "tst_listcolumns.moc"
