/*
 * Runs an online book search dialog and merges the hits the user ticks into a new book or into a
 * copy of an existing one. The base class builds the layout, owns the sources, and runs searches
 * and detail imports. The derived book class adds the criteria pages (single fields and a batch
 * ISBN list), the import into the collection, the cover download and the capture of
 * barcode-scanner keystrokes through an application-wide event filter. Rows of lvResults and
 * entries of m_hits are appended and cleared together, so a row number indexes both. m_searching
 * marks the dialog busy and also acts as the cancel flag that StopSearch clears and the loops of
 * Search, ImportInto and RunBatch poll.
 */
#include "online/onlinequerydialog.h"

#include "model/book.h"
#include "model/duplicates.h"
#include "model/modelsettings.h"
#include "model/rootitem.h"
#include "online/booksources.h"
#include "uikit/dialogs.h"
#include "uikit/dmglobal.h"
#include "uikit/formplacement.h"
#include "uikit/proxydialog.h"
#include "uikit/proxysettings.h"
#include "util/regini.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The client's body limit is raised to this only for the cover download and set back right after
// it.
constexpr qint64 kMaxPictureSize = 20 * 1024 * 1024;
// A scan buffer longer than this ends the capture without using the buffer.
constexpr int kMaxCaptureLength = 256;
// The capture ends when no key arrives for this long; each key restarts the timer.
constexpr int kCaptureIdleMs = 3000;
// Section for the dialog's own values; each source keeps its values in its own
// "OnlineQuery\<Name>" section.
const QString kSection = QStringLiteral("OnlineQuery");

// The row images: 0 an empty box (not selected), 1 a ticked box (selected).
QIcon HitIcon(bool selected)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(Qt::white);
    // With antialiasing, half-pixel coordinates keep the one-pixel border sharp inside the 16 x 16
    // pixmap.
    p.drawRect(QRectF(2.5, 2.5, 11, 11));
    if (selected) {
        p.setPen(QPen(QColor(0, 120, 40), 2));
        p.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 11), QPointF(12, 4.5)}));
    }
    return QIcon(pixmap);
}

// Auto-default is off so a focused button does not take Enter; only btSearch is made the default
// button.
QPushButton* Button(QWidget* parent, QVBoxLayout* layout, const QString& caption, const QString& name)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    layout->addWidget(button);
    return button;
}

// Only creates the box; the caller places it in a layout.
QCheckBox* Check(QWidget* parent, const QString& caption, const QString& name)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    return box;
}

// A title as part of a file name: the characters no file system takes, and path separators,
// become "_"; bounded so that the whole name stays short.
QString SafeFileTitle(const QString& title)
{
    QString result;
    // Only the first 80 characters are kept; for example "A/B: C" becomes "A_B_ C", and control
    // characters also become "_".
    for (QChar c : title.left(80)) {
        if (QStringLiteral("\"*/:<>?\\|").contains(c) || c.unicode() < 32)
            result += QLatin1Char('_');
        else
            result += c;
    }
    // Leading dots are stripped, so ".hack" becomes "hack" and the file is not hidden on Unix-like
    // systems.
    while (result.startsWith(QLatin1Char('.')))
        result.remove(0, 1);
    return result;
}

// The suffix of the URL path when it is 1 to 5 letters or digits, else "jpg": "/img/c.large.png"
// gives "png", while "/cover" or "/c.image-file" gives "jpg".
QString PictureExtension(const QUrl& url)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,5}$"));
    const QString suffix = QFileInfo(url.path()).suffix();
    return plain.match(suffix).hasMatch() ? suffix : QStringLiteral("jpg");
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TfmOnlineQueryBase

