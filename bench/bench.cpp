// Times the operations that decide whether the program stays instant with a large collection.
// Prints one line per figure: "<name>: <median> <unit> (min <x>, max <y>)".

#include "import/bookimporter.h"
#include "model/book.h"
#include "model/duplicates.h"
#include "model/fields.h"
#include "model/filters.h"
#include "model/reporter.h"
#include "model/undohistory.h"
#include "model/xmldocument.h"
#include "output/render.h"
#include "browse/folderlogic.h"
#include "browse/foldertreemodel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <unistd.h>

namespace {

struct TFigure
{
    std::vector<double> values;

    double Median() const
    {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    double Min() const { return *std::min_element(values.begin(), values.end()); }
    double Max() const { return *std::max_element(values.begin(), values.end()); }
};

void Print(const char* name, const TFigure& figure, const char* unit, int decimals = 0)
{
    std::printf("%s: %.*f %s (min %.*f, max %.*f)\n", name, decimals, figure.Median(), unit, decimals, figure.Min(),
                decimals, figure.Max());
    std::fflush(stdout);
}

// Milliseconds of one call.
double TimeMs(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

long StatusKb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLong();
    }
    return 0;
}

// What the item list does for the tree: holds the rows and picks one. No painting.
class TListHost final : public IFolderListHost
{
public:
    explicit TListHost(TFolderTreeModel& tree)
        : m_tree(tree)
    {
    }
    const TDataRefList& ListItems() const override { return m_items; }
    int FocusedRow() const override { return m_focused; }
    int TopRow() const override { return 0; }
    void GetSelectedItems(TDataRefList& list) const override
    {
        if (m_focused >= 0)
            list.Add(m_items.Items(m_focused));
    }
    void ShowNodeInList(TFolderNode* node) override
    {
        m_items.Clear();
        m_tree.GetNodeChildren(node, m_items);
    }
    void RefreshList(TDataItem* item, int) override
    {
        m_focused = item ? m_items.IndexOf(item) : -1;
        if (m_focused < 0 && m_items.Count() > 0)
            m_focused = 0;
    }
    TDataItem* Focused() const { return m_focused >= 0 ? m_items.Items(m_focused) : nullptr; }

private:
    TFolderTreeModel& m_tree;
    TDataRefList m_items;
    int m_focused = -1;
};

class TQuietReporter final : public IReporter
{
public:
    void ShowInfo(const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    void ShowError(const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    bool AskYesNo(const QString&) override { return false; }
    Answer AskYesNoCancel(const QString&) override { return Cancel; }
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int fileArg = args.indexOf(QStringLiteral("--file"));
    const int runsArg = args.indexOf(QStringLiteral("--runs"));
    if (fileArg < 0 || fileArg + 1 >= args.size()) {
        std::fprintf(stderr, "Usage: vb-bench --file COLLECTION [--runs R] [--memory]\n");
        return 2;
    }
    const QString file = args.at(fileArg + 1);
    const int runs = runsArg >= 0 && runsArg + 1 < args.size() ? std::max(1, args.at(runsArg + 1).toInt()) : 5;
    // "--only NAME" runs one part after the load, for profiling that part alone.
    const int onlyArg = args.indexOf(QStringLiteral("--only"));
    const QString only = onlyArg >= 0 && onlyArg + 1 < args.size() ? args.at(onlyArg + 1) : QString();
    TQuietReporter reporter;
    SetReporter(&reporter);
    const qint64 fileSize = QFileInfo(file).size();

    if (args.contains(QStringLiteral("--memory"))) {
        // Run in a process of its own so that nothing else has raised the peak.
        const long before = StatusKb("VmRSS:");
        auto root = std::make_unique<TBookRoot>();
        if (!root->LoadFromFile(file, false))
            return 1;
        const long peak = StatusKb("VmHWM:");
        const double perBook =
            (double(peak - before) * 1024.0 - double(fileSize)) / std::max(1, root->Books().Count());
        std::printf("memory: %.0f bytes/book (peak %ld KB, baseline %ld KB)\n", perBook, peak, before);
        return 0;
    }

    QTemporaryDir temp;
    const QString saved = temp.filePath(QStringLiteral("saved.vlb"));
    const QString raw = temp.filePath(QStringLiteral("raw.vlb"));
    // The window saves over the file it opened: a working copy, so the given file stays as it is.
    const QString opened = temp.filePath(QStringLiteral("opened.vlb"));
    QFile::copy(file, opened);
    TBookRoot root;
    // As the window saves: the disk sync and the rename run behind ("save synced" waits for them).
    root.SetFinishSavesInBackground(true);
    TFigure load, save, saveSynced, rawWrite, sort, sortAgain, search;
    int books = 0;
    const bool loads = only.isEmpty() || only == QLatin1String("load");
    for (int run = 0; run < (loads || only == QLatin1String("save") ? runs : 1); ++run) {
        if (run == 0 || loads)
            load.values.push_back(TimeMs([&] { root.LoadFromFile(opened, false); }));
        if (!only.isEmpty() && only != QLatin1String("save"))
            continue;
        books = root.Books().Count();
        QElapsedTimer saving;
        saving.start();
        save.values.push_back(TimeMs([&] { root.SaveToFile(opened); }));
        root.WaitForSave();
        saveSynced.values.push_back(double(saving.nsecsElapsed()) / 1e6);
        QFile source(opened);
        source.open(QIODevice::ReadOnly);
        const QByteArray bytes = source.readAll();
        rawWrite.values.push_back(TimeMs([&] {
            QFile out(raw + QStringLiteral(".tmp"));
            out.open(QIODevice::WriteOnly);
            out.write(bytes);
            out.close();
            QFile::remove(raw);
            QFile::rename(raw + QStringLiteral(".tmp"), raw);
        }));
        // Untimed: the bytes reach the disk before the next run, so that neither figure pays for
        // writing back the one before (the save syncs its file; this write did not).
        QFile written(raw);
        if (written.open(QIODevice::ReadWrite))
            ::fdatasync(written.handle());
    }
    books = root.Books().Count();
    if (only == QLatin1String("load"))
        Print("load", load, "ms");
    if (only.isEmpty() || only == QLatin1String("save")) {
    std::printf("file size: %.1f MB (%d books)\n", double(fileSize) / 1e6, books);
    Print("load", load, "ms");
    std::printf("load speed: %.0f books/s\n", books / (load.Median() / 1000.0));
    Print("save", save, "ms");
    std::printf("save speed: %.0f books/s\n", books / (save.Median() / 1000.0));
    Print("save synced", saveSynced, "ms");
    Print("raw write", rawWrite, "ms", 1);
    std::printf("ratio save: %.1f\n", save.Median() / std::max(0.001, rawWrite.Median()));
    }

    TMetaInfo& meta = root.MetaInfo();
    TSortFieldRefList sortFields(&root, 2);
    sortFields.AddSortField(meta.FieldByID(fidAuthor), 1);
    sortFields.AddSortField(meta.FieldByID(fidTitle), 1);
    sortFields.AddSortField(meta.FieldByID(fidPublicationYear), 1);
    TDataRefList list;
    for (int run = 0; run < runs && (only.isEmpty() || only == QLatin1String("sort")); ++run) {
        list.Clear();
        list.CopyReferencesFrom(root.Books());
        sort.values.push_back(TimeMs([&] { list.SortByFields(sortFields); }));
        // The same list by the same keys, nothing changed in between (a view shown again).
        sortAgain.values.push_back(TimeMs([&] { list.SortByFields(sortFields); }));
    }
    if (!sort.values.empty()) {
        Print("sort", sort, "ms");
        Print("sort again", sortAgain, "ms");
    }

    // A phrase found in about one book in a hundred: a surname that the generator uses rarely.
    const QString phrase = QStringLiteral("Lindqvist");
    int hits = 0;
    // The quick search as the window runs it: the phrase becomes the level's "anywhere" filter,
    // which every book then passes or not.
    TFilterFieldRefList quickFilter(&root, 2);
    for (int run = 0; run < runs && (only.isEmpty() || only == QLatin1String("search")); ++run) {
        search.values.push_back(TimeMs([&] {
            quickFilter.ApplyQuickSearch(phrase);
            hits = 0;
            for (int i = 0; i < root.Books().Count(); ++i)
                hits += quickFilter.Matches(root.Book(i)) ? 1 : 0;
        }));
    }
    if (!search.values.empty()) {
        Print("quick search", search, "ms");
        std::printf("quick search hits: %d (%.1f %%)\n", hits, 100.0 * hits / std::max(1, books));
    }

    // Folders: the top level by Author with counts, and inside one genre the authors.
    TGroupFieldRefList byAuthor(&root, 2);
    byAuthor.AddGroupField(meta.FieldByID(fidAuthor));
    TGroupFieldRefList byGenreAuthor(&root, 2);
    byGenreAuthor.AddGroupField(meta.FieldByID(fidGenre));
    byGenreAuthor.AddGroupField(meta.FieldByID(fidAuthor));
    TFigure topLevel, secondLevel;
    size_t folderCount = 0;
    for (int run = 0; run < runs && (only.isEmpty() || only == QLatin1String("folders")); ++run) {
        TFolderLogic logic;
        logic.SetRoot(&root);
        logic.SetViewLevel(2);
        logic.SetFolderFields(&byAuthor);
        topLevel.values.push_back(TimeMs([&] { folderCount = logic.CollectFolderEntries({}, 0).size(); }));
        logic.SetFolderFields(&byGenreAuthor);
        const std::vector<TFolderEntry> genres = logic.CollectFolderEntries({}, 0);
        // The biggest genre: the slowest folder to open.
        const TFolderEntry& biggest = *std::max_element(
            genres.begin(), genres.end(), [](const TFolderEntry& a, const TFolderEntry& b) { return a.Count < b.Count; });
        const TFolderPath path{{meta.FieldByID(fidGenre), biggest.Item}};
        secondLevel.values.push_back(TimeMs([&] { logic.CollectFolderEntries(path, 1); }));
    }
    if (!topLevel.values.empty()) {
        Print("folders", topLevel, "ms", 1);
        std::printf("folders count: %zu authors\n", folderCount);
        Print("folders second level", secondLevel, "ms", 1);
    }

    // The edit cycle the window runs after every change: change, save, rebuild, restore.
    TFigure edit;
    for (int run = 0; run < runs && (only.isEmpty() || only == QLatin1String("edit")); ++run) {
        TFolderTreeModel tree;
        TListHost host(tree);
        tree.SetHost(&host);
        tree.SetRoot(&root);
        tree.Logic().SetViewLevel(2);
        tree.Logic().SetFolderFields(&byAuthor);
        tree.RebuildTree();
        TBook* book = root.Book(books / 2);
        // Open the folder of the book's first author and select it, as a user would.
        TState state;
        tree.RestoreState(state, book, true);
        edit.values.push_back(TimeMs([&] {
            book->MainSection().Title += QLatin1Char('!');
            TState remembered;
            tree.SaveState(remembered);
            root.SaveToFile(saved);
            tree.RebuildTree();
            tree.RestoreState(remembered, book, true);
        }));
        // Edits come seconds apart, not back to back: the sync of this save is not the next one's.
        root.WaitForSave();
        if (host.Focused() != book)
            std::fprintf(stderr, "edit cycle: the changed book was not selected again\n");
    }
    if (!edit.values.empty())
        Print("edit cycle", edit, "ms");

    // What the undo history adds: its image of the records when a collection is opened, and
    // finding the step in every change (here a book edited as the book dialog does it: the edited
    // copy takes the book's place at the end of the list), and the undo of that edit without the save.
    TFigure historyStart, historyRecord, historyUndo;
    for (int run = 0; run < runs && (only.isEmpty() || only == QLatin1String("history")); ++run) {
        TUndoHistory history;
        historyStart.values.push_back(TimeMs([&] { history.Reset(root); }));
        TDataItem* book = root.Items().Items(books / 3);
        historyRecord.values.push_back(TimeMs([&] {
            std::unique_ptr<TDataItem> copy = book->Duplicate(&root.Items(), &root.Items(), true);
            static_cast<TBook*>(copy.get())->MainSection().Title += QLatin1Char('?');
            root.Items().FreeItem(book);
            root.Items().AddOwned(std::move(copy));
            history.Record(root);
        }));
        historyUndo.values.push_back(TimeMs([&] { history.Undo(root); }));
    }
    if (!historyStart.values.empty()) {
        Print("history start", historyStart, "ms");
        Print("history record", historyRecord, "ms");
        Print("history undo", historyUndo, "ms");
    }

    TFigure xml;
    const QString xmlFile = temp.filePath(QStringLiteral("all.xml"));
    for (int run = 0; run < std::min(runs, 3) && (only.isEmpty() || only == QLatin1String("xml")); ++run) {
        xml.values.push_back(TimeMs([&] {
            QString error;
            if (!ExportXmlToFile(root, xmlFile, &error))
                std::fprintf(stderr, "xml: %s\n", qPrintable(error));
        }));
    }
    if (!xml.values.empty())
        Print("xml", xml, "ms");

    // The shipped print list over a collection of its own (bench.sh makes one of 10,000 books).
    const int listArg = args.indexOf(QStringLiteral("--list-file"));
    if (listArg >= 0 && listArg + 1 < args.size() && (only.isEmpty() || only == QLatin1String("xslt"))) {
        TBookRoot listRoot;
        listRoot.LoadFromFile(args.at(listArg + 1), false);
        const QString printTemplate = ShippedTemplateFolder() + QStringLiteral("/print_item_details.xsl");
        const QString out = temp.filePath(QStringLiteral("print.html"));
        TFigure xslt;
        for (int run = 0; run < std::min(runs, 3); ++run) {
            xslt.values.push_back(TimeMs([&] {
                QString error;
                if (!RenderListToFile(listRoot, printTemplate, out, &error))
                    std::fprintf(stderr, "xslt: %s\n", qPrintable(error));
            }));
        }
        Print("xslt", xslt, "ms");
        std::printf("xslt books: %d\n", listRoot.Books().Count());
    }

    // Merging another large collection into a fresh copy of this one (bench.sh makes one of as
    // many books with another seed): reading the other file, the lookup lists and the books.
    const int mergeArg = args.indexOf(QStringLiteral("--merge-file"));
    if (mergeArg >= 0 && mergeArg + 1 < args.size() && (only.isEmpty() || only == QLatin1String("merge"))) {
        TFigure merge;
        int merged = 0;
        for (int run = 0; run < std::min(runs, 3); ++run) {
            TBookRoot target;
            target.LoadFromFile(file, false);
            const int before = target.Books().Count();
            merge.values.push_back(TimeMs([&] {
                if (!target.MergeFile(args.at(mergeArg + 1)))
                    std::fprintf(stderr, "merge: the other file did not load\n");
            }));
            merged = target.Books().Count() - before;
        }
        Print("merge", merge, "ms");
        std::printf("merge books: %d into %d\n", merged, books);
    }

    // A Goodreads export of 20,000 lines into a fresh copy of the collection, duplicate check
    // included: reading, building and adding the books and their lookup values.
    if (only.isEmpty() || only == QLatin1String("import")) {
        const QString csv = temp.filePath(QStringLiteral("goodreads.csv"));
        QFile out(csv);
        if (out.open(QIODevice::WriteOnly)) {
            out.write("Book Id,Title,Author,Author l-f,Additional Authors,ISBN,ISBN13,My Rating,Average Rating,"
                      "Publisher,Binding,Number of Pages,Year Published,Original Publication Year,Date Read,"
                      "Date Added,Bookshelves,Bookshelves with positions,Exclusive Shelf,My Review,Spoiler,"
                      "Private Notes,Read Count,Owned Copies\n");
            for (int i = 0; i < 20000; ++i) {
                const QString isbn = QStringLiteral("979%1").arg(i, 10, 10, QLatin1Char('0'));
                const QString line = QStringLiteral(
                    "%1,\"Imported Book %1 (Bench Series %2, #%3)\",First%2 Last%2,\"Last%2, First%2\",,\"=\"\"\"\"\","
                    "\"=\"\"%4\"\"\",%5,3.9,Publisher %6,Paperback,%7,%8,%8,2020/01/%9,2020/01/01,"
                    "\"shelf%6, to-read\",,read,,,,1,1\n")
                                         .arg(i)
                                         .arg(i % 2000)
                                         .arg(i % 7 + 1)
                                         .arg(isbn)
                                         .arg(i % 6)
                                         .arg(i % 300)
                                         .arg(100 + i % 500)
                                         .arg(1950 + i % 70)
                                         .arg(i % 28 + 1, 2, 10, QLatin1Char('0'));
                out.write(line.toUtf8());
            }
            out.close();
        }
        TFigure import, reading, building, adding;
        int imported = 0;
        for (int run = 0; run < std::min(runs, 3); ++run) {
            TBookRoot target;
            target.LoadFromFile(file, false);
            import.values.push_back(TimeMs([&] {
                std::vector<TImportRecord> records;
                reading.values.push_back(TimeMs([&] {
                    QString error;
                    if (!MakeImportReader(TImportFormat::Goodreads)->Read(csv, records, error))
                        std::fprintf(stderr, "import: %s\n", qPrintable(error));
                }));
                TBookImporter importer(target, {true, {}});
                building.values.push_back(TimeMs([&] { importer.Build(records); }));
                adding.values.push_back(TimeMs([&] { importer.Commit(); }));
                imported = importer.Summary().Imported;
            }));
        }
        Print("import goodreads 20k", import, "ms");
        Print("import read", reading, "ms");
        Print("import build", building, "ms");
        Print("import add", adding, "ms");
        std::printf("import books: %d into %d\n", imported, books);
    }

    // The question on Add: a new book against every book of the collection, none the same, so
    // that the whole list is looked at.
    if (only.isEmpty() || only == QLatin1String("duplicates")) {
        TBook candidate(&root.Books(), &root.Books());
        candidate.MainSection().Title = QStringLiteral("A Title No Book Has");
        candidate.ISBN = QStringLiteral("978-0-00-000000-2");
        TFigure check;
        for (int run = 0; run < std::max(runs, 5); ++run) {
            check.values.push_back(TimeMs([&] {
                if (FindDuplicateBook(root.Items(), candidate))
                    std::fprintf(stderr, "duplicate check: found a duplicate\n");
            }));
        }
        Print("duplicate check", check, "ms", 2);
    }
    return 0;
}
