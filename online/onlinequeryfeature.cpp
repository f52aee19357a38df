/*
 * Wires the online query dialog into the main window: it registers the add and batch-update
 * commands, installs the book dialog's query hook and an application-wide key filter. Each entry
 * point fills a context from the preferences, builds a TfmOnlineQueryBook with callbacks that
 * replace, edit and commit books, runs it modally and reads back what changed. Add and batch
 * sessions are wrapped in one change group. The key filter turns barcode scans typed into the main
 * window, whether after Alt+F10 or from a fast keyboard scanner, into an ISBN for
 * HandleScannedISBN. m_dialogOpen keeps the filter out of the way while any dialog session runs.
 */
#include "online/onlinequeryfeature.h"

#include "editing/bookdialog.h"
#include "online/onlinequerydialog.h"

#include "model/book.h"
#include "model/loan.h"
#include "model/modelsettings.h"
#include "model/rootitem.h"
#include "online/httpclient.h"
#include "uikit/appfolders.h"
#include "uikit/dialogs.h"
#include "uikit/prefs.h"
#include "uikit/windowservices.h"
#include "util/regini.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSaveFile>

namespace {

// A capture ends after this many milliseconds without a key press; every key press during a
// capture restarts the timer.
constexpr int kCaptureIdleMs = 3000;
// The length is checked before the next character is appended, so a key arriving once the buffer
// holds more than 256 characters ends the capture with no scan.
constexpr int kMaxCaptureLength = 256;

// A selected section counts as the book that owns it; any other item, or a section whose owner is
// not a book, gives null.
TBook* BookOf(TDataItem* item)
{
    if (auto* book = dynamic_cast<TBook*>(item))
        return book;
    if (auto* section = dynamic_cast<TSection*>(item))
        return dynamic_cast<TBook*>(section->Owner());
    return nullptr;
}

// The root's own lookup is tried first; failing that, each book's stored ISBN is cleaned and
// compared with SameISBN, a linear scan over the whole list. A root that is not a TBookRoot, or an
// empty ISBN, gives null.
TBook* FindBookByAnyISBN(TRootItem* root, const QString& isbn)
{
    auto* books = dynamic_cast<TBookRoot*>(root);
    if (!books || isbn.isEmpty())
        return nullptr;
    if (TBook* book = books->FindBookByISBN(isbn))
        return book;
    for (int i = 0; i < books->Books().Count(); ++i) {
        if (SameISBN(CleanISBN(books->Book(i)->ISBN), isbn))
            return books->Book(i);
    }
    return nullptr;
}

} // namespace

// The clock gives the wedge the time of each typed character in milliseconds, measured from
// construction.
TOnlineQueryFeature::TOnlineQueryFeature()
    : m_client(std::make_unique<THttpClient>())
{
    m_captureTimer.setSingleShot(true);
    m_captureTimer.setInterval(kCaptureIdleMs);
    connect(&m_captureTimer, &QTimer::timeout, this, [this] { EndCapture(); });
    m_clock.start();
}

// The filter's function captures this, so it leaves the application before the object dies, and
// the book dialog's hook is cleared so it no longer calls in here.
TOnlineQueryFeature::~TOnlineQueryFeature()
{
    if (m_keyFilter)
        qApp->removeEventFilter(m_keyFilter.get());
    TfmBook::SetOnlineQuery({});
}

QString TOnlineQueryFeature::BatchListFile()
{
    return AppFolder() + QStringLiteral("batchlist.txt");
}

