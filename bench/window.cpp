// Times the main window on a collection, offscreen: opening it (load, tree, list and details panel,
// until the window has been idle once), the book dialog on a book of it through the dialog hook,
// the lookup list manager on the author list until it shows the authors sorted by usage count,
// the statistics window opening on Genre and on Author and switching its field, and "Manage
// Loans" opening with 5,000 loans, the Series window opening, the window rebuilt after a field rename or a change of columns,
// and Edit > Undo after a book edit and after a merge of two authors (with the history's memory). Prints "<figure>: <median> ms (min <x>, max <y>)" lines.

#include "editing/bookdialog.h"
#include "editing/lookuplistmanager.h"
#include "loans/loandialogs.h"
#include "shell/fieldnames.h"
#include "shell/mainform.h"
#include "uikit/selectfields.h"
#include "series/serieswindow.h"
#include "stats/statswindow.h"
#include "uikit/appfolders.h"
#include "uikit/dialogs.h"
#include "uikit/listview.h"
#include "uikit/prefs.h"

#include "model/book.h"
#include "model/loan.h"
#include "model/lookup.h"
#include "model/modelsettings.h"
#include "model/undohistory.h"
#include "util/regini.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

void PrintFigure(const char* name, std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    const size_t n = times.size();
    const double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    std::printf("%s: %.0f ms (min %.0f, max %.0f)\n", name, median, times.front(), times.back());
    std::fflush(stdout);
}

