// The main window's lookup list commands: the Lists menu, "Edit Lists...", and the tree's and
// list's commands on a folder's lookup item, with their captions, popup entries and the save and
// rebuild after a change.

#include "editing/lookuplistmanager.h"
#include "shell/foldertree.h"
#include "shell/mainform.h"
#include "support/windowbench.h"
#include "uikit/appfolders.h"
#include "uikit/commands.h"
#include "uikit/dialogs.h"
#include "uikit/listview.h"
#include "uikit/prefs.h"

#include "model/book.h"
#include "util/regini.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

namespace {

// Returns the SHA-1 of the whole file, or an empty array when the file cannot be opened, so two
// unreadable files compare equal.
QByteArray FileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
}

} // namespace

// Every test runs against a window bench that init sets up and cleanup tears down; Start brings up
// the main window on the bench's book.
class TestLookupListCommands final : public QObject
{
    Q_OBJECT

private:
    TWindowBench m_bench;

    void Start() { m_bench.Start(); }

    TVellumbrixListView* List() const { return m_bench.List(); }
    // Finds the folder tree by its object name tvMain in the bench's main window.
    TFolderTreeView* Tree() const { return m_bench.Window()->findChild<TFolderTreeView*>(QStringLiteral("tvMain")); }
    TFolderTreeModel& TreeModel() const { return Tree()->Tree(); }
    TBookRoot& Root() const { return m_bench.Root(); }
    QAction* Action(const char* name) const { return m_bench.Action(name); }

    // Triggers the "Author" entry of the folders menu, then retries until exactly one field groups
    // the items, because the folders may not be rebuilt at once.
    void ChooseAuthorFolders()
    {
        for (QAction* entry : m_bench.Window()->findChild<QMenu*>(QStringLiteral("pmFolders"))->actions()) {
            if (entry->text() == QLatin1String("Author"))
                entry->trigger();
        }
        QTRY_COMPARE(m_bench.Window()->ItemGroupFields().Count(), 1);
    }

    // Makes the node current in the view and checks that the model reports it as selected.
    void ClickNode(TFolderNode* node)
    {
        Tree()->setCurrentIndex(TreeModel().IndexOf(node));
        QCOMPARE(TreeModel().SelectedNode(), node);
    }

    // The first author folder of the tree (not "[None]").
    TFolderNode* AuthorNode() const
    {
        // Returns the first child, in tree order, whose object is a lookup item other than the
        // "[None]" item, or null when there is none.
        for (const auto& child : TreeModel().RootNode()->Children) {
            if (dynamic_cast<TLookupItem*>(child->Object) && !dynamic_cast<TLookupItemNone*>(child->Object))
                return child.get();
        }
        return nullptr;
    }

    // Returns false both when the entry is hidden and when the menu has no entry with that object
    // name.
    bool EntryVisible(const char* menu, const char* entry) const
    {
        for (QAction* action : m_bench.Window()->findChild<QMenu*>(QString::fromLatin1(menu))->actions()) {
            if (action->objectName() == QLatin1String(entry))
                return action->isVisible();
        }
        return false;
    }

private slots:
    void init()
    {
        m_bench.SetUp();
        ClearFeatureMakers();
    }

    void cleanup() { m_bench.TearDown(); }

