// The lookup list manager on a small collection: sorting by every column, switching lists, column
// widths per list, removing, merging and selecting unused items, driven through the dialog hook.

#include "editing/lookuplistmanager.h"
#include "uikit/dialogs.h"
#include "uikit/listview.h"

#include "model/book.h"
#include "util/regini.h"

#include <QAction>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

// Each test slot starts from the collection that init builds, with a new settings file. Each slot
// opens the manager through Manage and checks the dialog from inside the hook callback. Lists,
// counts and settings are checked again after the dialog has closed.
class TestLookupListManager final : public QObject
{
    Q_OBJECT

private:
    // A new temporary folder per test, so the settings file inside it holds no list ID or column
    // width from an earlier test.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The manager reads and writes these settings. Tests read keys under "fmLookupList" back from
    // here once Manage has returned.
    std::unique_ptr<TRegIniFile> m_settings;
    std::unique_ptr<TBookRoot> m_root;
    // Registered dialogs and answers go through the hook. Its Log records each dialog opened and
    // each question or message shown, in order, and tests compare it line by line.
    std::unique_ptr<TDialogHook> m_hook;

    const TDataField* Field(int id) const { return m_root->MetaInfo().FieldByID(id); }
    TLookupList* List(int id) const { return m_root->LookupListForFieldID(id); }
    // The descriptor of the lookup list that the field with this ID uses. Tests pass it to Manage
    // and compare it with CurrentInfo.
    TLookupListInfo* Info(int fieldID) const { return m_root->MetaInfo().LookupLists().FindByField(Field(fieldID)); }

    // FindOrAdd reuses an existing item of the same name, so books that share a publisher or
    // author share one item; this is how init gives the publishers their different usage counts.
    // An empty publisher leaves the field unset.
    TBook* AddBook(const QString& title, const QString& publisher, const QStringList& authors = {})
    {
        TBook* book = m_root->AddBook();
        book->MainSection().Title = title;
        if (!publisher.isEmpty())
            book->setValueAsLookupItem(Field(fidPublisher), List(fidPublisher)->FindOrAdd(publisher), 0, nullptr);
        TCreditList* credits = book->getValueAsCreditList(Field(fidAuthor), false);
        for (const QString& author : authors)
            credits->AddCredit(fidAuthor, List(fidAuthor)->FindOrAdd(author));
        return book;
    }

    // Opens the manager on info, runs action inside it, then closes it.
    bool Manage(TLookupListInfo* info, const std::function<void(TfmLookupListBase&)>& action)
    {
        // Registered before ExecuteLookupListManager so it fires when the "fmLookupList" dialog
        // opens. Accepting after action ends the modal run, so control comes back here once the
        // checks inside action are done.
        m_hook->OnDialog(QStringLiteral("fmLookupList"), [&](QDialog& dialog) {
            action(static_cast<TfmLookupListBase&>(dialog));
            dialog.accept();
        });
        // Receives the items the manager hands back; they are destroyed with the vector when
        // Manage returns. Tests use the returned bool as "the collection changed".
        std::vector<std::unique_ptr<TDataItem>> released;
        return ExecuteLookupListManager(nullptr, *m_root, *m_settings, info, &released);
    }

    // Names in the order the model shows them, so tests can check what the current sort left
    // visible. Every row is cast to TLookupItem.
    static QStringList RowNames(const TfmLookupListBase& manager)
    {
        QStringList names;
        const TItemListModel* model = manager.ItemList()->Model();
        for (int row = 0; row < model->rowCount(); ++row)
            names << static_cast<TLookupItem*>(model->ItemAt(row))->Name();
        return names;
    }

