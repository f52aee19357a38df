// The folder tree control offscreen: opening folders with the view, the state brought back after a
// rebuild, and a drop of a book node onto another folder.

#include "folderfixture.h"

#include "shell/foldertree.h"

#include <QMimeData>
#include <QSignalSpy>
#include <QtTest>

using namespace folderfixture;

namespace {

// Drives a folder tree view offscreen over a small collection from the fixture. The collection is
// arranged by the preset passed as kGenreThenAuthor, so genre folders such as Fantasy hold author
// folders such as Corrow, and those hold book nodes. init wires the model in a fixed order,
// SetRoot, SetFolderFields, CreateRootNode and RebuildTree, before RestoreState and showing the
// view. The tests check three things: open folders and the selected book come back after a rebuild
// without a nodeSelected signal, collapsing clears a node's Expanded flag, and a drop moves a book
// onto a folder but is refused on a book.
constexpr int kGenreThenAuthor = 5;

// Returns the first child of parent, in column 0, whose display text equals text exactly, or an
// invalid index when no child matches; callers verify the result where a miss matters.
QModelIndex childNamed(const QAbstractItemModel& model, const QModelIndex& parent, const QString& text)
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        if (index.data().toString() == text)
            return index;
    }
    return {};
}

} // namespace

class TestFolderTree final : public QObject
{
    Q_OBJECT

private slots:
    // Every test gets a fresh collection, field list and view, so expansion or selection left by
    // one test cannot leak into the next.
    void init()
    {
        m_root = makeCollection();
        m_fields = std::make_unique<TGroupFieldRefList>(m_root.get(), 0);
        TFolderLogic::ApplyFolderPreset(*m_fields, m_root->MetaInfo(), lvMain, kGenreThenAuthor, nullptr);
        m_view = std::make_unique<TFolderTreeView>();
        m_view->resize(300, 400);
        TFolderTreeModel& tree = m_view->Tree();
        tree.SetRoot(m_root.get());
        tree.Logic().SetFolderFields(m_fields.get());
        tree.CreateRootNode();
        tree.RebuildTree();
        // Restoring an empty TState gives the starting layout the first test relies on, with the
        // top node already expanded.
        tree.RestoreState(TState(), nullptr, true);
        m_view->show();
        // Clicks and visualRect need a mapped window; if it never appears, the QVERIFY aborts the
        // test here.
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }
    void cleanup()
    {
        // The view goes first, since its model was handed raw pointers to the field list and the
        // root.
        m_view.reset();
        m_fields.reset();
        m_root.reset();
    }

    void openFoldersAndSelectionSurviveARebuild()
    {
        TFolderTreeModel& tree = m_view->Tree();
        const QModelIndex top = tree.index(0, 0);
        QVERIFY(m_view->isExpanded(top));

        // The user opens Fantasy and Corrow and clicks a book.
        QModelIndex fantasy = childNamed(tree, top, "Fantasy");
        m_view->expand(fantasy);
        QModelIndex corrow = childNamed(tree, fantasy, "Corrow");
        QVERIFY(corrow.isValid());
        m_view->expand(corrow);
        QModelIndex book = childNamed(tree, corrow, "Salt Harbour - Corrow");
        QVERIFY(book.isValid());
        // The spy starts only now, so it counts just the click below and whatever the later
        // restore might emit.
        QSignalSpy selected(&tree, &TFolderTreeModel::nodeSelected);
        // Scrolling first puts the book's rectangle inside the viewport, so the click at its
        // centre lands on it.
        m_view->scrollTo(book);
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, m_view->visualRect(book).center());
        QCOMPARE(selected.count(), 1);
        QCOMPARE(tree.SelectedNode(), tree.NodeOf(book));

        TState state;
        tree.SaveState(state);
        // The rebuild replaces the model's rows, so the indexes are looked up again by name after
        // the restore.
        tree.RebuildTree();
        tree.RestoreState(state, nullptr, true);