    void theListsMenuOpensTheManagerOnTheChosenList()
    {
        Start();
        QStringList menus;
        for (const QAction* entry : m_bench.Window()->menuBar()->actions())
            menus << entry->menu()->objectName();
        // The Lists menu must come directly after the View menu in the menu bar.
        QCOMPARE(menus.indexOf(QStringLiteral("miLists")), menus.indexOf(QStringLiteral("miView")) + 1);
        auto* main = m_bench.Window()->findChild<QMenu*>(QStringLiteral("miListsGroup0"));
        QVERIFY(main);
        // The first group menu is titled after the first lookup list group, and its captions must
        // already be in sorted order.
        QCOMPARE(main->title(), Root().MetaInfo().LookupListGroups.at(0));
        QStringList captions;
        for (const QAction* entry : main->actions())
            captions << entry->text();
        QVERIFY(captions.contains(QStringLiteral("Publisher\\Original Publisher List...")));
        QStringList sorted = captions;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(captions, sorted);

        // A hash taken before the command lets the test prove that an unchanged list causes no
        // save.
        const QByteArray before = FileHash(Root().FileName());
        int shownID = -1;
        m_bench.Hook().OnDialog(QStringLiteral("fmLookupList"), [&](QDialog& dialog) {
            shownID = static_cast<TfmLookupListBase&>(dialog).CurrentInfo()->GetID();
            dialog.accept();
        });
        // The entry miLookupList5 must open the manager on the list with ID 5.
        m_bench.Window()->findChild<QAction*>(QStringLiteral("miLookupList5"))->trigger();
        QCOMPARE(shownID, 5);
        // Nothing changed: nothing saved.
        QCOMPARE(FileHash(Root().FileName()), before);
        QCOMPARE(m_bench.Hook().Log(), QStringList {QStringLiteral("[dialog] fmLookupList")});

        // "Edit Lists..." on the edit toolbar opens the last list shown.
        QVERIFY(m_bench.Window()
                    ->findChild<QToolBar*>(QStringLiteral("tbEdit"))
                    ->actions()
                    .contains(Action("acEditLookupLists")));
        // shownID is reset so that the second check proves the manager opened again on list 5, the
        // last list shown.
        shownID = -1;
        m_bench.Hook().OnDialog(QStringLiteral("fmLookupList"), [&](QDialog& dialog) {
            shownID = static_cast<TfmLookupListBase&>(dialog).CurrentInfo()->GetID();
            dialog.reject();
        });
        Action("acEditLookupLists")->trigger();
        QCOMPARE(shownID, 5);
    }

    void folderCommandsFollowTheSelectedNodeAndRow()
    {
        Start();
        ChooseAuthorFolders();
        ClickNode(TreeModel().RootNode());
        QAction* editTree = Action("acEditLookupItemFromTree");
        QAction* manageTree = Action("acManageLookupListFromTree");
        QAction* editList = Action("acEditLookupItemFromList");
        QAction* manageList = Action("acManageLookupListFromList");
        // The top node: no tree folder; the list shows the author folders.
        QVERIFY(!editTree->isEnabled() && !editTree->isVisible());
        QCOMPARE(editTree->text(), QStringLiteral("Edit Lookup Item"));
        QCOMPARE(manageTree->text(), QStringLiteral("Manage Lookup List"));
        QCOMPARE(editList->text(), QStringLiteral("Edit Author..."));
        QCOMPARE(manageList->text(), QStringLiteral("Manage Author List"));
        QCOMPARE(m_bench.Window()->ListMode, lmFolders);
        // Selects the author's row in the list, then asks the window to recompute the actions'
        // state.
        List()->SelectRow(List()->Model()->RowOf(AuthorNode()->Item()), -1);
        m_bench.Window()->UpdateActions();
        QVERIFY(editList->isEnabled() && editList->isVisible() && manageList->isEnabled());
        // With a folder row selected, the list popup hides its remove entry, while the tree popup
        // on the top node still shows one.
        QVERIFY(!EntryVisible("pmList", "acRemoveItemProxy"));
        QVERIFY(EntryVisible("pmTree", "acRemoveItemProxy"));

        // An author folder in the tree: its commands replace Edit and Remove there.
        ClickNode(AuthorNode());
        QVERIFY(editTree->isEnabled() && editTree->isVisible() && manageTree->isEnabled());
        QCOMPARE(editTree->text(), QStringLiteral("Edit Author..."));
        // The tree's manage caption ends in "..." on an author node, while the list's caption on
        // the top node does not.
        QCOMPARE(manageTree->text(), QStringLiteral("Manage Author List..."));
        QVERIFY(!EntryVisible("pmTree", "acRemoveItemProxy"));
        QVERIFY(EntryVisible("pmTree", "acEditLookupItemFromTree"));
        // Its list shows books: no list folder.
        QCOMPARE(editList->text(), QStringLiteral("Edit Lookup Item"));
        QVERIFY(!editList->isEnabled() && !editList->isVisible());
        QVERIFY(EntryVisible("pmList", "acRemoveItemProxy"));
    }