// Must run before any other entry point, since they all use m_services and the key filter uses
// m_registry. Both commands are enabled only with a collection and a selected node.
void TOnlineQueryFeature::RegisterCommands(TCommandRegistry& registry, IMainWindowServices& services)
{
    m_services = &services;
    m_registry = &registry;
    registry.AddCommand({.Name = "acAddByOnlineQuery",
        .Caption = "Add By &Online Query",
        .Hint = "Add By Online Query",
        .Icon = "globe",
        .Shortcut = QKeySequence(Qt::Key_Insert),
        .Places = {{"miEdit", 950}, {"tbMain", 100, "Online Query"}},
        .ToolbarText = true,
        .Run = [this](bool) { AddByOnlineQuery(); },
        .Enabled = [this] { return m_services->CollectionRoot() && m_services->HasSelectedNode(); }});
    registry.AddCommand({.Name = "acBatchUpdate",
        .Caption = "Update &Selection by Online Query...",
        .Hint = "Update Selected Books by Online Query...",
        .Icon = "view-refresh",
        .Places = {{"miEdit", 1050}},
        .Run = [this](bool) { BatchUpdate(); },
        .Enabled = [this] { return m_services->CollectionRoot() && m_services->HasSelectedNode(); }});
    TfmBook::SetOnlineQuery([this](QWidget* owner, TBook& current) { return QueryForBook(owner, current); });
    m_keyFilter = std::make_unique<TEventFilterFunction>(
        [this](QObject* watched, QEvent* event) { return FilterKey(watched, event); });
    qApp->installEventFilter(m_keyFilter.get());
}

// Without preferences the context keeps its defaults for proxy and script updates, and the
// client's proxy is left untouched.
void TOnlineQueryFeature::PrepareContext(TOnlineContext& context)
{
    context.Client = m_client.get();
    context.ScriptFolder = AppFolder() + QStringLiteral("Scripts");
    context.Settings = &m_services->Settings();
    if (HasPrefs()) {
        const TProxySettings& proxy = Prefs().ProxySettings();
        context.Proxy = {proxy.Server, proxy.Port, proxy.UserID, proxy.Password};
        context.AutoUpdateScripts = Prefs().AutoUpdateScripts;
        // Without a proxy of its own the program goes direct, whatever the environment says.
        if (proxy.Server.isEmpty())
            m_client->SetProxy(QNetworkProxy::NoProxy);
    }
}

// Returns true when the session added or updated some book. With searchAtOnce but an empty ISBN
// the dialog just opens without searching.
bool TOnlineQueryFeature::AddByOnlineQuery(const QString& isbn, bool searchAtOnce)
{
    m_services->CheckDemoCollection();
    TRootItem* root = m_services->CollectionRoot();
    if (!root)
        return false;
    TOnlineContext context;
    PrepareContext(context);
    TBookSearchCriteria criteria;
    criteria.ISBN = isbn;
    TBook* added = nullptr;
    bool changed = false;
    {
        // The dialog lives in this inner scope so that it is destroyed before the final commit and
        // EndChangeGroup.
        TfmOnlineQueryBook dialog(m_services->DialogOwner(), context, m_services->Settings(),
            HasPrefs() ? &Prefs().ProxySettings() : nullptr, *root, TOnlineQueryMode::Add, criteria, false,
            BatchListFile());
        // The order matters: loans move and the current loan is copied while the old book still
        // exists; only then is it freed and the filled copy added in its place.
        dialog.ReplaceBook = [this, root](TBook& book, std::unique_ptr<TBook> filled) {
            // The filled copy takes the book's place: its loans follow it, and the window's rows
            // let go of the book before it is freed.
            m_services->BeginCollectionChange();
            root->Loans().MoveLoans(&book, filled.get());
            filled->SetCurrentLoan(book.CurrentLoan());
            root->Items().FreeItem(&book);
            root->Items().AddOwned(std::move(filled));
        };
        dialog.EditNewBook = [this, root](TBook& book) {
            TfmBook edit(m_services->DialogOwner(), *root, m_services->Settings());
            return TfmDataItemBase::Execute(edit, &book, TEditMode::Add);
        };
        // Every book added or updated is saved at once, like every other change.
        dialog.CommitBook = [this](TBook* book) { m_services->CommitChange(book); };
        if (searchAtOnce && !isbn.isEmpty())
            dialog.SearchAtStart();
        // What one session of the dialog adds or updates (a batch too) is one step of Edit > Undo.
        m_services->BeginChangeGroup(QString());
        m_dialogOpen = true;
        ExecModal(dialog);
        m_dialogOpen = false;
        // Read before the scope closes, since the dialog owns these answers.
        added = dialog.LastChanged();
        changed = dialog.CollectionChanged();
    }
    // Whatever the dialog's result: books may have been added before Close.
    if (changed)
        m_services->CommitChange(added);
    m_services->EndChangeGroup();
    if (!changed)
        m_services->UpdateCommands();
    return added != nullptr;
}