// OK in the field names dialog after renaming Author (and back on the next run), and OK in the
// column selection after adding or removing a column: each until the window is rebuilt (the
// rename includes saving the collection).
void MeasureFieldDialogs(TfmMain& window, TDialogHook& hook, int runs)
{
    std::vector<double> names, columns;
    QElapsedTimer timer;
    for (int run = 0; run < runs; ++run) {
        hook.OnDialog(QStringLiteral("fmFieldNames"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmFieldNamesBase&>(dialog);
            if (QTreeWidgetItem* row = d.RowOf(QStringLiteral("Author")))
                row->setText(0, run % 2 ? QStringLiteral("Author") : QStringLiteral("Writer"));
            timer.start();
            dialog.findChild<QPushButton*>(QStringLiteral("btOk"))->click();
        });
        window.Action(QStringLiteral("acFieldNames"))->trigger();
        names.push_back(double(timer.nsecsElapsed()) / 1e6);

        hook.OnDialog(QStringLiteral("fmSelectFields"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmSelectFieldsBase&>(dialog);
            TDataField* isbn = window.Root().MetaInfo().FieldByID(fidISBN);
            if (run % 2) {
                for (int row = 0; row < d.RowCount(); ++row) {
                    if (d.RowField(row) == isbn) {
                        d.findChild<QListWidget*>(QStringLiteral("lvFields"))->setCurrentRow(row);
                        d.RemoveCurrentRow();
                        break;
                    }
                }
            } else {
                d.AddField(isbn);
            }
            timer.start();
            dialog.findChild<QPushButton*>(QStringLiteral("btOk"))->click();
        });
        window.Action(QStringLiteral("acColumnFields"))->trigger();
        columns.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    PrintFigure("field names ok", names);
    PrintFigure("columns ok", columns);
}

// The book dialog on a book of the open window: until it shows, and OK with and without a change
// (a change includes the save, the rebuild and the restored selection).
void MeasureEditDialog(TfmMain& window, TDialogHook& hook, int runs)
{
    auto& root = static_cast<TBookRoot&>(window.Root());
    TDataItem* book = root.Items().Items(root.Items().Count() / 2);
    std::vector<double> open, okUnchanged, okChanged;
    QElapsedTimer timer;
    for (int run = 0; run < runs; ++run) {
        window.SaveState();
        window.RestoreState(book, true);
        hook.OnDialog(QStringLiteral("fmBook"), [&](QDialog& dialog) {
            open.push_back(double(timer.nsecsElapsed()) / 1e6);
            dialog.reject();
        });
        timer.start();
        window.Action(QStringLiteral("acEditItem"))->trigger();

        hook.OnDialog(QStringLiteral("fmBook"), [&](QDialog& dialog) {
            timer.start();
            dialog.findChild<QPushButton*>(QStringLiteral("btOk"))->click();
        });
        window.Action(QStringLiteral("acEditItem"))->trigger();
        okUnchanged.push_back(double(timer.nsecsElapsed()) / 1e6);

        hook.OnDialog(QStringLiteral("fmBook"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmBook&>(dialog);
            d.edTitle->setText(d.edTitle->text() + QStringLiteral(" *"));
            timer.start();
            d.btOk->click();
        });
        window.Action(QStringLiteral("acEditItem"))->trigger();
        okChanged.push_back(double(timer.nsecsElapsed()) / 1e6);
        // The edited copy took the book's place.
        book = window.GetCurrentItem();
    }
    PrintFigure("edit dialog open", open);
    PrintFigure("edit dialog ok unchanged", okUnchanged);
    PrintFigure("edit dialog ok", okChanged);
}

// Edit > Undo after a book edit in the book dialog, and after a merge of two authors with 200
// books each in the lookup list manager: each until the window is rebuilt, the save included.
// Then the memory the history holds after 100 book edits.
void MeasureUndo(TfmMain& window, TDialogHook& hook, int runs)
{
    auto& root = static_cast<TBookRoot&>(window.Root());
    QAction* undo = window.Action(QStringLiteral("acUndo"));
    QAction* redo = window.Action(QStringLiteral("acRedo"));
    std::vector<double> edits, merges;
    QElapsedTimer timer;
    for (int run = 0; run < runs; ++run) {
        window.SaveState();
        window.RestoreState(root.Items().Items(root.Items().Count() / 3), true);
        hook.OnDialog(QStringLiteral("fmBook"), [&](QDialog& dialog) {
            auto& d = static_cast<TfmBook&>(dialog);
            d.edTitle->setText(d.edTitle->text() + QStringLiteral(" +"));
            d.btOk->click();
        });
        window.Action(QStringLiteral("acEditItem"))->trigger();
        // A person presses Ctrl+Z a moment later, not in the same millisecond: the sync of the
        // edit's save to the disk is not the undo's (as in the edit cycle of vb-bench).
        root.WaitForSave();
        timer.start();
        undo->trigger();
        edits.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    PrintFigure("undo edit", edits);

    // Two authors of 200 books each: the first credit of 400 books.
    TLookupList* authors = root.LookupListForFieldID(fidAuthor);
    TLookupItem* first = authors->FindOrAdd(QStringLiteral("Merge, First"));
    TLookupItem* second = authors->FindOrAdd(QStringLiteral("Merge, Second"));
    for (int i = 0; i < 400; ++i) {
        TCreditList& credits = root.Book(i * 97 % root.Books().Count())->MainSection().Credits();
        if (credits.Count() > 0)
            credits.Credit(0)->SetPerson(i < 200 ? first : second);
    }
    window.CommitChange(nullptr);
    hook.OnDialog(QStringLiteral("fmLookupList"), [&](QDialog& dialog) {
        auto& manager = static_cast<TfmLookupListBase&>(dialog);
        auto select = [&manager](TLookupItem* item) {
            const TItemListModel* model = manager.ItemList()->Model();
            QItemSelectionModel* selection = manager.ItemList()->ReportView()->selectionModel();
            selection->clear();
            for (int row = 0; row < model->rowCount(); ++row) {
                if (model->ItemAt(row) == item)
                    selection->setCurrentIndex(model->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
        };
        select(first);
        manager.AddToMergeList();
        select(second);
        manager.MergeTo();
        dialog.accept();
    });
    window.Action(QStringLiteral("miLookupList4"))->trigger();
    for (int run = 0; run < runs; ++run) {
        root.WaitForSave();
        timer.start();
        undo->trigger();
        merges.push_back(double(timer.nsecsElapsed()) / 1e6);
        redo->trigger();
    }
    PrintFigure("undo merge", merges);
    std::printf("undo merge step: %s\n", qPrintable(window.History().UndoName()));

    for (int i = 0; i < 100; ++i) {
        TBook* book = root.Book(i * 131 % root.Books().Count());
        book->MainSection().Title += QStringLiteral(" #");
        window.CommitChange(book);
    }
    std::printf("history memory: %.1f MB (%d steps held)\n", double(window.History().MemoryUsed()) / 1048576.0,
        window.History().StepCount());
    std::fflush(stdout);
}

// Open the manager on the authors, sort them by usage count (a click on "Used"), close.
void MeasureLookupManager(const QString& file, int runs, const QString& settingsFile, TDialogHook& hook)
{
    TBookRoot root;
    if (!root.LoadFromFile(file, false))
        return;
    TRegIniFile settings(settingsFile);
    TLookupListInfo* authors = root.MetaInfo().LookupLists().FindByField(root.MetaInfo().FieldByID(fidAuthor));
    std::vector<double> times;
    int shown = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        double elapsed = 0;
        hook.OnDialog(QStringLiteral("fmLookupList"), [&](QDialog& dialog) {
            auto& manager = static_cast<TfmLookupListBase&>(dialog);
            manager.SortByColumn(fidUsed);
            elapsed = double(timer.nsecsElapsed()) / 1e6;
            shown = manager.ItemList()->RowCount();
            dialog.accept();
        });
        timer.start();
        ExecuteLookupListManager(nullptr, root, settings, authors);
        times.push_back(elapsed);
    }
    PrintFigure("lookup manager open", times);
    std::printf("lookup manager rows: %d authors\n", shown);
}

// Until the window has laid itself out and painted once.
void ShowAndSettle(QWidget& window)
{
    window.show();
    QCoreApplication::processEvents();
    window.repaint();
}

// "Series..." from the View menu until the table of every series is shown and painted.
void MeasureSeriesWindow(TfmMain& window, TDialogHook& hook, int runs)
{
    std::vector<double> times;
    int rows = 0;
    QElapsedTimer timer;
    for (int run = 0; run < runs; ++run) {
        hook.OnDialog(QStringLiteral("fmSeries"), [&](QDialog& dialog) {
            dialog.repaint();
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
            rows = static_cast<TfmSeries&>(dialog).lvSeries->topLevelItemCount();
            dialog.reject();
        });
        timer.start();
        window.Action(QStringLiteral("acSeries"))->trigger();
    }
    PrintFigure("series window open", times);
    std::printf("series window rows: %d series\n", rows);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int fileArg = args.indexOf(QStringLiteral("--file"));
    const int runsArg = args.indexOf(QStringLiteral("--runs"));
    if (fileArg < 0 || fileArg + 1 >= args.size()) {
        std::fprintf(stderr, "Usage: vb-bench-window --file COLLECTION [--runs R]\n");
        return 2;
    }
    const QString file = args.at(fileArg + 1);
    const int runs = runsArg >= 0 && runsArg + 1 < args.size() ? std::max(1, args.at(runsArg + 1).toInt()) : 5;

    // A program of its own: settings and application folder in a temporary folder, questions
    // answered No (the first start offers the getting-started page).
    QTemporaryDir temp;
    SetAppFolder(temp.filePath(QStringLiteral("app")));
    CreateAppFolders();
    TDialogHook hook;
    TReporterScope reporter;
    {
        // Every book in one list, as the budgets were set: the first start's folders by author
        // would leave nothing selected in the later runs.
        TRegIniFile settings(temp.filePath(QStringLiteral("settings.ini")));
        settings.WriteInteger(QStringLiteral("fmMain"), QStringLiteral("BookGroupFieldPreset"), -1);
        settings.Sync();
    }
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        auto prefs = TBookPrefs::Create(std::make_unique<TRegIniFile>(temp.filePath(QStringLiteral("settings.ini"))));
        SetPrefs(prefs.get());
        prefs->ApplyToModel();
        // As the program runs: saves sync to the disk in the background.
        ModelSettings().FinishSavesInBackground = true;
        QElapsedTimer timer;
        timer.start();
        auto window = std::make_unique<TfmMain>(file);
        window->show();
        while (!window->IdleTasksDone())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (run == runs - 1) {
            // The work on a copy, so that the collection file of the benchmark stays as generated.
            const QString copy = temp.filePath(QStringLiteral("edit.vlb"));
            QFile::remove(copy);
            QFile::copy(file, copy);
            window->Root().SetFileName(copy);
            MeasureEditDialog(*window, hook, runs);
            MeasureUndo(*window, hook, runs);
            MeasureFieldDialogs(*window, hook, runs);
            MeasureSeriesWindow(*window, hook, runs);
        }
        for (int i = 0; i < 4; ++i)
            hook.Answer(IReporter::No);
        window->close();
        window.reset();
        prefs->Save();
        SetPrefs(nullptr);
    }
    PrintFigure("open window", times);
    MeasureLookupManager(file, runs, temp.filePath(QStringLiteral("lookup.ini")), hook);

    TBookRoot root;
    if (!root.LoadFromFile(file, false))
        return 1;
    TRegIniFile settings(temp.filePath(QStringLiteral("stats.ini")));
    auto timed = [runs](const std::function<void(QElapsedTimer&, std::vector<double>&)>& body) {
        std::vector<double> figures;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            body(timer, figures);
        }
        return figures;
    };
    for (const auto& [name, fieldID] :
        {std::pair {"stats open genre", int(fidGenre)}, std::pair {"stats open author", int(fidAuthor)}}) {
        PrintFigure(name, timed([&](QElapsedTimer& timer, std::vector<double>& figures) {
            timer.start();
            TfmStats window(nullptr, root, settings, nullptr, nullptr);
            window.SetStart(root.MetaInfo().FieldByID(fieldID), lvMain);
            ShowAndSettle(window);
            figures.push_back(double(timer.nsecsElapsed()) / 1e6);
            window.hide();
        }));
    }
    PrintFigure("stats switch field", timed([&](QElapsedTimer& timer, std::vector<double>& figures) {
        TfmStats window(nullptr, root, settings, nullptr, nullptr);
        window.SetStart(root.MetaInfo().FieldByID(fidGenre), lvMain);
        ShowAndSettle(window);
        timer.start();
        window.ChooseField(root.MetaInfo().FieldByID(fidAuthor));
        QCoreApplication::processEvents();
        window.repaint();
        figures.push_back(double(timer.nsecsElapsed()) / 1e6);
        window.hide();
    }));

    // 5,000 loans, a quarter of them returned, to 200 borrowers.
    TLookupList* borrowers = root.LookupListForFieldID(fidLoanedTo);
    for (int i = 0; i < 200; ++i)
        borrowers->AddByName(QStringLiteral("Borrower %1").arg(i));
    for (int i = 0; i < 5000 && i < root.Books().Count(); ++i) {
        auto loan = std::make_unique<TLoanInfo>(&root, &root.Loans());
        loan->SetLoanedItem(root.Book(i));
        loan->SetLoanDate(45000 + i % 400);
        loan->SetLoanPeriod(21);
        loan->SetBorrower(borrowers->Item(i % 200));
        if (i % 4 == 0)
            loan->SetReturnDate(45030 + i % 400);
        root.Loans().AddLoan(std::move(loan));
    }
    PrintFigure("loans open", timed([&](QElapsedTimer& timer, std::vector<double>& figures) {
        timer.start();
        TfmLoanList window(nullptr, root, settings);
        ShowAndSettle(window);
        figures.push_back(double(timer.nsecsElapsed()) / 1e6);
        window.hide();
    }));
    return 0;
}