    // Clears the selection, then adds each row whose name is listed. Because setCurrentIndex also
    // moves the current row, the last match in view order becomes current. Names that are not in
    // the list are ignored.
    static void SelectNames(TfmLookupListBase& manager, const QStringList& names)
    {
        const TItemListModel* model = manager.ItemList()->Model();
        QItemSelectionModel* selection = manager.ItemList()->ReportView()->selectionModel();
        selection->clear();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (names.contains(static_cast<TLookupItem*>(model->ItemAt(row))->Name()))
                selection->setCurrentIndex(
                    model->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    // Finds the action by its object name. Callers use the result directly, so a renamed action
    // fails the test with a null pointer.
    static QAction* Action(TfmLookupListBase& manager, const char* name)
    {
        return manager.findChild<QAction*>(QString::fromLatin1(name));
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_settings = std::make_unique<TRegIniFile>(m_dir->filePath(QStringLiteral("settings.ini")));
        m_root = std::make_unique<TBookRoot>();
        m_hook = std::make_unique<TDialogHook>();
        // Tor: 3 books, Ace: 1, Baen: 2, Daw: none.
        AddBook(QStringLiteral("A"), QStringLiteral("Tor"), {QStringLiteral("Ursula K. Le Guin")});
        AddBook(QStringLiteral("B"), QStringLiteral("Tor"), {QStringLiteral("Iain M. Banks")});
        AddBook(QStringLiteral("C"), QStringLiteral("Tor"), {QStringLiteral("Iain M. Banks")});
        AddBook(QStringLiteral("D"), QStringLiteral("Ace"), {QStringLiteral("Anne McCaffrey")});
        AddBook(QStringLiteral("E"), QStringLiteral("Baen"));
        AddBook(QStringLiteral("F"), QStringLiteral("Baen"));
        // Added to the list with no book, so its usage count is 0.
        List(fidPublisher)->FindOrAdd(QStringLiteral("Daw"));
        // The cast assumes the publisher list holds TURLLookupItem objects. Setting a URL gives
        // the URL column one non-empty value to sort against the empty ones.
        auto* url = static_cast<TURLLookupItem*>(List(fidPublisher)->FindByName(QStringLiteral("Ace")));
        url->SetURL(QStringLiteral("https://ace.example"));
        // Only this series has an issue count, a completion flag and a frequency, so sorting on
        // those columns compares a set value against unset ones.
        auto* series = static_cast<TSeriesLookupItem*>(List(fidSeries)->FindOrAdd(QStringLiteral("Culture")));
        series->IssueCount = 10;
        series->Complete = true;
        // "Monthly" is referred to only by this series and by no book;
        // aFrequencyNamedOnlyByASeriesIsNotRemoved depends on that.
        series->Frequency = List(fidFrequency)->FindOrAdd(QStringLiteral("Monthly"));
        List(fidSeries)->FindOrAdd(QStringLiteral("Earthsea"));
        List(fidSeries)->FindOrAdd(QStringLiteral("The Expanse"));
    }

    // The hook goes first and the temporary folder last, because the settings file lives inside
    // that folder.
    void cleanup()
    {
        m_hook.reset();
        m_root.reset();
        m_settings.reset();
        m_dir.reset();
    }

    // Each row pairs the list to open with the field of the column to sort by. The publisher rows
    // cover seven columns; the row named "ID" uses field ID 1.
    void opensOnTheListWithUsageCountsAndSortsByEveryColumn_data()
    {
        QTest::addColumn<int>("listField");
        QTest::addColumn<int>("columnField");
        const std::pair<int, const char*> publisherColumns[]
            = {{fidSortName, "sort name"}, {fidDisplayName, "display name"}, {fidName, "name"}, {fidThe, "the"},
                {fidURL, "URL"}, {fidUsed, "usage count"}, {1, "ID"}};
        for (const auto& [id, name] : publisherColumns)
            QTest::addRow("publishers by %s", name) << int(fidPublisher) << id;
        QTest::newRow("authors by first name") << int(fidAuthor) << int(fidFirstName);
        QTest::newRow("series by number of issues") << int(fidSeries) << int(fidIssueCount);
        QTest::newRow("series by frequency") << int(fidSeries) << int(fidFrequency);
        QTest::newRow("series by complete") << int(fidSeries) << int(fidComplete);
    }

    void opensOnTheListWithUsageCountsAndSortsByEveryColumn()
    {
        QFETCH(int, listField);
        QFETCH(int, columnField);
        // True when no neighbouring pair compares against direction (1 ascending, -1 descending).
        // For example, Compare returning 1 for a pair fails under direction 1. At least two rows
        // are required, so an empty or one-row list cannot pass.
        auto ordered = [&](const TfmLookupListBase& manager, int direction) {
            const TItemListModel* model = manager.ItemList()->Model();
            const TDataField* field = Field(columnField);
            for (int row = 0; row + 1 < model->rowCount(); ++row) {
                if (field->Compare(model->ItemAt(row), model->ItemAt(row + 1)) * direction > 0)
                    return false;
            }
            return model->rowCount() > 1;
        };
        const bool changed = Manage(Info(listField), [&](TfmLookupListBase& manager) {
            QCOMPARE(manager.CurrentInfo(), Info(listField));
            QCOMPARE(manager.SortFieldID(), int(fidSortName));
            // The manager opens sorted ascending by sort name. Order is only enforced in the
            // sort-name rows, because only there does the second click's expectation rest on it.
            QVERIFY(ordered(manager, 1) || columnField != fidSortName);
            // A click on the current sort field's column reverses it; on another one sorts ascending.
            const int first = columnField == fidSortName ? -1 : 1;
            manager.SortByColumn(columnField);
            QCOMPARE(manager.SortFieldID(), columnField);
            QCOMPARE(manager.SortDirection(), first);
            QVERIFY(ordered(manager, first));
            // After a sort the first row is the current one.
            QCOMPARE(manager.ItemList()->CurrentRow(), 0);
            manager.SortByColumn(columnField);
            QCOMPARE(manager.SortDirection(), -first);
            QVERIFY(ordered(manager, -first));
        });
        // Sorting alone does not count as a change, so Manage returns false.
        QVERIFY(!changed);
    }

    void sortingByUsageCountShowsTheCountsOfTheBooks()
    {
        Manage(Info(fidPublisher), [&](TfmLookupListBase& manager) {
            // Ascending by usage count, so the four publishers from init appear in the order of
            // their book counts.
            manager.SortByColumn(fidUsed);
            QStringList used;
            const TItemListModel* model = manager.ItemList()->Model();
            // Only the four names from init are collected, so any other item in the list cannot
            // change the comparison.
            for (int row = 0; row < model->rowCount(); ++row) {
                const auto* item = static_cast<TLookupItem*>(model->ItemAt(row));
                if (QStringList {"Tor", "Ace", "Baen", "Daw"}.contains(item->Name()))
                    used << QStringLiteral("%1 %2").arg(item->Name(), item->getValueAsText(Field(fidUsed)));
            }
            QCOMPARE(used, (QStringList {"Daw 0", "Ace 1", "Baen 2", "Tor 3"}));
            // The count label shows the size of the whole list, not only the selection.
            QCOMPARE(manager.findChild<QLabel*>(QStringLiteral("pnCount"))->text(),
                QStringLiteral("%1 items").arg(List(fidPublisher)->Count()));
            QCOMPARE(manager.findChild<QLabel*>(QStringLiteral("pnCaption"))->text(),
                QStringLiteral(" List: Publisher\\Original Publisher"));
            // Writes an image of the dialog with one item in the merge list; mkpath creates the
            // folder if it is missing. qWait lets pending resize and paint events run before grab,
            // and save returns false if the file cannot be written.
            const QString folder = QStringLiteral(VB_SCREENSHOT_DIR);
            QDir().mkpath(folder);
            SelectNames(manager, {QStringLiteral("Ace")});
            manager.AddToMergeList();
            manager.resize(760, 520);
            QTest::qWait(20);
            QVERIFY(manager.grab().save(QDir(folder).filePath(QStringLiteral("lookuplistmanager.png"))));
        });
    }

    // First name is a column of the author list but not of the genre list, so the sort falls back
    // to sort name; usage count exists in both lists and is kept.
    void switchingListsKeepsTheSortFieldOnlyWhenTheNewListShowsIt_data()
    {
        QTest::addColumn<int>("sortField");
        QTest::addColumn<int>("expected");
        QTest::newRow("first name falls back to sort name") << int(fidFirstName) << int(fidSortName);
        QTest::newRow("usage count stays") << int(fidUsed) << int(fidUsed);
    }

    void switchingListsKeepsTheSortFieldOnlyWhenTheNewListShowsIt()
    {
        QFETCH(int, sortField);
        QFETCH(int, expected);
        Manage(Info(fidAuthor), [&](TfmLookupListBase& manager) {
            // Two clicks on the same column give a descending sort, so the test can see that the
            // direction survives the switch.
            manager.SortByColumn(sortField);
            manager.SortByColumn(sortField);
            QCOMPARE(manager.SortDirection(), -1);
            // Through the lists menu, as a user switches.
            QAction* genre = manager.findChild<QAction*>(QStringLiteral("miList%1").arg(Info(fidGenre)->GetID()));
            QVERIFY(genre);
            QCOMPARE(genre->text(), QStringLiteral("Genre List..."));
            genre->trigger();
            QCOMPARE(manager.CurrentInfo(), Info(fidGenre));
            QVERIFY(genre->isChecked());
            QCOMPARE(manager.SortFieldID(), expected);
            QCOMPARE(manager.SortDirection(), -1);
            // The view reloads with every item of the new list.
            QCOMPARE(manager.ItemList()->RowCount(), List(fidGenre)->Count());
        });
        // The list shown when the dialog closed is stored as ListID, which the next opening uses.
        QCOMPARE(m_settings->ReadInteger(QStringLiteral("fmLookupList"), QStringLiteral("ListID"), -1),
            Info(fidGenre)->GetID());
    }

    void theListsMenuHasASubmenuPerGroupInCaptionOrder()
    {
        // With no descriptor passed and no ListID stored yet, the manager opens on descriptor 0.
        Manage(nullptr, [&](TfmLookupListBase& manager) {
            // Without a list: the first descriptor.
            QCOMPARE(manager.CurrentInfo(), m_root->MetaInfo().LookupLists().Info(0));
            auto* menu = manager.findChild<QToolButton*>(QStringLiteral("btLookupLists"))->menu();
            QStringList groups;
            // The top-level menu has one entry per lookup-list group.
            for (QAction* entry : menu->actions())
                groups << entry->text();
            QCOMPARE(groups.size(), m_root->MetaInfo().LookupListGroups.size());
            // The entries of the first group's submenu must already be in sorted order.
            QMenu* main = menu->actions().first()->menu();
            QStringList captions;
            for (QAction* entry : main->actions())
                captions << entry->text();
            QStringList sorted = captions;
            std::sort(sorted.begin(), sorted.end());
            QCOMPARE(captions, sorted);
            QVERIFY(captions.contains(QStringLiteral("Publisher\\Original Publisher List...")));
        });
        // The stored list opens next time.
        m_settings->WriteInteger(QStringLiteral("fmLookupList"), QStringLiteral("ListID"), Info(fidSeries)->GetID());
        Manage(nullptr, [&](TfmLookupListBase& manager) { QCOMPARE(manager.CurrentInfo(), Info(fidSeries)); });
    }

    // Widths are stored under "fmLookupList\Columns\" followed by the list caption, keyed by the
    // column header text ("Sort Name").
    void columnWidthsAreKeptPerListCaption()
    {
        auto widthOfFirst
            = [](TfmLookupListBase& manager) { return manager.ItemList()->ReportView()->header()->sectionSize(0); };
        // Fitted to the list's entries until one is chosen; the width chosen for one list is not
        // another's.
        Manage(Info(fidPublisher), [&](TfmLookupListBase& manager) {
            QVERIFY(widthOfFirst(manager) > 0);
            // A width set by hand on the publisher list must not carry over to the genre list,
            // which gets a fitted width instead.
            manager.ItemList()->ReportView()->header()->resizeSection(0, 222);
            manager.ChooseList(Info(fidGenre));
            QVERIFY(widthOfFirst(manager) != 222);
            manager.ItemList()->ReportView()->header()->resizeSection(0, 111);
        });
        // After the dialog closes, each list has its own stored width, taken from the last resize
        // made while it was shown.
        QCOMPARE(m_settings->ReadInteger(QStringLiteral("fmLookupList\\Columns\\Publisher\\Original Publisher"),
                     QStringLiteral("Sort Name"), 0),
            222);
        QCOMPARE(
            m_settings->ReadInteger(QStringLiteral("fmLookupList\\Columns\\Genre"), QStringLiteral("Sort Name"), 0),
            111);
        // Reopening restores the stored width of each list as it is chosen.
        Manage(Info(fidPublisher), [&](TfmLookupListBase& manager) {
            QCOMPARE(widthOfFirst(manager), 222);
            manager.ChooseList(Info(fidGenre));
            QCOMPARE(widthOfFirst(manager), 111);
        });
    }

    // selected are the rows to select, answer is the reply to the confirmation, removed are the
    // items expected to be gone, and refused are the items expected to get an "in use" message.
    void removingRemovesUnusedItemsAndNamesEachUsedOne_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QStringList>("refused");
        QTest::newRow("one unused") << QStringList {"Daw"} << "yes" << QStringList {"Daw"} << QStringList {};
        QTest::newRow("one used") << QStringList {"Tor"} << "yes" << QStringList {} << QStringList {"Tor"};
        QTest::newRow("two used and one unused")
            << QStringList {"Ace", "Daw", "Tor"} << "yes" << QStringList {"Daw"} << QStringList {"Ace", "Tor"};
        QTest::newRow("answered no") << QStringList {"Daw"} << "no" << QStringList {} << QStringList {};
    }

    void removingRemovesUnusedItemsAndNamesEachUsedOne()
    {
        QFETCH(QStringList, selected);
        QFETCH(QString, answer);
        QFETCH(QStringList, removed);
        QFETCH(QStringList, refused);
        // Sets the reply to the confirmation question before the dialog opens.
        m_hook->Answer(answer == QLatin1String("yes") ? IReporter::Yes : IReporter::No);
        const int before = List(fidPublisher)->Count();
        QStringList shown;
        const bool changed = Manage(Info(fidPublisher), [&](TfmLookupListBase& manager) {
            SelectNames(manager, selected);
            QVERIFY(Action(manager, "acRemove")->isEnabled());
            Action(manager, "acRemove")->trigger();
            shown = RowNames(manager);
            // A current item remains after removal, even when the current row was removed.
            QVERIFY(manager.ItemList()->CurrentItem());
        });
        // Manage returns true in every row, including the rows where nothing was removed.
        QVERIFY(changed);
        // One item is named in the question; several give a count, e.g. three selected gives "the
        // 3 selected items".
        const QString question = selected.size() == 1
            ? QStringLiteral("Are you sure you want to remove item \"%1\"?").arg(selected.first())
            : QStringLiteral("Are you sure you want to remove the %1 selected items?").arg(selected.size());
        QStringList expectedLog {QStringLiteral("[dialog] fmLookupList"), question};
        // One refusal message per used item, after the question and in the order the items were
        // selected.
        for (const QString& name : refused)
            expectedLog << QStringLiteral("The item\n\"%1\"\ncannot be removed because it is still in use. Use the "
                                          "Merge function to merge this item with another item.")
                               .arg(name);
        QCOMPARE(m_hook->Log(), expectedLog);
        // The list shrinks only by the unused items that were removed.
        QCOMPARE(List(fidPublisher)->Count(), before - removed.size());
        // Each selected name is missing from both the list and the view exactly when it was
        // removed.
        for (const QString& name : selected) {
            QCOMPARE(List(fidPublisher)->FindByName(name) == nullptr, removed.contains(name));
            QCOMPARE(shown.contains(name), !removed.contains(name));
        }
    }

    void aFrequencyNamedOnlyByASeriesIsNotRemoved()
    {
        m_hook->Answer(IReporter::Yes);
        // The frequency is on no book; its only use is as the frequency of a series, and that use
        // still blocks removal.
        Manage(Info(fidFrequency), [&](TfmLookupListBase& manager) {
            SelectNames(manager, {QStringLiteral("Monthly")});
            manager.RemoveSelected();
        });
        QVERIFY(List(fidFrequency)->FindByName(QStringLiteral("Monthly")));
        // The last log line is the refusal, shown after the confirmation.
        QVERIFY(m_hook->Log().last().contains(QStringLiteral("cannot be removed")));
    }

    // A book that credits both persons, or holds both genres, keeps the target once.
    void mergingIntoAnItemTheBookAlreadyHoldsKeepsItOnce()
    {
        // An empty publisher skips that field, so only the two author credits are set.
        TBook* both = AddBook(QStringLiteral("Both"), QString(), {QStringLiteral("Merged, Away"), QStringLiteral("Kept, Target")});
        both->Genres().Add(List(fidGenre)->FindOrAdd(QStringLiteral("Away Genre")));
        both->Genres().Add(List(fidGenre)->FindOrAdd(QStringLiteral("Kept Genre")));
        // Authors and then genres are merged, each in its own dialog session. The source goes into
        // the merge list first, then the target is selected and MergeTo runs.
        for (auto [fieldID, from, into] : {std::tuple {int(fidAuthor), "Merged, Away", "Kept, Target"},
                 std::tuple {int(fidGenre), "Away Genre", "Kept Genre"}}) {
            Manage(Info(fieldID), [&](TfmLookupListBase& manager) {
                SelectNames(manager, {QString::fromLatin1(from)});
                manager.AddToMergeList();
                SelectNames(manager, {QString::fromLatin1(into)});
                manager.MergeTo();
            });
        }
        // The merged source and the kept target are not both left on the book; one credit and one
        // genre remain.
        const TCreditList* credits = both->getValueAsCreditList(Field(fidAuthor), false);
        QCOMPARE(credits->Count(), 1);
        QCOMPARE(credits->Credit(0)->Person()->Name(), QStringLiteral("Kept, Target"));
        QCOMPARE(both->Genres().Count(), 1);
        QCOMPARE(both->Genres().Item(0)->Name(), QStringLiteral("Kept Genre"));
    }

    void mergingThreePublishersMovesEveryBookToTheTarget()
    {
        // An original publisher shares the list and follows too.
        TBook* extra = AddBook(QStringLiteral("G"), QStringLiteral("Ace"));
        // The book's field 110 points at another item of the same list, so the merge must also
        // update it.
        extra->setValueAsLookupItem(Field(110), List(fidPublisher)->FindByName(QStringLiteral("Baen")), 0, nullptr);
        // Looked up before the merge so that afterwards the test can see the same item object kept
        // as the target.
        TLookupItem* daw = List(fidPublisher)->FindByName(QStringLiteral("Daw"));
        // Gives the target one book of its own, which the final usage count includes.
        AddBook(QStringLiteral("H"), QStringLiteral("Daw"));
        const bool changed = Manage(Info(fidPublisher), [&](TfmLookupListBase& manager) {
            // Merging into an item is disabled while the merge list is empty.
            QVERIFY(!Action(manager, "acMergeTo")->isEnabled());
            SelectNames(manager, {QStringLiteral("Tor"), QStringLiteral("Ace"), QStringLiteral("Baen")});
            // acMergeFrom puts all three selected items into the merge list.
            Action(manager, "acMergeFrom")->trigger();
            QCOMPARE(manager.MergeItems().Count(), 3);
            QCOMPARE(manager.MergeList()->RowCount(), 3);
            // The target itself in the merge list: no merging into it.
            SelectNames(manager, {QStringLiteral("Tor")});
            QVERIFY(!Action(manager, "acMergeTo")->isEnabled());
            // A selection of two items, one of them already in the merge list, keeps the command
            // disabled too.
            SelectNames(manager, {QStringLiteral("Daw"), QStringLiteral("Ace")});
            QVERIFY(!Action(manager, "acMergeTo")->isEnabled());
            SelectNames(manager, {QStringLiteral("Daw")});
            // Only a single selected item outside the merge list enables it.
            QVERIFY(Action(manager, "acMergeTo")->isEnabled());
            Action(manager, "acMergeTo")->trigger();
            // The merge empties the merge list, leaves the target as the current item and drops
            // the sources from the view.
            QCOMPARE(manager.MergeItems().Count(), 0);
            QCOMPARE(manager.ItemList()->CurrentItem(), daw);
            QCOMPARE(RowNames(manager).filter(QRegularExpression(QStringLiteral("^(Tor|Ace|Baen)$"))), QStringList {});
        });
        QVERIFY(changed);
        for (const QString& gone : {QStringLiteral("Tor"), QStringLiteral("Ace"), QStringLiteral("Baen")})
            QVERIFY(!List(fidPublisher)->FindByName(gone));
        // Every book in the collection now points at the target, including those that held another
        // source.
        for (int i = 0; i < m_root->Books().Count(); ++i)
            QCOMPARE(m_root->Book(i)->getValueAsLookupItem(Field(fidPublisher), false), daw);
        QCOMPARE(extra->getValueAsLookupItem(Field(110), false), daw);
        // 3 + 1 + 2 + the new Ace book + Daw's own + G's original publisher.
        QCOMPARE(daw->UsageCount(), 9);
        // The collection still saves and loads with every reference.
        bool converted = false;
        TBookRoot reloaded;
        reloaded.LoadFromBytes(m_root->SaveToBytes(), converted);
        QCOMPARE(reloaded.Book(0)->getValueAsTextByID(fidPublisher), QStringLiteral("Daw"));
    }

    void selectUnusedSelectsExactlyTheUnusedItems()
    {
        Manage(Info(fidPublisher), [&](TfmLookupListBase& manager) {
            // The command selects every item whose usage count is 0.
            Action(manager, "acSelectUnused")->trigger();
            TDataRefList selected;
            manager.ItemList()->GetSelectedItems(selected);
            // The expected count is taken straight from the list, so the selection must match it
            // exactly, not only contain unused items.
            int unused = 0;
            for (TDataItem* item : *List(fidPublisher))
                unused += static_cast<TLookupItem*>(item)->UsageCount() == 0 ? 1 : 0;
            QCOMPARE(selected.Count(), unused);
            for (TDataItem* item : selected)
                QCOMPARE(static_cast<TLookupItem*>(item)->UsageCount(), 0);
            // The list holds at least one unused item (the publisher with no book), so the checks
            // cannot pass on an empty selection.
            QVERIFY(unused > 0);
            QCOMPARE(m_hook->Log().last(),
                QStringLiteral("Found and selected %1 unused items. Use \"Remove Selected Items (Del)\" to remove them "
                               "from the list.")
                    .arg(unused));
        });
    }

    void keysRunTheCommandsAndTypingFindsAnItem()
    {
        // Two cancellations for the two item dialogs that Insert and Return open, as the expected
        // log shows.
        m_hook->CancelDialog(QStringLiteral("fmURLLookupItem"));
        m_hook->CancelDialog(QStringLiteral("fmURLLookupItem"));
        QString editedCaption;
        Manage(Info(fidPublisher), [&](TfmLookupListBase& manager) {
            QTreeView* view = manager.ItemList()->ReportView();
            // Shortcuts go to the active window only.
            manager.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&manager));
            view->setFocus();
            // Typing finds by sort name. The first two letters of the current item's sort name,
            // lower-cased, must equal the typed text, and the search label shows it.
            QTest::keyClicks(view, QStringLiteral("ba"));
            QCOMPARE(static_cast<TLookupItem*>(manager.ItemList()->CurrentItem())->GetSortName().left(2).toLower(),
                QStringLiteral("ba"));
            QCOMPARE(manager.findChild<QLabel*>(QStringLiteral("pnSearch"))->text(), QStringLiteral("ba"));
            SelectNames(manager, {QStringLiteral("Daw")});
            // Before each key the manager is activated and the view focused again, so every
            // shortcut reaches it after the previous key's dialog has closed.
            for (Qt::Key key : {Qt::Key_Insert, Qt::Key_Return, Qt::Key_Delete}) {
                manager.activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(&manager));
                view->setFocus();
                QTest::keyClick(view, key);
            }
            // None of the keys closed the manager.
            QVERIFY(manager.isVisible());
        });
        // Delete asked its question, but no Answer was set for this test, and the item is still in
        // the list afterwards.
        QCOMPARE(m_hook->Log(),
            (QStringList {"[dialog] fmLookupList", "[dialog] fmURLLookupItem", "[dialog] fmURLLookupItem",
                "Are you sure you want to remove item \"Daw\"?"}));
        QVERIFY(List(fidPublisher)->FindByName(QStringLiteral("Daw")));
    }

    void addingAnItemThroughItsDialogOrCancellingIt_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }

    void addingAnItemThroughItsDialogOrCancellingIt()
    {
        QFETCH(bool, accept);
        const int before = List(fidPublisher)->Count();
        if (accept) {
            // The add dialog must carry the list's caption in its title; a name is typed into
            // edName before the hook accepts.
            m_hook->AcceptDialog(QStringLiteral("fmURLLookupItem"), [](QDialog& dialog) {
                QCOMPARE(dialog.windowTitle(), QStringLiteral("Add Publisher\\Original Publisher"));
                dialog.findChild<QLineEdit*>(QStringLiteral("edName"))->setText(QStringLiteral("Gollancz"));
            });
        } else {
            m_hook->CancelDialog(QStringLiteral("fmURLLookupItem"));
        }
        TDataItem* current = nullptr;
        // The add command opens the item dialog through the hook and then leaves the new item
        // current.
        const bool changed = Manage(Info(fidPublisher), [&](TfmLookupListBase& manager) {
            Action(manager, "acAdd")->trigger();
            current = manager.ItemList()->CurrentItem();
        });
        // Only an accepted dialog counts as a change and adds one item; after a cancel the list
        // size is unchanged.
        QCOMPARE(changed, accept);
        QCOMPARE(List(fidPublisher)->Count(), before + (accept ? 1 : 0));
        if (accept)
            QCOMPARE(current, List(fidPublisher)->FindByName(QStringLiteral("Gollancz")));
    }
};

QTEST_MAIN(TestLookupListManager)
#include "tst_lookuplistmanager.moc"