        fantasy = childNamed(tree, tree.index(0, 0), "Fantasy");
        corrow = childNamed(tree, fantasy, "Corrow");
        book = childNamed(tree, corrow, "Salt Harbour - Corrow");
        QVERIFY(m_view->isExpanded(fantasy));
        QVERIFY(m_view->isExpanded(corrow));
        // Humour was never opened, so it must stay closed; restoring does not simply expand every
        // folder.
        QVERIFY(!m_view->isExpanded(childNamed(tree, tree.index(0, 0), "Humour")));
        QCOMPARE(m_view->currentIndex(), book);
        QVERIFY(m_view->selectionModel()->isSelected(book));
        QCOMPARE(tree.SelectedNode(), tree.NodeOf(book));
        // Restoring is the window's own doing: not reported as a user selection.
        QCOMPARE(selected.count(), 1);
    }

    void closingAFolderIsRemembered()
    {
        TFolderTreeModel& tree = m_view->Tree();
        const QModelIndex fantasy = childNamed(tree, tree.index(0, 0), "Fantasy");
        m_view->expand(fantasy);
        // The node's Expanded flag follows the view's expand and collapse, which is what SaveState
        // can later record.
        QVERIFY(tree.NodeOf(fantasy)->Expanded);
        m_view->collapse(fantasy);
        QVERIFY(!tree.NodeOf(fantasy)->Expanded);
    }

    void droppingABookNodeOnAFolderMovesIt()
    {
        TFolderTreeModel& tree = m_view->Tree();
        const QModelIndex top = tree.index(0, 0);
        const QModelIndex fantasy = childNamed(tree, top, "Fantasy");
        m_view->expand(fantasy);
        const QModelIndex brandwick = childNamed(tree, fantasy, "Brandwick");
        m_view->expand(brandwick);
        const QModelIndex book = childNamed(tree, brandwick, "Ember Road - Brandwick");
        m_view->setCurrentIndex(book);
        const QModelIndex horror = childNamed(tree, top, "Horror");
        QVERIFY(horror.isValid());

        QSignalSpy about(m_view.get(), &TFolderTreeView::aboutToMoveItems);
        QSignalSpy moved(m_view.get(), &TFolderTreeView::itemsMoved);
        // The payload comes from the model, as a real drag from the view would produce it; the
        // unique_ptr owns it because the events only borrow it.
        std::unique_ptr<QMimeData> data(tree.mimeData({book}));
        QVERIFY(data);
        const QPointF point = m_view->visualRect(horror).center();
        // The events follow the order a real drag delivers: enter, then move, then drop, all at
        // the centre of the Horror folder.
        QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(m_view->viewport(), &enter);
        QDragMoveEvent move(point.toPoint(), Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(m_view->viewport(), &move);
        QVERIFY(move.isAccepted());
        QDropEvent drop(point, Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(m_view->viewport(), &drop);

        QCOMPARE(about.count(), 1);
        QCOMPARE(moved.count(), 1);
        // The single argument of itemsMoved reports 1, the one book dragged.
        QCOMPARE(moved.first().first().toInt(), 1);
        // The move rewrote the book's genre to the folder it was dropped on.
        QCOMPARE(bookTitled(*m_root, "Ember Road")->Genres().GetText(), QStringLiteral("Horror"));

        // A book is no place to drop on.
        QDragMoveEvent onBook(m_view->visualRect(book).center(), Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(m_view->viewport(), &onBook);
        // The same payload over a book node is rejected, so no second move could follow.
        QVERIFY(!onBook.isAccepted());
    }

private:
    std::unique_ptr<TBookRoot> m_root;
    std::unique_ptr<TGroupFieldRefList> m_fields;
    std::unique_ptr<TFolderTreeView> m_view;
};

QTEST_MAIN(TestFolderTree)
#include "tst_foldertree.moc"