// Collects the trimmed ISBN of each selected book, skipping those without one, asks whether that
// many books may change, writes the list to the batch file and opens the dialog on its batch page,
// which reads the same file. No EditNewBook callback is set for a batch.
void TOnlineQueryFeature::BatchUpdate()
{
    TDataRefList selected;
    m_services->SelectedItems(selected);
    QStringList lines;
    for (int i = 0; i < selected.Count(); ++i) {
        if (TBook* book = BookOf(selected.Items(i)); book && !book->ISBN.trimmed().isEmpty())
            lines << book->ISBN.trimmed();
    }
    if (!MayChangeBooks(*m_services, int(lines.size()), QStringLiteral("An update of %1 books").arg(lines.size()),
            QStringLiteral("Update the books anyway?")))
        return;
    const QString file = BatchListFile();
    QDir().mkpath(QFileInfo(file).absolutePath());
    // QSaveFile replaces the file only on commit, so a failed open or write leaves the previous
    // list whole and the dialog shows that instead.
    QSaveFile out(file);
    if (out.open(QIODevice::WriteOnly | QIODevice::Text)) {
        out.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        out.commit();
    }
    TRootItem* root = m_services->CollectionRoot();
    if (!root)
        return;
    TOnlineContext context;
    PrepareContext(context);
    TBook* added = nullptr;
    bool changed = false;
    {
        TfmOnlineQueryBook dialog(m_services->DialogOwner(), context, m_services->Settings(),
            HasPrefs() ? &Prefs().ProxySettings() : nullptr, *root, TOnlineQueryMode::Add, TBookSearchCriteria(), true,
            file);
        dialog.ReplaceBook = [this, root](TBook& book, std::unique_ptr<TBook> filled) {
            m_services->BeginCollectionChange();
            root->Loans().MoveLoans(&book, filled.get());
            filled->SetCurrentLoan(book.CurrentLoan());
            root->Items().FreeItem(&book);
            root->Items().AddOwned(std::move(filled));
        };
        dialog.CommitBook = [this](TBook* book) { m_services->CommitChange(book); };
        // Each book is saved as it is done, but the whole batch is one step of Edit > Undo.
        m_services->BeginChangeGroup(QStringLiteral("Update by Online Query"));
        m_dialogOpen = true;
        ExecModal(dialog);
        m_dialogOpen = false;
        added = dialog.LastChanged();
        changed = dialog.CollectionChanged();
    }
    if (changed)
        m_services->CommitChange(added);
    m_services->EndChangeGroup();
    if (!changed)
        m_services->UpdateCommands();
}

// Backs the book dialog's query hook. The criteria come from the book being edited: its ISBN, its
// main section's title and the sort name of the first author credit that has a person. No change
// group is opened; the caller owns the returned copy, which is null without a collection or when
// nothing was imported.
std::unique_ptr<TBook> TOnlineQueryFeature::QueryForBook(QWidget* owner, TBook& current)
{
    TRootItem* root = m_services ? m_services->CollectionRoot() : nullptr;
    if (!root)
        return nullptr;
    TBookSearchCriteria criteria;
    criteria.ISBN = current.ISBN;
    criteria.Title = current.MainSection().Title;
    const TCreditList& credits = current.MainSection().Credits();
    for (int i = 0; i < credits.Count(); ++i) {
        if (credits.Credit(i)->Role() == fidAuthor && credits.Credit(i)->Person()) {
            criteria.Author = credits.Credit(i)->Person()->GetSortName();
            break;
        }
    }
    TOnlineContext context;
    PrepareContext(context);
    TfmOnlineQueryBook dialog(owner, context, m_services->Settings(), HasPrefs() ? &Prefs().ProxySettings() : nullptr,
        *root, TOnlineQueryMode::Update, criteria, false, BatchListFile());
    // The target is the book dialog's own book, not one of the collection, so the result comes
    // back through TakeUpdatedBook.
    dialog.SetTargetBook(&current);
    m_dialogOpen = true;
    ExecModal(dialog);
    m_dialogOpen = false;
    return dialog.TakeUpdatedBook();
}

