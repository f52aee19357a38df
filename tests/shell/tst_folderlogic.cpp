// The folder tree without a window: which folders appear and how many objects they hold, what
// lies under a folder, presets, what a drop does to the dropped books, and the tree state across
// a rebuild.

#include "folderfixture.h"

#include "browse/foldertreemodel.h"

#include <QtTest>

using namespace folderfixture;

namespace {

// The list beside the tree: shows what the tree asks for and records the row it is told to select.
class FakeList final : public IFolderListHost
{
public:
    // Keeps the tree so ShowNodeInList can ask it for the node's list mode and children.
    explicit FakeList(TFolderTreeModel& tree)
        : m_tree(tree)
    { }
    const TDataRefList& ListItems() const override { return items; }
    int FocusedRow() const override { return focusedRow; }
    int TopRow() const override { return topRow; }
    // Reports at most one selected item: the focused row, and only when it lies within the list.
    void GetSelectedItems(TDataRefList& list) const override
    {
        if (focusedRow >= 0 && focusedRow < items.Count())
            list.Add(items.Items(focusedRow));
    }
    // Clears first and fills only when the list mode is nonzero, so a node with mode 0 shows an
    // empty list. The node is recorded for later checks.
    void ShowNodeInList(TFolderNode* node) override
    {
        items.Clear();
        shownNode = node;
        if (m_tree.GetListMode(node) != 0)
            m_tree.GetNodeChildren(node, items);
    }
    // Focuses the given item's row. A null or absent item falls back to row 0 when there are rows,
    // else -1. Example: items {Two Winters, Salt Harbour} with Salt Harbour gives row 1.
    void RefreshList(TDataItem* item, int top) override
    {
        focusedRow = item ? items.IndexOf(item) : -1;
        if (focusedRow < 0 && items.Count() > 0)
            focusedRow = 0;
        topRow = top;
    }

    // The fields are public so tests can read them directly; -1 means no row and null means no
    // node shown.
    TDataRefList items;
    int focusedRow = -1;
    int topRow = -1;
    TFolderNode* shownNode = nullptr;

private:
    TFolderTreeModel& m_tree;
};

// Returns a new heap list that the caller must own; init stores it in m_fields. No custom list is
// passed, so preset -2 cannot be used through this helper.
TGroupFieldRefList* presetFields(TBookRoot& root, int preset)
{
    auto* fields = new TGroupFieldRefList(&root, 0);
    TFolderLogic::ApplyFolderPreset(*fields, root.MetaInfo(), lvMain, preset, nullptr);
    return fields;
}

// presetsFillTheFolderFields shows that this preset gives "Genre / Author" at book level.
constexpr int kGenreThenAuthor = 5;

// Folder nodes by caption path, e.g. {"Fantasy", "Corrow"} below the top node.
TFolderNode* nodeAt(TFolderTreeModel& tree, const QStringList& captions)
{
    // Descends one caption at a time and returns null as soon as a level lacks the caption. The
    // inner loop does not stop at a match, so with equal captions the last child wins.
    TFolderNode* node = tree.RootNode();
    for (const QString& caption : captions) {
        TFolderNode* next = nullptr;
        for (const auto& child : node->Children) {
            if (child->Caption() == caption)
                next = child.get();
        }
        if (!next)
            return nullptr;
        node = next;
    }
    return node;
}

// Lists each expanded child's slash-joined path, then its expanded descendants, joined by "; ". A
// collapsed child hides its whole subtree. Example: Fantasy and Fantasy/Corrow expanded, plus
// Humour, give "Fantasy; Fantasy/Corrow; Humour".
QString expandedPaths(const TFolderNode* node, const QString& prefix = {})
{
    QStringList paths;
    for (const auto& child : node->Children) {
        if (!child->Expanded)
            continue;
        const QString path = prefix.isEmpty() ? child->Caption() : prefix + QLatin1Char('/') + child->Caption();
        paths.append(path);
        const QString below = expandedPaths(child.get(), path);
        if (!below.isEmpty())
            paths.append(below);
    }
    return paths.join(QStringLiteral("; "));
}

} // namespace