TfmOnlineQueryBase::TfmOnlineQueryBase(
    QWidget* owner, TOnlineContext& context, TRegIniFile& settings, TProxySettings* proxy)
    : QDialog(owner)
    , m_context(context)
    , m_settings(settings)
    , m_proxy(proxy)
{
    setObjectName(QStringLiteral("fmOnlineQuery"));
    setWindowTitle(QStringLiteral("Add Book by Online Query"));
    setSizeGripEnabled(true);

    // The left column holds the criteria over the results, and the right column holds the buttons.
    auto* outer = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    outer->addLayout(columns, 1);
    auto* left = new QVBoxLayout;
    columns->addLayout(left, 1);

    gbSearchCriteria = new QGroupBox(QStringLiteral("Search Criteria"), this);
    gbSearchCriteria->setObjectName(QStringLiteral("gbSearchCriteria"));
    auto* criteriaRow = new QHBoxLayout(gbSearchCriteria);
    pcCriteria = new QTabWidget(gbSearchCriteria);
    pcCriteria->setObjectName(QStringLiteral("pcCriteria"));
    criteriaRow->addWidget(pcCriteria, 3);
    auto* sourceBox = new QWidget(gbSearchCriteria);
    auto* sourceLayout = new QVBoxLayout(sourceBox);
    sourceLayout->setContentsMargins(0, 0, 0, 0);
    auto* sourceLabel = new QLabel(QStringLiteral("Information Source"), sourceBox);
    sourceLayout->addWidget(sourceLabel);
    auto* sourceRow = new QHBoxLayout;
    // The rows of this list set the search order, and SaveSettings stores that order as each
    // source's Sequence.
    clSource = new QListWidget(sourceBox);
    clSource->setObjectName(QStringLiteral("clSource"));
    sourceLabel->setBuddy(clSource);
    sourceRow->addWidget(clSource, 1);
    auto* moveButtons = new QVBoxLayout;
    acMoveUp = new QAction(QStringLiteral("Higher Priority"), this);
    acMoveUp->setObjectName(QStringLiteral("acMoveUp"));
    acMoveUp->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    acMoveDown = new QAction(QStringLiteral("Lower Priority"), this);
    acMoveDown->setObjectName(QStringLiteral("acMoveDown"));
    acMoveDown->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    // Each action gets a tool button, and its text doubles as the tooltip.
    for (QAction* action : {acMoveUp, acMoveDown}) {
        action->setToolTip(action->text());
        auto* button = new QToolButton(sourceBox);
        button->setDefaultAction(action);
        moveButtons->addWidget(button);
    }
    moveButtons->addStretch();
    sourceRow->addLayout(moveButtons);
    sourceLayout->addLayout(sourceRow, 1);
    ckDownloadImage
        = Check(sourceBox, QStringLiteral("Download &Image if available"), QStringLiteral("ckDownloadImage"));
    sourceLayout->addWidget(ckDownloadImage);
    criteriaRow->addWidget(sourceBox, 2);
    left->addWidget(gbSearchCriteria);

    auto* results = new QGroupBox(QStringLiteral("Search Results"), this);
    auto* resultsLayout = new QVBoxLayout(results);
    lvResults = new QTreeWidget(results);
    lvResults->setObjectName(QStringLiteral("lvResults"));
    lvResults->setAccessibleName(results->title());
    lvResults->setHeaderLabels({QStringLiteral("Source"), QStringLiteral("Description"), QStringLiteral("ID")});
    lvResults->setRootIsDecorated(false);
    lvResults->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvResults->setColumnWidth(0, 120);
    lvResults->setColumnWidth(1, 420);
    lvResults->setColumnWidth(2, 80);
    // Key presses reach the tree itself, but mouse presses reach its viewport, so eventFilter must
    // watch both.
    lvResults->installEventFilter(this);
    lvResults->viewport()->installEventFilter(this);
    resultsLayout->addWidget(lvResults, 2);
    // Every source's log line lands here through the OnLog handler set below.
    mmQueryLog = new QPlainTextEdit(results);
    mmQueryLog->setObjectName(QStringLiteral("mmQueryLog"));
    mmQueryLog->setReadOnly(true);
    mmQueryLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    mmQueryLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    resultsLayout->addWidget(mmQueryLog, 1);
    left->addWidget(results, 1);

    // Kept as a member so that a barcode capture can disable every button at once.
    m_buttonColumn = new QWidget(this);
    auto* right = new QVBoxLayout(m_buttonColumn);
    right->setContentsMargins(0, 0, 0, 0);
    btSearch = Button(m_buttonColumn, right, QStringLiteral("&Search"), QStringLiteral("btSearch"));
    btSearch->setDefault(true);
    btStopSearch = Button(m_buttonColumn, right, QStringLiteral("S&top Search"), QStringLiteral("btStopSearch"));
    btClose = Button(m_buttonColumn, right, QStringLiteral("&Close"), QStringLiteral("btClose"));
    btProxy = Button(m_buttonColumn, right, QStringLiteral("&Proxy"), QStringLiteral("btProxy"));
    btView = Button(m_buttonColumn, right, QStringLiteral("&View"), QStringLiteral("btView"));
    btAdd = Button(m_buttonColumn, right, QStringLiteral("&Add..."), QStringLiteral("btAdd"));
    ckBatch = Check(m_buttonColumn, QStringLiteral("A&dd Another"), QStringLiteral("ckBatch"));
    ckEditForm = Check(m_buttonColumn, QStringLiteral("&Edit Result"), QStringLiteral("ckEditForm"));
    right->addWidget(ckBatch);
    right->addWidget(ckEditForm);
    right->addStretch();
    columns->addWidget(m_buttonColumn);

    sbStatus = new QStatusBar(this);
    sbStatus->setObjectName(QStringLiteral("sbStatus"));
    sbStatus->setSizeGripEnabled(false);
    outer->addWidget(sbStatus);

    connect(btSearch, &QPushButton::clicked, this, [this] { SearchClicked(); });
    // Stop must reach a request that waits in its own event loop; a queued click would come too late.
    connect(btStopSearch, &QPushButton::clicked, this, [this] { StopSearch(); });
    // Close goes through reject, which the book dialog overrides to stop a running search first.
    connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
    // Without proxy settings the button does nothing; changed values reach the client only at the
    // next ApplyProxy.
    connect(btProxy, &QPushButton::clicked, this, [this] {
        if (m_proxy)
            ExecuteProxySettings(*m_proxy, m_settings, this);
    });
    connect(btView, &QPushButton::clicked, this, [this] { ViewHit(); });
    connect(btAdd, &QPushButton::clicked, this, [this] { AddClicked(); });
    // The members mirror the check boxes; Restore sets the members first, then sets the boxes,
    // whose toggled signals write the same values back.
    connect(ckBatch, &QCheckBox::toggled, this, [this](bool on) { m_addAnother = on; });
    connect(ckEditForm, &QCheckBox::toggled, this, [this](bool on) { m_openEditForm = on; });
    connect(acMoveUp, &QAction::triggered, this, [this] { MoveSource(-1); });
    connect(acMoveDown, &QAction::triggered, this, [this] { MoveSource(1); });
    // Any change to the source checks, the current source or the current hit re-enables the
    // buttons.
    connect(clSource, &QListWidget::currentRowChanged, this, [this] { UpdateControls(); });
    connect(clSource, &QListWidget::itemChanged, this, [this] { UpdateControls(); });
    connect(lvResults, &QTreeWidget::currentItemChanged, this, [this] { UpdateControls(); });
    connect(lvResults, &QTreeWidget::itemDoubleClicked, this,
        [this](QTreeWidgetItem* item) { ToggleHit(lvResults->indexOfTopLevelItem(item)); });

    AddBookInfoSources(m_sources, m_context);
    for (int i = 0; i < m_sources.Count(); ++i) {
        // LogError prefixes "Error occurred", so a line with that prefix marks the source failed:
        // m_importErrors tells ImportInto that the current source failed, and m_sourceErrors keeps
        // the text after the first colon, for example "Error occurred: timeout" becomes "SourceA:
        // timeout".
        m_sources.Item(i)->OnLog = [this](const TInfosource& source, const QString& text) {
            if (text.startsWith(QLatin1String("Error occurred"))) {
                m_importErrors = true;
                m_sourceErrors << QStringLiteral("%1: %2").arg(
                    source.Name, text.mid(text.indexOf(QLatin1Char(':')) + 1).trimmed());
            }
            Log(QStringLiteral("%1: %2").arg(source.Name, text));
        };
    }
    resize(860, 600);
}

TfmOnlineQueryBase::~TfmOnlineQueryBase() = default;