// A known ISBN shows its book and runs the edit command when registered; an unknown one opens the
// add dialog with the search started at once.
void TOnlineQueryFeature::HandleScannedISBN(const QString& isbn)
{
    if (TBook* book = FindBookByAnyISBN(m_services->CollectionRoot(), isbn)) {
        m_services->ShowItem(book);
        if (TCommand* edit = m_registry->Find(QStringLiteral("acEditItem")); edit && edit->Run)
            edit->Run(false);
        return;
    }
    AddByOnlineQuery(isbn, true);
}

void TOnlineQueryFeature::EndCapture()
{
    m_capturing = false;
    m_captureTimer.stop();
}

// The buffer is copied and cleared first so that the message box or dialog opened below finds no
// capture running. A barcode whose type is not an ISBN type shows its data in a message instead.
void TOnlineQueryFeature::FinishCapture()
{
    const QString buffer = m_scanBuffer;
    m_scanBuffer.clear();
    EndCapture();
    const QString data = ScanDataOf(buffer);
    if (!IsISBNBarcodeType(ScanTypeOf(buffer))) {
        ShowInfo(NotAnISBNBarcodeMessage(data), m_services->DialogOwner());
        return;
    }
    HandleScannedISBN(ISBNFromScanData(data));
}

// Returning true swallows the event. ShortcutOverride is handled as well as KeyPress so that
// captured keys and Alt+F10 are not turned into shortcuts such as Insert for the add command.
bool TOnlineQueryFeature::FilterKey(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    // Only while the main window itself is active: the online query dialog captures its own scans.
    QWidget* window = m_services ? m_services->DialogOwner() : nullptr;
    // Any modal dialog, another active window or an open query session leaves every key alone.
    if (m_dialogOpen || !window || QApplication::activeWindow() != window || QApplication::activeModalWidget())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool hotKey = key->key() == Qt::Key_F10 && (key->modifiers() & Qt::AltModifier);
    if (hotKey) {
        // Only the key press starts the capture; its shortcut override is just swallowed.
        if (type == QEvent::KeyPress) {
            m_scanBuffer.clear();
            m_capturing = true;
            m_captureTimer.start();
        }
        event->accept();
        return true;
    }
    // During a capture every key is swallowed, Enter finishes the scan and Escape ends it with
    // nothing.
    if (m_capturing) {
        event->accept();
        if (type == QEvent::KeyPress) {
            m_captureTimer.start();
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                FinishCapture();
            else if (key->key() == Qt::Key_Escape || m_scanBuffer.size() > kMaxCaptureLength)
                EndCapture();
            else
                m_scanBuffer += key->text();
        }
        return true;
    }
    // From here on a plain scanner is detected; only key presses on widgets are counted.
    if (type != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    // A key that its widget ignores travels on to the parents (a read-only details panel does
    // that with every digit): each key press counts once, where it was typed.
    if (QWidget* focus = QApplication::focusWidget(); focus ? watched != focus : watched != window)
        return false;
    // A plain scanner types the digits and Enter faster than anyone types by hand.
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const QChar typed = enter ? QLatin1Char('\r') : (key->text().size() == 1 ? key->text()[0] : QChar());
    if (typed.isNull())
        return false;
    // m_wedge decides from each character and its time whether a scan is complete; until it
    // returns one, every key passes through untouched.
    const std::optional<QString> scan = m_wedge.Feed(typed, m_clock.elapsed());
    if (!scan)
        return false;
    // The digits went into the focused edit (the quick search box, say): take them out again.
    if (auto* edit = qobject_cast<QLineEdit*>(watched); edit && edit->text().endsWith(*scan))
        edit->setText(edit->text().left(edit->text().size() - scan->size()));
    // Handled after the key event, so that the Enter reaches no other control.
    QTimer::singleShot(0, this, [this, isbn = ISBNFromScanData(*scan)] { HandleScannedISBN(isbn); });
    return true;
}