class TestFolderLogic final : public QObject
{
    Q_OBJECT

private slots:
    // Each test starts from a fresh collection with genre-then-author folders, and the logic is
    // given pointers to both.
    void init()
    {
        m_root = makeCollection();
        m_fields.reset(presetFields(*m_root, kGenreThenAuthor));
        m_logic = std::make_unique<TFolderLogic>();
        m_logic->SetRoot(m_root.get());
        m_logic->SetFolderFields(m_fields.get());
    }
    void cleanup()
    {
        // The logic points at the fields and the root, so it goes first.
        m_logic.reset();
        m_fields.reset();
        m_root.reset();
    }

    void presetsFillTheFolderFields_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("preset");
        QTest::addColumn<QString>("expected");
        QTest::newRow("genre then author") << int(lvMain) << kGenreThenAuthor << "Genre / Author";
        QTest::newRow("first book preset") << int(lvMain) << 0 << "Author";
        QTest::newRow("no folders") << int(lvMain) << -1 << "No Folders";
        QTest::newRow("custom") << int(lvMain) << -2 << "Format / Genre";
        QTest::newRow("preset the level lacks") << int(lvSection) << kGenreThenAuthor << "No Folders";
    }
    void presetsFillTheFolderFields()
    {
        QFETCH(int, level);
        QFETCH(int, preset);
        QFETCH(QString, expected);
        TGroupFieldRefList custom(m_root.get(), 0);
        custom.AddGroupField(m_root->MetaInfo().FieldByID(fidFormat));
        custom.AddGroupField(m_root->MetaInfo().FieldByID(fidGenre));
        TGroupFieldRefList fields(m_root.get(), 0);
        fields.AddGroupField(m_root->MetaInfo().FieldByID(fidTitle)); // replaced, never appended to
        // The custom list is passed on every row, but only the -2 row's result shows it.
        TFolderLogic::ApplyFolderPreset(fields, m_root->MetaInfo(), level, preset, &custom);
        QCOMPARE(TFolderLogic::FolderCaption(&fields), expected);
    }

    void nestedFoldersCountTheirBooks()
    {
        // One entry per genre, with its book count; the single book without a genre lands in
        // [None].
        QCOMPARE(describe(m_logic->CollectFolderEntries({}, 0)),
            QStringLiteral("[None]=1, Fantasy=3, Horror=1, Humour=1, Science Fiction=1"));
        // A folder path pairs each folder field with the value chosen at that level; depth 1 asks
        // for the author folders below it.
        const TFolderPath fantasy {{m_logic->FolderField(0), lookup(*m_root, fidGenre, "Fantasy")}};
        // A book with two authors counts in both author folders.
        QCOMPARE(
            describe(m_logic->CollectFolderEntries(fantasy, 1)), QStringLiteral("Aldane=1, Brandwick=1, Corrow=2"));
        // The genreless book has no author either, so below [None] it is again [None].
        const TFolderPath none {{m_logic->FolderField(0), m_logic->NoneItem()}};
        QCOMPARE(describe(m_logic->CollectFolderEntries(none, 1)), QStringLiteral("[None]=1"));
    }

    void itemsUnderAFolderPath()
    {
        // Sorting by title puts Salt Harbour before Two Winters, the reverse of the ID order seen
        // in stateSurvivesARebuild.
        TSortFieldRefList byTitle(m_root.get(), 0);
        byTitle.AddSortField(m_root->MetaInfo().FieldByID(fidTitle), 1);
        m_logic->SetItemSortFields(&byTitle);
        const TFolderPath corrow {{m_logic->FolderField(0), lookup(*m_root, fidGenre, "Fantasy")},
            {m_logic->FolderField(1), lookup(*m_root, fidAuthor, "Corrow")}};
        TDataRefList list;
        m_logic->CollectItems(list, corrow);
        QCOMPARE(titles(list), QStringLiteral("Salt Harbour, Two Winters"));
        // Cleared so the second check sees only the books of the [None] folder.
        list.Clear();
        m_logic->CollectItems(list, {{m_logic->FolderField(0), m_logic->NoneItem()}});
        QCOMPARE(titles(list), QStringLiteral("Loose Notes"));
    }

    void emptyAndNoneFoldersOnRequest_data()
    {
        QTest::addColumn<bool>("showEmpty");
        QTest::addColumn<bool>("everyBookHasAFormat");
        QTest::addColumn<QString>("expected");
        // [None] appears only while some book lacks a format, unless empty folders are shown, and
        // then it has a count of 0. Unused formats appear only when shown.
        QTest::newRow("used only, some without") << false << false << "[None]=4, Hardcover=1, Paperback=1";
        QTest::newRow("used only, none without") << false << true << "Hardcover=5, Paperback=1";
        QTest::newRow("empty shown") << true << true << "[None]=0, Hardcover=5, Magazine=0, Paperback=1, Softcover=0";
    }
    void emptyAndNoneFoldersOnRequest()
    {
        QFETCH(bool, showEmpty);
        QFETCH(bool, everyBookHasAFormat);
        QFETCH(QString, expected);
        // Gives each formatless book Hardcover, so Hardcover goes from 1 to 5 and no book is left
        // for [None].
        if (everyBookHasAFormat) {
            for (int i = 0; i < m_root->Books().Count(); ++i) {
                if (!m_root->Book(i)->Format)
                    m_root->Book(i)->Format = lookup(*m_root, fidFormat, "Hardcover");
            }
        }
        TGroupFieldRefList byFormat(m_root.get(), 0);
        byFormat.AddGroupField(m_root->MetaInfo().FieldByID(fidFormat));
        m_logic->SetFolderFields(&byFormat);
        m_logic->SetShowEmptyFolders(showEmpty);
        QCOMPARE(describe(m_logic->CollectFolderEntries({}, 0)), expected);
    }

    void countsRespectTheFilter()
    {
        // Only books with "a" in the title: Ember Road, Salt Harbour, Quiet Stars, Tales of Ash.
        m_logic->SetFilter([](const TDataItem* item) {
            auto* book = dynamic_cast<const TBook*>(item);
            return book && book->MainSection().Title.contains(QLatin1Char('a'));
        });
        QCOMPARE(
            describe(m_logic->CollectFolderEntries({}, 0)), QStringLiteral("Fantasy=2, Horror=1, Science Fiction=1"));
        const TFolderPath fantasy {{m_logic->FolderField(0), lookup(*m_root, fidGenre, "Fantasy")}};
        QCOMPARE(describe(m_logic->CollectFolderEntries(fantasy, 1)), QStringLiteral("Brandwick=1, Corrow=1"));
        m_logic->SetShowEmptyFolders(true);
        // With empty folders shown, Humour, whose one book is filtered out, reappears with a count
        // of 0.
        QVERIFY(describe(m_logic->CollectFolderEntries({}, 0)).contains(QStringLiteral("Humour=0")));
    }

    void folderRowsFollowTheGroupSortOrder_data()
    {
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("expected");
        // [None] comes first in both directions. The original Aldane has 2 books and the twin 1,
        // so the twin sorts after it ascending and before it descending.
        QTest::newRow("ascending") << 1 << "[None]=1, Aldane=2, Aldane=1, Brandwick=1, Corrow=2";
        QTest::newRow("descending") << -1 << "[None]=1, Corrow=2, Brandwick=1, Aldane=1, Aldane=2";
    }
    void folderRowsFollowTheGroupSortOrder()
    {
        QFETCH(int, order);
        QFETCH(QString, expected);
        // A second person of the same name, used by one book: equal names go by ID, in the same
        // direction as the names.
        TLookupItem* aldane = lookup(*m_root, fidAuthor, "Aldane");
        const int aldaneID = aldane->GetID();
        // The new item takes the next ID, which the check below relies on to order the twins.
        auto* twin = static_cast<TLookupItem*>(m_root->LookupListForFieldID(fidAuthor)->AddNew());
        twin->SetName(QStringLiteral("Aldane"));
        QVERIFY(twin->GetID() > aldaneID);
        TBook* stars = bookTitled(*m_root, "Quiet Stars");
        // Quiet Stars' first credit moves to the twin, so the original Aldane drops from 3 books
        // to 2.
        stars->MainSection().Credits().Credit(0)->SetPerson(twin);

        TGroupFieldRefList byAuthor(m_root.get(), 0);
        byAuthor.AddGroupField(m_root->MetaInfo().FieldByID(fidAuthor));
        m_logic->SetFolderFields(&byAuthor);
        m_logic->SetGroupSortOrder(order);
        const std::vector<TFolderEntry> entries = m_logic->CollectFolderEntries({}, 0);
        QCOMPARE(describe(entries), expected);
        const int first = order > 0 ? 1 : 3;
        // Index 1 ascending and index 3 descending is the Aldane folder with the lower ID.
        QCOMPARE(entries[size_t(first)].Item, order > 0 ? aldane : twin);
    }

    void rememberedFolderOrderFollowsChanges_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<QString>("expected");
        // Changes: 1 gives Corrow the sort name Abbot; 2 gives Aldane Zulu; 3 sets the same text
        // again; 4 gives the authorless book the author Abel, removing [None]; 5 reverses the
        // order.
        QTest::newRow("nothing changed") << 0 << "[None]=1, Aldane=3, Brandwick=1, Corrow=2";
        QTest::newRow("sort name changed") << 1 << "[None]=1, Corrow=2, Aldane=3, Brandwick=1";
        QTest::newRow("sort name of another") << 2 << "[None]=1, Brandwick=1, Corrow=2, Aldane=3";
        QTest::newRow("same text set again") << 3 << "[None]=1, Aldane=3, Brandwick=1, Corrow=2";
        QTest::newRow("new author") << 4 << "Abel=1, Aldane=3, Brandwick=1, Corrow=2";
        QTest::newRow("order reversed") << 5 << "[None]=1, Corrow=2, Brandwick=1, Aldane=3";
    }
    void rememberedFolderOrderFollowsChanges()
    {
        QFETCH(int, change);
        QFETCH(QString, expected);
        // A rebuild sorts the same folders again and again: the order kept from the last time
        // must follow every change of what the folders are sorted by.
        TGroupFieldRefList byAuthor(m_root.get(), 0);
        byAuthor.AddGroupField(m_root->MetaInfo().FieldByID(fidAuthor));
        m_logic->SetFolderFields(&byAuthor);
        // Two collections leave an order remembered from earlier before anything changes.
        m_logic->CollectFolderEntries({}, 0);
        m_logic->CollectFolderEntries({}, 0);
        auto person = [&](const char* name) {
            return static_cast<TSortLookupItem*>(lookup(*m_root, fidAuthor, QString::fromLatin1(name)));
        };
        switch (change) {
        case 1:
            person("Corrow")->SetSortName(QStringLiteral("Abbot"));
            break;
        case 2:
            person("Aldane")->SetSortName(QStringLiteral("Zulu"));
            break;
        case 3:
            person("Corrow")->SetSortName(QStringLiteral("Cor") + QStringLiteral("row"));
            break;
        case 4:
            bookTitled(*m_root, QStringLiteral("Loose Notes"))
                ->MainSection()
                .Credits()
                .AddCredit(fidAuthor, lookup(*m_root, fidAuthor, QStringLiteral("Abel")));
            break;
        case 5:
            m_logic->SetGroupSortOrder(-1);
            break;
        default:
            break;
        }
        QCOMPARE(describe(m_logic->CollectFolderEntries({}, 0)), expected);
        // A logic with nothing remembered must sort the changed data the same way, so the
        // remembered order is checked against a fresh sort.
        TFolderLogic fresh;
        fresh.SetRoot(m_root.get());
        fresh.SetFolderFields(&byAuthor);
        fresh.SetGroupSortOrder(change == 5 ? -1 : 1);
        QCOMPARE(describe(fresh.CollectFolderEntries({}, 0)), expected);
    }

    void sectionLevelCountsSectionsWithInheritedValues()
    {
        TGroupFieldRefList byAuthor(m_root.get(), 0);
        byAuthor.AddGroupField(m_root->MetaInfo().FieldByID(fidAuthor));
        m_logic->SetFolderFields(&byAuthor);
        // At section level each section counts. "Second Tale" has no author of its own and counts
        // with its book's Aldane.
        m_logic->SetViewLevel(lvSection);
        // "Second Tale" has no author of its own and counts with its book's Aldane.
        QCOMPARE(describe(m_logic->CollectFolderEntries({}, 0)),
            QStringLiteral("[None]=1, Aldane=3, Brandwick=2, Corrow=2"));
        TDataRefList list;
        // Sections whose credits include Brandwick, in the order CollectItems gives them.
        m_logic->CollectItems(list, {{byAuthor.GroupField(0)->Field(), lookup(*m_root, fidAuthor, "Brandwick")}});
        QCOMPARE(titles(list), QStringLiteral("Ember Road, First Tale"));
    }

    void dropChangesTheDraggedFromValue_data()
    {
        QTest::addColumn<int>("fieldID");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("source"); // empty: "[None]"
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expected");
        // changed is the count that MoveToFolder returns; an empty name stands for [None].
        QTest::addColumn<int>("changed");
        // Single value.
        QTest::newRow("single replaced") << int(fidFormat) << "Salt Harbour"
                                         << "Paperback"
                                         << "Hardcover"
                                         << "Hardcover" << 1;
        QTest::newRow("single cleared") << int(fidFormat) << "Salt Harbour"
                                        << "Paperback"
                                        << ""
                                        << "" << 1;
        QTest::newRow("single set") << int(fidFormat) << "Ember Road"
                                    << ""
                                    << "Magazine"
                                    << "Magazine" << 1;
        // Several values: only the one dragged from changes.
        QTest::newRow("multi replaced") << int(fidGenre) << "Two Winters"
                                        << "Fantasy"
                                        << "Horror"
                                        << "Horror; Humour" << 1;
        QTest::newRow("multi onto a value it has") << int(fidGenre) << "Two Winters"
                                                   << "Fantasy"
                                                   << "Humour"
                                                   << "Fantasy; Humour" << 0;
        QTest::newRow("multi onto none") << int(fidGenre) << "Two Winters"
                                         << "Fantasy"
                                         << ""
                                         << "Humour" << 1;
        QTest::newRow("multi from none") << int(fidGenre) << "Loose Notes"
                                         << ""
                                         << "Horror"
                                         << "Horror" << 1;
        QTest::newRow("multi last onto none") << int(fidGenre) << "Ember Road"
                                              << "Fantasy"
                                              << ""
                                              << "" << 1;
        // Credits: the person of the dragged-from credit changes; never a credit without a person.
        QTest::newRow("credit replaced") << int(fidAuthor) << "Two Winters"
                                         << "Corrow"
                                         << "Brandwick"
                                         << "Brandwick; Aldane" << 1;
        QTest::newRow("credit onto its other author") << int(fidAuthor) << "Two Winters"
                                                      << "Corrow"
                                                      << "Aldane"
                                                      << "Corrow; Aldane" << 0;
        QTest::newRow("credit onto none") << int(fidAuthor) << "Two Winters"
                                          << "Corrow"
                                          << ""
                                          << "Aldane" << 1;
        QTest::newRow("credit from none") << int(fidAuthor) << "Loose Notes"
                                          << ""
                                          << "Corrow"
                                          << "Corrow" << 1;
        QTest::newRow("none onto none") << int(fidAuthor) << "Loose Notes"
                                        << ""
                                        << ""
                                        << "" << 0;
    }
    void dropChangesTheDraggedFromValue()
    {
        QFETCH(int, fieldID);
        QFETCH(QString, title);
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, expected);
        QFETCH(int, changed);
        TGroupFieldRefList fields(m_root.get(), 0);
        fields.AddGroupField(m_root->MetaInfo().FieldByID(fieldID));
        m_logic->SetFolderFields(&fields);
        TBook* book = bookTitled(*m_root, title);
        auto folder = [&](const QString& name) {
            return name.isEmpty() ? m_logic->NoneItem() : lookup(*m_root, fieldID, name);
        };
        // MoveToFolder takes the books plus the dragged-from and dropped-onto values per level. It
        // returns 0 when the target value is already present or both are [None].
        QCOMPARE(m_logic->MoveToFolder({book}, {folder(source)}, {folder(target)}), changed);

        std::vector<TLookupItem*> values;
        // The book's values for the field, read back to compare with expected.
        GetFolderValues(book, m_root->MetaInfo().FieldByID(fieldID), values);
        QStringList names;
        for (TLookupItem* value : values)
            names.append(value->GetCaption());
        QCOMPARE(names.join(QStringLiteral("; ")), expected);
        TCreditList& credits = book->MainSection().Credits();
        // Every credit left on the book must still have a person.
        for (int i = 0; i < credits.Count(); ++i)
            QVERIFY(credits.Credit(i)->Person());
    }

    void dropOnNestedFolderChangesOnlyTheLevelsThatDiffer()
    {
        // From Fantasy / Corrow onto Humour / Corrow: the genre changes, the authors stay.
        TBook* harbour = bookTitled(*m_root, "Salt Harbour");
        TBook* winters = bookTitled(*m_root, "Two Winters");
        TLookupItem* corrow = lookup(*m_root, fidAuthor, "Corrow");
        // Both books go from Fantasy / Corrow to Humour / Corrow. Only Salt Harbour changes, so
        // the count is 1.
        const int changed = m_logic->MoveToFolder({harbour, winters}, {lookup(*m_root, fidGenre, "Fantasy"), corrow},
            {lookup(*m_root, fidGenre, "Humour"), corrow});
        QCOMPARE(changed, 1);
        QCOMPARE(harbour->Genres().GetText(), QStringLiteral("Humour"));
        // Already in Humour: left alone.
        QCOMPARE(winters->Genres().GetText(), QStringLiteral("Fantasy; Humour"));
        QCOMPARE(winters->MainSection().Credits().GetRoleText(fidAuthor), QStringLiteral("Corrow; Aldane"));
    }

    // ---- The tree model without a view

    void listModeAndExpandability_data()
    {
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<int>("listMode");
        QTest::addColumn<bool>("expandable");
        // List modes come out as 1 at the top and at genre, 2 at author and 3 on a book node. Only
        // book nodes cannot be expanded.
        QTest::newRow("top") << QStringList {} << 1 << true;
        QTest::newRow("genre") << QStringList {"Fantasy"} << 1 << true;
        QTest::newRow("author") << QStringList {"Fantasy", "Corrow"} << 2 << true;
        QTest::newRow("book") << QStringList {"Fantasy", "Corrow", "Salt Harbour - Corrow"} << 3 << false;
    }
    void listModeAndExpandability()
    {
        QFETCH(QStringList, path);
        QFETCH(int, listMode);
        QFETCH(bool, expandable);
        TFolderTreeModel tree;
        tree.SetRoot(m_root.get());
        tree.Logic().SetFolderFields(m_fields.get());
        tree.CreateRootNode();
        tree.RebuildTree();
        TFolderNode* node = tree.RootNode();
        for (const QString& caption : path) {
            // Expands the current node, then looks up the path through the next caption among the
            // children that were built. indexOf finds the first equal caption, which works because
            // the captions differ here.
            QVERIFY(tree.Expand(node));
            node = nodeAt(tree, path.mid(0, path.indexOf(caption) + 1));
            QVERIFY2(node, qPrintable(caption));
        }
        QCOMPARE(tree.GetListMode(node), listMode);
        QCOMPARE(tree.IsExpandable(node), expandable);
    }

    void stateSurvivesARebuild()
    {
        TFolderTreeModel tree;
        FakeList list(tree);
        tree.SetHost(&list);
        tree.SetRoot(m_root.get());
        tree.Logic().SetFolderFields(m_fields.get());
        tree.CreateRootNode();
        tree.RebuildTree();
        TState state;
        // Restoring an empty state selects the root node and expands it.
        tree.RestoreState(state, nullptr, true);
        QCOMPARE(tree.SelectedNode(), tree.RootNode());
        QVERIFY(tree.RootNode()->Expanded);

        tree.Expand(nodeAt(tree, {"Humour"}));
        tree.Expand(nodeAt(tree, {"Fantasy"}));
        TFolderNode* corrow = nodeAt(tree, {"Fantasy", "Corrow"});
        tree.Expand(corrow);
        tree.SelectNode(corrow);
        // The list is filled by hand here, with Corrow's books in ID order.
        list.ShowNodeInList(corrow);
        // Books without sort fields come in ID order.
        QCOMPARE(titles(list.items), QStringLiteral("Two Winters, Salt Harbour"));
        list.RefreshList(bookTitled(*m_root, "Salt Harbour"), -1);
        QCOMPARE(list.focusedRow, 1);

        tree.SaveState(state);
        // A rebuild resets the selection to the root. The items are cleared so the restore has to
        // fill the list again.
        tree.RebuildTree();
        QCOMPARE(tree.SelectedNode(), tree.RootNode());
        list.items.Clear();
        // The restore reopens the expanded folders, selects Corrow again, shows it in the list and
        // focuses the same row.
        tree.RestoreState(state, nullptr, true);

        QCOMPARE(expandedPaths(tree.RootNode()), QStringLiteral("Fantasy; Fantasy/Corrow; Humour"));
        QVERIFY(tree.SelectedNode());
        QCOMPARE(tree.SelectedNode()->Caption(), QStringLiteral("Corrow"));
        QCOMPARE(list.shownNode, tree.SelectedNode());
        QCOMPARE(titles(list.items), QStringLiteral("Two Winters, Salt Harbour"));
        QCOMPARE(list.focusedRow, 1);
    }

    void vanishedFolderGivesWayToASibling()
    {
        TFolderTreeModel tree;
        FakeList list(tree);
        tree.SetHost(&list);
        tree.SetRoot(m_root.get());
        tree.Logic().SetFolderFields(m_fields.get());
        tree.CreateRootNode();
        tree.RebuildTree();
        TState state;
        tree.RestoreState(state, nullptr, true);
        tree.SelectNode(nodeAt(tree, {"Horror"}));
        tree.SaveState(state);
        // The only Horror book becomes Humour: the Horror folder goes.
        TBook* tales = bookTitled(*m_root, "Tales of Ash");
        // Replaces the book's first and only genre.
        tales->Genres().SetItem(0, lookup(*m_root, fidGenre, "Humour"));
        tree.RebuildTree();
        // The saved selection no longer exists, so the restore takes the node now at its position.
        tree.RestoreState(state, nullptr, true);
        // [None], Fantasy, Horror, ... : the node now at Horror's position is Humour.
        QCOMPARE(tree.SelectedNode()->Caption(), QStringLiteral("Humour"));
    }

    void restoreWithAnItemOpensItsFolders()
    {
        TFolderTreeModel tree;
        FakeList list(tree);
        tree.SetHost(&list);
        tree.SetRoot(m_root.get());
        tree.Logic().SetFolderFields(m_fields.get());
        tree.CreateRootNode();
        tree.RebuildTree();
        TBook* winters = bookTitled(*m_root, "Two Winters");
        // An item with a default state opens the folders of its first genre and first author,
        // selects that node and focuses the item's row.
        tree.RestoreState(TState(), winters, true);
        // Its first genre and its first author.
        QCOMPARE(tree.SelectedNode(), nodeAt(tree, {"Fantasy", "Corrow"}));
        QVERIFY(list.focusedRow >= 0);
        QCOMPARE(list.items.Items(list.focusedRow), winters);
    }

    // No host is set, since DropOnNode only needs the selected node, whose path is the source.
    void dropOnANodeUsesTheSelectedFolderAsSource()
    {
        TFolderTreeModel tree;
        tree.SetRoot(m_root.get());
        tree.Logic().SetFolderFields(m_fields.get());
        tree.CreateRootNode();
        tree.RebuildTree();
        tree.Expand(tree.RootNode());
        tree.Expand(nodeAt(tree, {"Fantasy"}));
        tree.Expand(nodeAt(tree, {"Science Fiction"}));
        tree.SelectNode(nodeAt(tree, {"Fantasy", "Brandwick"}));
        TBook* ember = bookTitled(*m_root, "Ember Road");
        // Onto Science Fiction / Aldane: genre and author both change.
        QCOMPARE(tree.DropOnNode(nodeAt(tree, {"Science Fiction", "Aldane"}), {ember}), 1);
        QCOMPARE(ember->Genres().GetText(), QStringLiteral("Science Fiction"));
        QCOMPARE(ember->MainSection().Credits().GetRoleText(fidAuthor), QStringLiteral("Aldane"));
        // Onto a genre folder alone: only the genre level counts.
        tree.SelectNode(nodeAt(tree, {"Fantasy", "Corrow"}));
        TBook* harbour = bookTitled(*m_root, "Salt Harbour");
        QCOMPARE(tree.DropOnNode(nodeAt(tree, {"Humour"}), {harbour}), 1);
        QCOMPARE(harbour->Genres().GetText(), QStringLiteral("Humour"));
        QCOMPARE(harbour->MainSection().Credits().GetRoleText(fidAuthor), QStringLiteral("Corrow"));
        // Onto a book: nothing.
        tree.Expand(nodeAt(tree, {"Fantasy", "Corrow"}));
        // A book node is not a folder, so DropOnNode returns -1.
        QCOMPARE(tree.DropOnNode(nodeAt(tree, {"Fantasy", "Corrow"})->Children.front().get(), {harbour}), -1);
    }

private:
    std::unique_ptr<TBookRoot> m_root;
    std::unique_ptr<TGroupFieldRefList> m_fields;
    // Built in init, with raw pointers to m_root and m_fields.
    std::unique_ptr<TFolderLogic> m_logic;
};

QTEST_GUILESS_MAIN(TestFolderLogic)
#include "tst_folderlogic.moc"