void TfmOnlineQueryBase::Restore()
{
    // Clears a leftover busy state before any control is updated.
    m_searching = false;
    TFormPlacement::RestoreWindowPlacement(this, m_settings);
    // Without a settings file the sources keep their built-in Selected and Sequence values.
    if (m_context.Settings)
        m_sources.LoadSettings(*m_context.Settings);
    m_addAnother = m_settings.ReadBool(kSection, QStringLiteral("Batch"), false);
    m_openEditForm = m_settings.ReadBool(kSection, QStringLiteral("Open Edit Form"), false);
    ckDownloadImage->setChecked(m_settings.ReadBool(kSection, QStringLiteral("Download Image"), true));
    // Sources in the user's order; those never ordered follow in the order of the source list.
    clSource->clear();
    for (TInfosource* source : m_sources.InSequence()) {
        auto* item = new QListWidgetItem(source->Name, clSource);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(source->Selected ? Qt::Checked : Qt::Unchecked);
    }
    // A current row is needed for the move actions to enable.
    if (clSource->count() > 0)
        clSource->setCurrentRow(0);
    ckBatch->setChecked(m_addAnother);
    ckEditForm->setChecked(m_openEditForm);
}

void TfmOnlineQueryBase::SaveSettings()
{
    // The list row becomes the source's Sequence, so the next Restore shows the same order through
    // InSequence.
    for (int row = 0; row < clSource->count(); ++row) {
        if (TInfosource* source = m_sources.FindByName(clSource->item(row)->text())) {
            source->Sequence = row;
            source->Selected = clSource->item(row)->checkState() == Qt::Checked;
        }
    }
    TFormPlacement::StoreWindowPlacement(this, m_settings);
    if (m_context.Settings)
        m_sources.SaveSettings(*m_context.Settings);
    m_settings.WriteBool(kSection, QStringLiteral("Batch"), m_addAnother);
    m_settings.WriteBool(kSection, QStringLiteral("Open Edit Form"), m_openEditForm);
    m_settings.WriteBool(kSection, QStringLiteral("Download Image"), ckDownloadImage->isChecked());
}

// Answers null for a row out of range, including the -1 that indexOfTopLevelItem gives when no row
// is current.
TQueryMatch* TfmOnlineQueryBase::HitOf(int row) const
{
    return row >= 0 && row < int(m_hits.size()) ? m_hits[size_t(row)].get() : nullptr;
}

void TfmOnlineQueryBase::Log(const QString& line)
{
    mmQueryLog->appendPlainText(line);
}

// Copies the proxy dialog's values into the context and then onto the client; called before each
// search and each cover download, so edits made through the Proxy button take effect.
void TfmOnlineQueryBase::ApplyProxy()
{
    if (m_proxy) {
        m_context.Proxy.Server = m_proxy->Server;
        m_context.Proxy.Port = m_proxy->Port;
        m_context.Proxy.UserID = m_proxy->UserID;
        m_context.Proxy.Password = m_proxy->Password;
    }
    if (m_context.Client)
        m_context.Proxy.ApplyTo(*m_context.Client);
}