    void editingAFolderItemSavesAndRebuildsTheTree()
    {
        Start();
        ChooseAuthorFolders();
        TFolderNode* node = AuthorNode();
        ClickNode(node);
        auto* author = static_cast<TLookupItem*>(node->Object);
        const int id = author->GetID();
        // The handler renames the author and changes its last name, then the dialog titled "Edit
        // Author" is accepted.
        m_bench.Hook().AcceptDialog(QStringLiteral("fmPersonLookupItem"), [](QDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit Author"));
            dialog.findChild<QLineEdit*>(QStringLiteral("edName"))->setText(QStringLiteral("Aaron Renamed"));
            dialog.findChild<QLineEdit*>(QStringLiteral("edLastName"))->setText(QStringLiteral("Aaaronson"));
        });
        Action("acEditLookupItemFromTree")->trigger();
        QCOMPARE(author->Name(), QStringLiteral("Aaron Renamed"));
        // The tree is searched by pointer, so the renamed author must stay the same object after
        // the rebuild.
        bool found = false;
        for (const auto& child : TreeModel().RootNode()->Children)
            found = found || child->Object == author;
        QVERIFY(found);
        // A separate root loads the file from disk, proving that the new name was saved.
        TBookRoot saved;
        QVERIFY(saved.LoadFromFile(Root().FileName(), false));
        QCOMPARE(saved.LookupListForFieldID(fidAuthor)->FindLookupByID(id)->Name(), QStringLiteral("Aaron Renamed"));
    }

    void mergingFromTheListFolderSavesAndTheTreeFollows()
    {
        Start();
        ChooseAuthorFolders();
        ClickNode(TreeModel().RootNode());
        TLookupList* authors = Root().LookupListForFieldID(fidAuthor);
        const int before = authors->Count();
        List()->SelectRow(0, -1);
        // Steps down from row 0 past any rows that are not real lookup items, including "[None]".
        while (
            !dynamic_cast<TLookupItem*>(List()->CurrentItem()) || dynamic_cast<TLookupItemNone*>(List()->CurrentItem()))
            List()->SelectRow(List()->CurrentRow() + 1, -1);
        m_bench.Window()->UpdateActions();
        int targetID = -1;
        m_bench.Hook().OnDialog(QStringLiteral("fmLookupList"), [&](QDialog& dialog) {
            auto& manager = static_cast<TfmLookupListBase&>(dialog);
            QCOMPARE(manager.CurrentInfo()->Name(), QStringLiteral("Author"));
            // Sorting the used column twice sets the order the steps below rely on, with the two
            // most used authors in rows 0 and 1.
            manager.SortByColumn(fidUsed);
            manager.SortByColumn(fidUsed);
            // The two most used authors become one.
            TVellumbrixListView* list = manager.ItemList();
            // Row 1 goes onto the merge list and row 0 becomes the target, whose ID is kept to
            // look it up in the saved file.
            list->SelectRow(1, -1);
            manager.AddToMergeList();
            list->SelectRow(0, -1);
            targetID = list->CurrentItem()->GetID();
            manager.MergeTo();
            dialog.accept();
        });
        Action("acManageLookupListFromList")->trigger();
        // Merging two authors into one shrinks the list by exactly one, both in memory and in the
        // saved file.
        QCOMPARE(authors->Count(), before - 1);
        TBookRoot saved;
        QVERIFY(saved.LoadFromFile(Root().FileName(), false));
        QCOMPARE(saved.LookupListForFieldID(fidAuthor)->Count(), before - 1);
        QVERIFY(saved.LookupListForFieldID(fidAuthor)->FindLookupByID(targetID));
        // The rebuilt tree shows only living authors.
        for (const auto& child : TreeModel().RootNode()->Children) {
            if (auto* item = dynamic_cast<TLookupItem*>(child->Object); item && !dynamic_cast<TLookupItemNone*>(item))
                QVERIFY(authors->IndexOf(item) >= 0);
        }
    }
};

QTEST_MAIN(TestLookupListCommands)
#include "tst_lookuplistcommands.moc"