// Override cursors stack, so each SetBusy(true) must be matched by exactly one SetBusy(false).
void TfmOnlineQueryBase::SetBusy(bool busy)
{
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TfmOnlineQueryBase::ClearHits()
{
    lvResults->clear();
    m_hits.clear();
}

// Searches the checked sources in list order, top to bottom, and rebuilds the hit list. Each
// source's Search runs synchronously; StopSearch clears m_searching, which ends the loop before
// the next source. keepLog lets a batch keep one log across many ISBNs.
void TfmOnlineQueryBase::Search(const TSearchCriteria& criteria, bool keepLog)
{
    SetBusy(true);
    m_searching = true;
    UpdateControls();
    ApplyProxy();
    ClearHits();
    m_sourceErrors.clear();
    if (!keepLog)
        mmQueryLog->clear();
    for (int row = 0; row < clSource->count() && m_searching; ++row) {
        if (clSource->item(row)->checkState() != Qt::Checked)
            continue;
        TInfosource* source = m_sources.FindByName(clSource->item(row)->text());
        if (!source)
            continue;
        source->Log(QStringLiteral("Searching..."));
        // Each source gets a fresh list, which is freed at the end of the iteration once its hits
        // are copied.
        TQueryMatchList matches;
        // Sources that read web service answers themselves have no scripts to refresh.
        if (!source->SearchScript.isEmpty())
            source->UpdateScripts();
        source->Search(criteria, matches);
        // A hit without an ID cannot be passed back for details, so it is dropped.
        matches.RemoveEmptyIDs();
        for (int i = 0; i < matches.Count(); ++i) {
            // The copy outlives the source's list; its Selected flag is cleared, so nothing is
            // imported before the user ticks it.
            auto hit = std::make_unique<TQueryMatch>(*matches.Item(i));
            hit->Selected = false;
            auto* item = new QTreeWidgetItem(lvResults, {source->Name, hit->Description, hit->ID});
            item->setIcon(0, HitIcon(false));
            m_hits.push_back(std::move(hit));
        }
        const int count = matches.Count();
        source->Log(QStringLiteral("%1 %2 found.").arg(count).arg(count == 1 ? "match" : "matches"));
    }
    m_searching = false;
    // The status line counts the hits of all sources, while each source's log line counts only its
    // own.
    sbStatus->showMessage(
        QStringLiteral("%1 %2 found.").arg(m_hits.size()).arg(m_hits.size() == 1 ? "match" : "matches"));
    if (!m_hits.empty()) {
        lvResults->setCurrentItem(lvResults->topLevelItem(0));
        // A single hit is ticked at once and Add gets the focus, so one key adds the book; more
        // hits leave the choice to the user.
        if (m_hits.size() == 1) {
            ToggleHit(0);
            btAdd->setEnabled(true);
            btAdd->setFocus();
        } else {
            lvResults->setFocus();
        }
    }
    // Pairs with the SetBusy(true) at the start; the last UpdateControls recomputes every button,
    // including Add.
    SetBusy(false);
    UpdateControls();
}

// Ignored while busy and for a row with no hit, so a click during a search changes nothing.
void TfmOnlineQueryBase::ToggleHit(int row)
{
    TQueryMatch* hit = HitOf(row);
    if (!hit || m_searching)
        return;
    hit->Selected = !hit->Selected;
    // At most one hit per source: its details would otherwise compete for the same fields.
    for (size_t i = 0; i < m_hits.size(); ++i) {
        // Ticking one hit unticks the other hits of its source, for example rows 0 and 2 from one
        // source: ticking row 2 clears row 0. Unticking leaves the others alone. The loop also
        // repaints every row's icon.
        if (int(i) != row && hit->Selected && m_hits[i]->Source == hit->Source)
            m_hits[i]->Selected = false;
        lvResults->topLevelItem(int(i))->setIcon(0, HitIcon(m_hits[i]->Selected));
    }
    UpdateControls();
}

// Merges the details of every ticked hit into target and answers true only when the import was not
// stopped and at least one source delivered without logging an error. The caller must set
// m_searching to true beforehand, since it is the flag that keeps the loop running.
bool TfmOnlineQueryBase::ImportInto(TBook& target)
{
    // A source that fails adds nothing (its details are merged only when complete); what the
    // others found is still imported: the item keeps what it had.
    m_sourceErrors.clear();
    int imported = 0;
    QStringList failed;
    // The first hit in the list wins each field; a source that only fills gaps comes last.
    std::vector<TQueryMatch*> order;
    for (const auto& hit : m_hits) {
        if (hit->Selected && hit->Source)
            order.push_back(hit.get());
    }
    // The stable partition keeps the list order within each group: [A (merged last), B, C] becomes
    // [B, C, A].
    std::stable_partition(order.begin(), order.end(), [](const TQueryMatch* hit) { return !hit->Source->MergedLast; });
    for (size_t row = 0; row < order.size() && m_searching; ++row) {
        TQueryMatch& hit = *order[row];
        // Cleared for each hit, so an error logged during this GetDetails is charged to this
        // source alone.
        m_importErrors = false;
        hit.Source->GetDetails(hit, target);
        // A stop during the details counts the source neither as imported nor as failed.
        if (!m_searching)
            break;
        if (m_importErrors)
            failed << hit.Source->Name;
        else
            ++imported;
    }
    // From here on, m_importErrors tells whether any source failed during the whole import.
    m_importErrors = !failed.isEmpty();
    // This note is logged only for a partial success: some sources failed while at least one
    // delivered.
    if (m_searching && imported > 0 && !failed.isEmpty())
        Log(QStringLiteral("%1 failed; the data of the other sources is imported.")
                .arg(failed.join(QStringLiteral(", "))));
    return m_searching && imported > 0;
}

// Search needs at least one checked source, Add at least one ticked hit, and View a current hit;
// while busy only Stop stays enabled. With 3 sources and row 2 current, Higher Priority is enabled
// and Lower Priority is not.
void TfmOnlineQueryBase::UpdateControls()
{
    bool anySelected = false;
    for (const auto& hit : m_hits)
        anySelected = anySelected || hit->Selected;
    bool anyChecked = false;
    for (int row = 0; row < clSource->count(); ++row)
        anyChecked = anyChecked || clSource->item(row)->checkState() == Qt::Checked;
    btAdd->setEnabled(anySelected && !m_searching);
    btView->setEnabled(lvResults->currentItem() && !m_searching);
    btStopSearch->setEnabled(m_searching);
    btClose->setEnabled(!m_searching);
    btSearch->setEnabled(!m_searching && anyChecked);
    btProxy->setEnabled(!m_searching);
    const int row = clSource->currentRow();
    acMoveUp->setEnabled(!m_searching && row > 0);
    acMoveDown->setEnabled(!m_searching && row >= 0 && row < clSource->count() - 1);
    // The criteria box is disabled during a search, so the criteria cannot change midway.
    gbSearchCriteria->setEnabled(!m_searching);
}

// Clearing the flag ends the loops at their next check, and Abort ends the request that is waiting
// right now.
void TfmOnlineQueryBase::StopSearch()
{
    if (!m_searching)
        return;
    m_searching = false;
    if (m_context.Client)
        m_context.Client->Abort();
    Log(QStringLiteral("Stopped."));
}

// The item is taken and reinserted, so it keeps its check state; moving row 0 up gives a target of
// -1 and changes nothing.
void TfmOnlineQueryBase::MoveSource(int delta)
{
    const int row = clSource->currentRow();
    const int target = row + delta;
    if (row < 0 || target < 0 || target >= clSource->count())
        return;
    QListWidgetItem* item = clSource->takeItem(row);
    clSource->insertItem(target, item);
    clSource->setCurrentRow(target);
    UpdateControls();
}

// Opens the current hit's page; a hit without an ID or without a source has no page.
void TfmOnlineQueryBase::ViewHit()
{
    const TQueryMatch* hit = HitOf(lvResults->indexOfTopLevelItem(lvResults->currentItem()));
    if (!hit || hit->ID.isEmpty() || !hit->Source)
        return;
    const QUrl url = hit->Source->PageURL(hit->ID);
    // Only web pages go to the browser.
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        QDesktopServices::openUrl(url);
}

// Space on the tree and a left click within 24 pixels of a row's left edge, where the tick image
// is drawn, toggle that row's hit; answering true swallows the event, so the tree does not also
// handle it.
bool TfmOnlineQueryBase::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lvResults && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        ToggleHit(lvResults->indexOfTopLevelItem(lvResults->currentItem()));
        return true;
    }
    if (watched == lvResults->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        QTreeWidgetItem* item = lvResults->itemAt(mouse->position().toPoint());
        // A click on the row's image toggles its hit.
        if (item && mouse->button() == Qt::LeftButton
            && mouse->position().x() < lvResults->visualItemRect(item).left() + 24) {
            lvResults->setCurrentItem(item);
            ToggleHit(lvResults->indexOfTopLevelItem(item));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// TfmOnlineQueryBook

TfmOnlineQueryBook::TfmOnlineQueryBook(QWidget* owner, TOnlineContext& context, TRegIniFile& settings,
    TProxySettings* proxy, TRootItem& root, TOnlineQueryMode mode, const TBookSearchCriteria& criteria, bool batchPage,
    const QString& batchListFile)
    : TfmOnlineQueryBase(owner, context, settings, proxy)
    , m_root(root)
    , m_mode(mode)
    , m_batchListFile(batchListFile)
{
    tsSingle = new QWidget(pcCriteria);
    tsSingle->setObjectName(QStringLiteral("tsSingle"));
    auto* single = new QGridLayout(tsSingle);
    // Adds a caption and a line edit in the given grid row; the caption's buddy gives the field
    // its keyboard mnemonic.
    const auto edit = [this, single](const QString& label, const QString& name, int row) {
        auto* box = new QLineEdit(tsSingle);
        box->setObjectName(name);
        auto* caption = new QLabel(label, tsSingle);
        caption->setBuddy(box);
        single->addWidget(caption, row, 0);
        single->addWidget(box, row, 1);
        return box;
    };
    edISBN = edit(QStringLiteral("ISBN"), QStringLiteral("edISBN"), 0);
    auto* barcodeNote = new QLabel(
        QStringLiteral("You can use a CueCat to scan the ISBN barcode. This also works in the main screen."), tsSingle);
    barcodeNote->setWordWrap(true);
    single->addWidget(barcodeNote, 1, 1);
    edTitle = edit(QStringLiteral("Title"), QStringLiteral("edTitle"), 2);
    edAuthor = edit(QStringLiteral("Author"), QStringLiteral("edAuthor"), 3);
    // The stretch below the last field keeps the fields at the top of the page.
    single->setRowStretch(4, 1);
    pcCriteria->addTab(tsSingle, QStringLiteral("Single"));

    tsBatch = new QWidget(pcCriteria);
    tsBatch->setObjectName(QStringLiteral("tsBatch"));
    auto* batch = new QGridLayout(tsBatch);
    auto* isbnLabel = new QLabel(QStringLiteral("ISBN"), tsBatch);
    batch->addWidget(isbnLabel, 0, 0, Qt::AlignTop);
    mmISBN = new QPlainTextEdit(tsBatch);
    mmISBN->setObjectName(QStringLiteral("mmISBN"));
    isbnLabel->setBuddy(mmISBN);
    mmISBN->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The list spans three rows, so Load and Save sit beside its top.
    batch->addWidget(mmISBN, 0, 1, 3, 1);
    btLoad = new QPushButton(QStringLiteral("Load..."), tsBatch);
    btLoad->setObjectName(QStringLiteral("btLoad"));
    btLoad->setAutoDefault(false);
    btSave = new QPushButton(QStringLiteral("Save..."), tsBatch);
    btSave->setObjectName(QStringLiteral("btSave"));
    btSave->setAutoDefault(false);
    batch->addWidget(btLoad, 0, 2);
    batch->addWidget(btSave, 1, 2);
    pcCriteria->addTab(tsBatch, QStringLiteral("Multiple"));

    // Rewrites the field with the CleanISBN and ShortISBN form, the same form a search uses.
    connect(
        edISBN, &QLineEdit::editingFinished, this, [this] { edISBN->setText(ShortISBN(CleanISBN(edISBN->text()))); });
    connect(btLoad, &QPushButton::clicked, this, [this] {
        // A cancelled dialog gives an empty name, which is checked before the open; the file is
        // read as UTF-8 and replaces the whole list.
        const QString file = GetOpenFileName({.Title = QStringLiteral("Load ISBN List From File"),
                                                 .Folder = {},
                                                 .FileName = {},
                                                 .Filter = QStringLiteral("Text Files (*.txt);;All Files (*)"),
                                                 .DefaultSuffix = QStringLiteral("txt"),
                                                 .OverwritePrompt = true},
            this);
        QFile in(file);
        if (!file.isEmpty() && in.open(QIODevice::ReadOnly | QIODevice::Text))
            mmISBN->setPlainText(QString::fromUtf8(in.readAll()));
    });
    connect(btSave, &QPushButton::clicked, this, [this] {
        const QString file = GetSaveFileName({.Title = QStringLiteral("Save ISBN List"),
                                                 .Folder = {},
                                                 .FileName = QStringLiteral("ISBN List.txt"),
                                                 .Filter = QStringLiteral("Text Files (*.txt);;All Files (*)"),
                                                 .DefaultSuffix = QStringLiteral("txt"),
                                                 .OverwritePrompt = true},
            this);
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // write leaves the old file unchanged.
        QSaveFile out(file);
        if (!file.isEmpty() && out.open(QIODevice::WriteOnly | QIODevice::Text)) {
            out.write(mmISBN->toPlainText().toUtf8());
            if (!out.commit())
                ShowError(QStringLiteral("Cannot write to file %1: %2").arg(file, out.errorString()), this);
        }
    });

    // The base constructor has already created the controls that Restore fills.
    Restore();
    // In Update mode "Add" becomes "Edit" both on the button and in the title, for example "Add
    // Book by Online Query" becomes "Edit Book by Online Query".
    if (m_mode == TOnlineQueryMode::Update) {
        btAdd->setText(QStringLiteral("&Edit"));
        setWindowTitle(windowTitle().replace(windowTitle().indexOf(QLatin1String("Add")), 3, QStringLiteral("Edit")));
    }
    edTitle->setText(criteria.Title);
    edAuthor->setText(criteria.Author);
    edISBN->setText(criteria.ISBN);
    // The batch page is offered only in Add mode; Update mode removes that tab below.
    if (batchPage && m_mode == TOnlineQueryMode::Add) {
        pcCriteria->setCurrentWidget(tsBatch);
        mmISBN->setFocus();
    } else {
        pcCriteria->setCurrentWidget(tsSingle);
        edISBN->setFocus();
    }
    if (m_mode == TOnlineQueryMode::Update)
        pcCriteria->removeTab(pcCriteria->indexOf(tsBatch));
    // Replaces the list with the contents of the list file, when there is one.
    LoadList();
    m_captureTimer.setSingleShot(true);
    m_captureTimer.setInterval(kCaptureIdleMs);
    connect(&m_captureTimer, &QTimer::timeout, this, [this] { EndCapture(); });
    // An application-wide filter sees the scanner's keystrokes whichever widget has the focus.
    m_keyFilter = std::make_unique<TEventFilterFunction>([this](QObject*, QEvent* event) { return FilterKey(event); });
    qApp->installEventFilter(m_keyFilter.get());
    UpdateControls();
}

// The filter is removed first, so no key event reaches the dialog while it is being torn down; the
// settings and the list are then saved.
TfmOnlineQueryBook::~TfmOnlineQueryBook()
{
    qApp->removeEventFilter(m_keyFilter.get());
    SaveSettings();
    SaveList();
}

// The batch page searches with its first line as typed; the single page uses the trimmed fields
// and the rewritten ISBN.
std::unique_ptr<TSearchCriteria> TfmOnlineQueryBook::CurrentCriteria() const
{
    auto criteria = std::make_unique<TBookSearchCriteria>();
    if (pcCriteria->currentWidget() == tsBatch) {
        const QStringList lines = Lines();
        criteria->ISBN = lines.isEmpty() ? QString() : lines.first();
    } else {
        criteria->Title = edTitle->text().trimmed();
        criteria->Author = edAuthor->text().trimmed();
        criteria->ISBN = ShortISBN(CleanISBN(edISBN->text()));
    }
    return criteria;
}

void TfmOnlineQueryBook::UpdateControls()
{
    TfmOnlineQueryBase::UpdateControls();
    ckBatch->setVisible(m_mode == TOnlineQueryMode::Add);
    ckEditForm->setVisible(m_mode == TOnlineQueryMode::Add);
    // Editing needs a book to fill, so in Update mode Add stays disabled without a target.
    if (m_mode == TOnlineQueryMode::Update)
        btAdd->setEnabled(btAdd->isEnabled() && m_target);
}

void TfmOnlineQueryBook::StopSearch()
{
    // The flag is set even when no search runs, so RunBatch stops after its current ISBN and
    // before the next one.
    m_batchStopped = true;
    TfmOnlineQueryBase::StopSearch();
}

void TfmOnlineQueryBook::SearchClicked()
{
    if (m_searching)
        return;
    if (pcCriteria->currentWidget() == tsBatch) {
        RunBatch();
        return;
    }
    // The field shows the form that is actually searched.
    edISBN->setText(ShortISBN(CleanISBN(edISBN->text())));
    const std::unique_ptr<TSearchCriteria> criteria = CurrentCriteria();
    Search(*criteria, false);
}

void TfmOnlineQueryBook::AddClicked()
{
    if (m_searching)
        return;
    // Only Add mode with "Add Another" keeps the dialog open after a successful import.
    const bool stay = m_mode == TOnlineQueryMode::Add && m_addAnother;
    Import();
    // A stopped or failed import keeps the dialog open for another try.
    if (!stay && !m_importFailed)
        accept();
}

// Fills a new collection item (Add) or a copy of m_target (Update) from the ticked hits, and then
// handles duplicates, the cover, numbering and the edit form. Answers false when nothing was kept;
// every path that gives up frees the new item.
bool TfmOnlineQueryBook::Import()
{
    TMainDataList& books = m_root.Items();
    TBook* work = nullptr;
    std::unique_ptr<TBook> copy;
    if (m_mode == TOnlineQueryMode::Add) {
        // The new item is in the list from the start and must be freed on every path that gives
        // up.
        work = dynamic_cast<TBook*>(books.AddNew());
        if (!work)
            return false;
    } else {
        if (!m_target)
            return false;
        // Filled on a copy, so that a stopped or failing import leaves the book as it was.
        copy.reset(static_cast<TBook*>(m_target->Duplicate(m_target->Owner(), m_target->Container(), true).release()));
        work = copy.get();
    }
    SetBusy(true);
    // ImportInto runs only while the flag is set, and Stop clears it.
    m_searching = true;
    UpdateControls();
    bool ok = ImportInto(*work);
    m_importFailed = !ok;
    m_duplicateOf = nullptr;
    // A book the collection already has is asked about before its cover is fetched; the book
    // dialog asks itself when it opens for the new book. A batch asks nothing: the book it
    // found is the one it updates.
    bool unwanted = false;
    // In a batch a duplicate under another ISBN frees the new item and leaves the match in
    // m_duplicateOf; RunBatch then imports again into that book in Update mode.
    if (ok && m_mode == TOnlineQueryMode::Add && m_inBatch) {
        if (const TDuplicateMatch match = FindDuplicateBook(books, *work, work)) {
            m_duplicateOf = const_cast<TBook*>(match.Book);
            m_searching = false;
            SetBusy(false);
            UpdateControls();
            books.FreeItem(work);
            return false;
        }
    } else if (ok && m_mode == TOnlineQueryMode::Add && !(m_openEditForm && EditNewBook)) {
        const TDuplicateMatch match = FindDuplicateBook(books, *work, work);
        unwanted = match && !AskYesNo(DuplicateQuestion(match), this);
    }
    // The cover is fetched while the dialog is still busy, so Stop can also abort the download.
    if (ok && !unwanted)
        DownloadCover(*work);
    m_searching = false;
    SetBusy(false);
    UpdateControls();
    if (unwanted) {
        books.FreeItem(work);
        Log(QStringLiteral("Not added: the book is already in the collection."));
        return false;
    }
    // Only an Add-mode item needs freeing; the copy is released by its owner when the method
    // returns.
    if (!ok) {
        if (!copy)
            books.FreeItem(work);
        Log(QStringLiteral("Nothing was imported: the search was stopped or a source failed."));
        return false;
    }
    if (m_mode == TOnlineQueryMode::Update) {
        // The pointer is taken before the move, so m_target refers to the filled copy once
        // ReplaceBook has taken it over; otherwise the copy waits in m_updated.
        if (m_targetInList && ReplaceBook) {
            TBook* filled = copy.get();
            ReplaceBook(*m_target, std::move(copy));
            m_target = filled;
            Changed(filled);
        } else {
            m_updated = std::move(copy);
        }
        return true;
    }
    // The index is given before the edit form, but the counter advances only when the book is
    // kept, so a cancelled form uses no number.
    const bool numbering = ModelSettings().AutoIncrementIndex;
    if (numbering)
        work->SetIndex(m_root.NextIndex());
    work->ApplyDefaults();
    work->LoadThumbnailFromFrontImage();
    if (m_openEditForm && EditNewBook && !EditNewBook(*work)) {
        books.FreeItem(work);
        return false;
    }
    if (numbering)
        m_root.IncrementNextIndex();
    m_lastAdded = work;
    Changed(work);
    return true;
}

// Records the change for the caller and lets the CommitBook callback, when set, commit the book.
void TfmOnlineQueryBook::Changed(TBook* book)
{
    m_collectionChanged = true;
    m_lastChanged = book;
    if (CommitBook)
        CommitBook(book);
}

void TfmOnlineQueryBook::SearchAtStart()
{
    // Consumed at the first show, so the automatic search runs once.
    m_searchAtStart = true;
}

void TfmOnlineQueryBook::showEvent(QShowEvent* event)
{
    TfmOnlineQueryBase::showEvent(event);
    if (!m_searchAtStart)
        return;
    m_searchAtStart = false;
    // Once the dialog's own loop runs, as if the user pressed Search.
    QTimer::singleShot(0, this, [this] {
        if (!m_searching && btSearch->isEnabled())
            SearchClicked();
    });
}

void TfmOnlineQueryBook::DownloadCover(TBook& book)
{
    // Only a web address is downloaded (and replaced); a local picture whose path merely
    // contains "http" ("/home/u/https-covers/x.jpg") stays as it is.
    const QString address = book.FrontCoverFile.trimmed();
    if (!address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return;
    const QUrl url(book.FrontCoverFile.trimmed(), QUrl::StrictMode);
    // Cleared before any other check, so a web address never stays as the cover file, even with
    // the download turned off or failing.
    book.FrontCoverFile.clear();
    if (!ckDownloadImage->isChecked() || !m_context.Client)
        return;
    Log(QStringLiteral("Downloading image..."));
    // The strict parse rejects a malformed address that the prefix check let through.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        Log(QStringLiteral("The picture address is not a web address; no picture saved."));
        return;
    }
    ApplyProxy();
    const QString folder = ModelSettings().ImageFolder;
    // The temporary folder and the file in it are removed when this method returns; the picture
    // reaches the image folder only after it proves to be an image.
    QTemporaryDir temp;
    if (folder.isEmpty() || !QDir().mkpath(folder) || !temp.isValid()) {
        Log(QStringLiteral("No image folder to save the picture in."));
        return;
    }
    QString fileName = temp.filePath(SafeFileTitle(book.MainSection().Title) + QString::number(book.GetID())
        + QLatin1Char('.') + PictureExtension(url));
    THttpClient& client = *m_context.Client;
    // The previous limit is restored whatever the download's outcome.
    const qint64 limit = client.MaxBodySize();
    client.SetMaxBodySize(kMaxPictureSize);
    QString error;
    const bool downloaded = DownloadToFile(client, url, fileName, &error);
    client.SetMaxBodySize(limit);
    if (!downloaded) {
        Log(QStringLiteral("No picture saved: %1").arg(error));
        return;
    }
    QImageReader reader(fileName);
    if (!reader.canRead()) {
        Log(QStringLiteral("No picture saved: the answer is not a picture."));
        return;
    }
    // Never over another book's cover: a taken name gets a number, the same picture is shared.
    const QString target = FreeImageFileName(folder, fileName);
    // An existing target is the same picture and is shared without copying; otherwise a failed
    // copy leaves no cover.
    if (!QFileInfo::exists(target) && !QFile::copy(fileName, target)) {
        Log(QStringLiteral("No picture saved: cannot write %1.").arg(target));
        return;
    }
    book.FrontCoverFile = target;
}

// Only trailing blank lines are dropped, while blank lines in between stay: "a\n\nb\n\n" gives
// ["a", "", "b"].
QStringList TfmOnlineQueryBook::Lines() const
{
    QStringList lines = mmISBN->toPlainText().split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}

void TfmOnlineQueryBook::SetLines(const QStringList& lines)
{
    mmISBN->setPlainText(lines.join(QLatin1Char('\n')));
}

void TfmOnlineQueryBook::LoadList()
{
    QFile in(m_batchListFile);
    if (!m_batchListFile.isEmpty() && in.open(QIODevice::ReadOnly | QIODevice::Text))
        mmISBN->setPlainText(QString::fromUtf8(in.readAll()).trimmed());
}

// The folder is created first; a non-empty list ends with a newline, and an empty list writes an
// empty file.
void TfmOnlineQueryBook::SaveList()
{
    if (m_batchListFile.isEmpty())
        return;
    QDir().mkpath(QFileInfo(m_batchListFile).absolutePath());
    QSaveFile out(m_batchListFile);
    if (out.open(QIODevice::WriteOnly | QIODevice::Text)) {
        const QStringList lines = Lines();
        out.write((lines.join(QLatin1Char('\n')) + (lines.isEmpty() ? QString() : QStringLiteral("\n"))).toUtf8());
        out.commit();
    }
}

// Answers null for an empty ISBN or a root that is not a book root; tries the direct lookup first,
// then compares every book.
TBook* TfmOnlineQueryBook::FindBook(const QString& isbn) const
{
    auto* root = dynamic_cast<TBookRoot*>(&m_root);
    if (!root || isbn.isEmpty())
        return nullptr;
    if (TBook* book = root->FindBookByISBN(isbn))
        return book;
    // An ISBN-10 and its ISBN-13 name the same book.
    for (int i = 0; i < root->Books().Count(); ++i) {
        TBook* book = root->Book(i);
        if (SameISBN(CleanISBN(book->ISBN), isbn))
            return book;
    }
    return nullptr;
}

// Searches and imports each listed ISBN in turn, with "Add Another" forced on and the edit form
// forced off, and restores those, the mode and the target at the end. The list works as a queue:
// an imported ISBN is removed and a left one moves to the end. With [X, Y, Z] and only X failing,
// the list ends as [X] after three rounds.
void TfmOnlineQueryBook::RunBatch()
{
    const bool addAnother = m_addAnother, openEditForm = m_openEditForm;
    const TOnlineQueryMode mode = m_mode;
    TBook* const target = m_target;
    m_addAnother = true;
    m_openEditForm = false;

    mmQueryLog->clear();
    // An ISBN listed twice, or in its ISBN-10 and ISBN-13 forms, is searched once.
    QStringList lines;
    QStringList seen;
    for (const QString& raw : Lines()) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const QString clean = CleanISBN(line);
        const QString key = ISBN13Of(clean);
        // A line that yields an ISBN-13 key is listed in its short form; any other line stays as
        // typed and is left in the list later.
        const QString listed = key.isEmpty() ? line : ShortISBN(clean);
        if (!key.isEmpty() && seen.contains(key)) {
            Log(QStringLiteral("%1: listed more than once; searched once.").arg(line));
            continue;
        }
        if (!key.isEmpty())
            seen << key;
        lines << listed;
    }
    SetLines(lines);
    m_inBatch = true;
    m_batchStopped = false;
    const int rounds = int(lines.size());
    // Logs why the head of the list is left and moves it to the end, so the next round reads the
    // next ISBN.
    const auto leave = [&](const QString& why) {
        Log(QStringLiteral("%1: %2").arg(lines.first(), why));
        lines.append(lines.takeFirst());
    };
    for (int round = 0; round < rounds && !m_batchStopped; ++round) {
        const QString isbn = lines.first();
        if (ISBN13Of(CleanISBN(isbn)).isEmpty()) {
            leave(QStringLiteral("not an ISBN; left in the list."));
            SetLines(lines);
            continue;
        }
        TBookSearchCriteria criteria;
        criteria.ISBN = isbn;
        // Keeps the log, so it holds the whole batch.
        Search(criteria, true);
        if (m_batchStopped)
            break;
        if (m_hits.empty()) {
            // A source that failed is no "nothing found": say what failed.
            if (!m_sourceErrors.isEmpty())
                leave(QStringLiteral("the search failed (%1); left in the list.")
                          .arg(m_sourceErrors.join(QStringLiteral("; "))));
            else
                leave(QStringLiteral("nothing found; left in the list."));
            SetLines(lines);
            continue;
        }
        // The first hit of every source.
        for (size_t i = 0; i < m_hits.size(); ++i) {
            bool first = true;
            for (size_t j = 0; j < i; ++j)
                first = first && m_hits[j]->Source != m_hits[i]->Source;
            m_hits[i]->Selected = first;
        }
        TBook* existing = FindBook(isbn);
        // A book already in the collection under this ISBN is updated in place; otherwise a new
        // one is added.
        m_mode = existing ? TOnlineQueryMode::Update : TOnlineQueryMode::Add;
        m_target = existing;
        m_targetInList = existing != nullptr;
        bool imported = Import();
        if (!imported && m_duplicateOf && !m_batchStopped) {
            // The collection has the book found under another ISBN: that book is updated.
            existing = m_duplicateOf;
            m_mode = TOnlineQueryMode::Update;
            m_target = existing;
            m_targetInList = true;
            imported = Import();
        }
        // Cleared, so that a later interactive Update does not replace a book in the list.
        m_targetInList = false;
        if (imported) {
            Log(QStringLiteral("%1: %2").arg(
                isbn, existing ? QStringLiteral("book updated.") : QStringLiteral("book added.")));
            lines.removeFirst();
        } else if (!m_batchStopped) {
            leave(m_sourceErrors.isEmpty() ? QStringLiteral("not imported; left in the list.")
                                           : QStringLiteral("not imported (%1); left in the list.")
                                                 .arg(m_sourceErrors.join(QStringLiteral("; "))));
        }
        SetLines(lines);
    }
    if (m_batchStopped)
        Log(QStringLiteral("Batch stopped."));
    m_inBatch = false;
    m_duplicateOf = nullptr;
    ClearHits();
    m_addAnother = addAnother;
    m_openEditForm = openEditForm;
    m_mode = mode;
    m_target = target;
    UpdateControls();
}

// A capture starts only while this dialog is the active window and no search runs.
void TfmOnlineQueryBook::StartCapture()
{
    if (!isActiveWindow() || m_searching)
        return;
    m_scanBuffer.clear();
    m_capturing = true;
    // The Enter that ends the scan must not press "&Search".
    m_buttonColumn->setEnabled(false);
    // The idle timer ends a capture that never gets its Enter.
    m_captureTimer.start();
}

void TfmOnlineQueryBook::EndCapture()
{
    m_capturing = false;
    m_captureTimer.stop();
    m_buttonColumn->setEnabled(true);
    UpdateControls();
}

// The buffer is copied and cleared before EndCapture; a scan of another barcode type only shows a
// message, while an ISBN goes to the list on the batch page or into the ISBN field otherwise.
void TfmOnlineQueryBook::FinishCapture()
{
    const QString buffer = m_scanBuffer;
    m_scanBuffer.clear();
    EndCapture();
    const QString type = ScanTypeOf(buffer);
    const QString data = ScanDataOf(buffer);
    if (!IsISBNBarcodeType(type)) {
        ShowInfo(NotAnISBNBarcodeMessage(data), this);
        return;
    }
    const QString isbn = ISBNFromScanData(data);
    if (pcCriteria->currentWidget() == tsBatch) {
        QStringList lines = Lines();
        lines << isbn;
        SetLines(lines);
    } else {
        edISBN->setText(isbn);
    }
}

// Alt+F10 starts a capture. While capturing, ShortcutOverride events are also accepted, so no
// shortcut fires, and every key is swallowed: Enter finishes, Escape or an overlong buffer ends,
// and any other key adds its text, each restarting the idle timer.
bool TfmOnlineQueryBook::FilterKey(QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool hotKey = key->key() == Qt::Key_F10 && (key->modifiers() & Qt::AltModifier);
        if (hotKey && type == QEvent::KeyPress)
            StartCapture();
        if (m_capturing) {
            event->accept();
            if (type == QEvent::KeyPress && !hotKey) {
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
    }
    return false;
}

void TfmOnlineQueryBook::reject()
{
    // Escape or the window's close box during a search stops it first.
    if (m_searching) {
        // The dialog stays open; the next reject, once the search has ended, closes it.
        StopSearch();
        return;
    }
    TfmOnlineQueryBase::reject();
}
