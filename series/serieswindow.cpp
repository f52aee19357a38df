/*
 * Builds and runs the modal Series dialog. Rows come from BuildSeriesOverview over the
 * collection's books, filtered by the main level filter while it is active, and fill the upper
 * table; the selected row's books and gap numbers fill the lower one. m_rows is kept in the same
 * order as lvSeries's top-level items, which CurrentRow and SelectSeries rely on. Rebuild runs on
 * the first show and again after a missing volume is added. Activating a book stores it in
 * m_shownBook and accepts, and Execute shows it once the modal loop has ended.
 */
#include "series/serieswindow.h"

#include "model/book.h"
#include "model/filters.h"
#include "output/printdocument.h"
#include "printing/reportprint.h"
#include "uikit/appfolders.h"
#include "uikit/dialogs.h"
#include "uikit/formplacement.h"
#include "uikit/windowservices.h"
#include "util/regini.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QString kSection = QStringLiteral("fmSeries");
// A volume row keeps its number here; a missing one has no book.
constexpr int kNumberRole = Qt::UserRole;
// Set only on gap rows. VolumeActivated tests it first and then reads the number from kNumberRole,
// while book rows carry kBookRole instead.
constexpr int kMissingRole = Qt::UserRole + 1;
// A book row keeps the book's position in the row's books.
constexpr int kBookRole = Qt::UserRole + 2;

// A one-element list formats as the lone number, so the volume column writes numbers the same way
// as the Held and Missing ranges, such as 5.5 or 7.
QString NumberText(double number)
{
    return FormatNumberRanges({number});
}

// Flat lists without root decoration. The last column is not stretched, so the widths that callers
// set with resizeColumnToContents hold.
QTreeWidget* MakeTable(QWidget* owner, const QString& name, const QStringList& headers)
{
    auto* table = new QTreeWidget(owner);
    table->setObjectName(name);
    table->setRootIsDecorated(false);
    table->setUniformRowHeights(true);
    table->setAllColumnsShowFocus(true);
    table->setHeaderLabels(headers);
    table->header()->setStretchLastSection(false);
    return table;
}

} // namespace

// Without a collection there are no rows. An inactive filter is passed as null, which
// SeriesBooksOf treats as no filter.
std::vector<TSeriesRow> WindowSeriesRows(IMainWindowServices& services)
{
    TRootItem* root = services.CollectionRoot();
    if (!root)
        return {};
    TFilterFieldRefList* filter = services.LevelFilter(lvMain);
    return BuildSeriesOverview(SeriesBooksOf(*root, filter && filter->IsActive() ? filter : nullptr));
}

// The render callback builds the XML from rows when the dialog calls it, from only the rows that
// miss something when the narrow option is ticked. It captures rows by reference, so they must
// live as long as the dialog. The result is what ShowReportPrintDialog returns.
bool PrintMissingVolumes(IMainWindowServices& services, const std::vector<TSeriesRow>& rows, QWidget* owner)
{
    TReportPrint report;
    report.Name = QStringLiteral("fmPrintSeries");
    report.Caption = QStringLiteral("Print Missing Volumes");
    report.TemplateType = QStringLiteral("series");
    report.DefaultTemplate = QStringLiteral("print_series_missing.cti");
    report.TemplateFolder = AppFolder() + QStringLiteral("Templates");
    report.NarrowCaption = QStringLiteral("&Only series with missing volumes");
    report.Render = [&rows](const QString& xslPath, bool missingOnly, QString* html, QString* error) {
        const TXmlDocPtr doc
            = BuildSeriesXmlDocument(missingOnly ? RowsWithMissing(rows) : rows, QStringLiteral("Missing Volumes"));
        return RenderXmlHtml(doc.get(), xslPath, html, error);
    };
    return ShowReportPrintDialog(std::move(report), services.Settings(), owner);
}

// Only builds widgets and connections. The tables stay empty until the first showEvent calls
// Rebuild, so an m_select set after construction, as Execute sets it, still picks the first
// series.
TfmSeries::TfmSeries(QWidget* owner, IMainWindowServices& services)
    : QDialog(owner)
    , m_services(services)
{
    setObjectName(QStringLiteral("fmSeries"));
    setWindowTitle(QStringLiteral("Series"));
    resize(760, 560);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("spSeries"));
    lvSeries = MakeTable(split, QStringLiteral("lvSeries"),
        {QStringLiteral("Series"), QStringLiteral("Held"), QStringLiteral("Missing"), QStringLiteral("Read"),
            QStringLiteral("Wished"), QStringLiteral("Complete")});
    lvVolumes = MakeTable(split, QStringLiteral("lvVolumes"),
        {QStringLiteral("Nr"), QStringLiteral("Title"), QStringLiteral("State"), QStringLiteral("Read It")});
    lvVolumes->setToolTip(QStringLiteral("Double-click a book to show it, a missing volume to add it"));
    lvSeries->setAccessibleName(QStringLiteral("Series"));
    lvVolumes->setAccessibleName(QStringLiteral("Volumes"));
    // Extra height is shared three to two: the series table gets three fifths and the volumes
    // table two fifths.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    laSummary = new QLabel(this);
    laSummary->setObjectName(QStringLiteral("laSummary"));
    btCopyMissing = new QPushButton(QStringLiteral("&Copy Missing List"), this);
    btCopyMissing->setObjectName(QStringLiteral("btCopyMissing"));
    btExport = new QPushButton(QStringLiteral("&Export..."), this);
    btExport->setObjectName(QStringLiteral("btExport"));
    btPrint = new QPushButton(QStringLiteral("&Print..."), this);
    btPrint->setObjectName(QStringLiteral("btPrint"));
    btPrint->setToolTip(QStringLiteral("Print Missing Volumes"));
    btClose = new QPushButton(QStringLiteral("Close"), this);
    btClose->setObjectName(QStringLiteral("btClose"));
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(btCopyMissing, QDialogButtonBox::ActionRole);
    buttons->addButton(btExport, QDialogButtonBox::ActionRole);
    buttons->addButton(btPrint, QDialogButtonBox::ActionRole);
    // Close has the reject role and is also wired to reject, so closing this way leaves
    // m_shownBook null unless a book was activated before.
    buttons->addButton(btClose, QDialogButtonBox::RejectRole);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(laSummary, 1);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);

    connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btCopyMissing, &QPushButton::clicked, this, &TfmSeries::CopyMissingList);
    connect(btExport, &QPushButton::clicked, this, &TfmSeries::ExportTableAs);
    connect(btPrint, &QPushButton::clicked, this, [this] { PrintMissingVolumes(m_services, m_rows, this); });
    // Every change of the current series refills the volumes table, including the one that Rebuild
    // makes through setCurrentItem.
    connect(lvSeries, &QTreeWidget::currentItemChanged, this, [this] { ShowVolumes(); });
    connect(lvVolumes, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { VolumeActivated(item); });
}

// The dialog lives on the stack. The chosen book is shown only after the modal loop has returned,
// so the main window is not changed while the dialog is open.
void TfmSeries::Execute(IMainWindowServices& services, TLookupItem* select)
{
    TfmSeries window(services.DialogOwner(), services);
    window.m_select = select;
    ExecModal(window);
    if (window.m_shownBook)
        services.ShowItem(window.m_shownBook);
}

void TfmSeries::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The rebuild and the column sizing run only on the first show, so showing the dialog again
    // keeps its selection and widths.
    if (m_shown)
        return;
    m_shown = true;
    TFormPlacement::RestoreWindowPlacement(this, m_services.Settings());
    Rebuild();
    for (int column = 0; column < lvSeries->columnCount(); ++column)
        lvSeries->resizeColumnToContents(column);
    // The name column is at least 160 pixels wide, even when every name is short.
    lvSeries->setColumnWidth(0, std::max(lvSeries->columnWidth(0), 160));
}

void TfmSeries::done(int result)
{
    // Accept and reject both pass through done, so the placement is stored here for every way of
    // closing.
    TFormPlacement::StoreWindowPlacement(this, m_services.Settings());
    QDialog::done(result);
}

const TSeriesRow* TfmSeries::CurrentRow() const
{
    const QTreeWidgetItem* item = lvSeries->currentItem();
    if (!item)
        return nullptr;
    // The item's top-level index is its position in m_rows, because Rebuild adds one item per row
    // in row order. An index out of range gives null.
    const int position = lvSeries->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item));
    return position >= 0 && size_t(position) < m_rows.size() ? &m_rows[size_t(position)] : nullptr;
}

void TfmSeries::SelectSeries(const QString& name)
{
    // The first row with exactly this name is selected. An unknown name leaves the selection as it
    // was.
    for (int i = 0; i < lvSeries->topLevelItemCount(); ++i) {
        if (m_rows[size_t(i)].Name == name) {
            lvSeries->setCurrentItem(lvSeries->topLevelItem(i));
            return;
        }
    }
}

void TfmSeries::Rebuild()
{
    // Read before the tables are cleared. The series selected now wins, otherwise the one passed
    // to Execute; m_select is used only once.
    const TSeriesRow* current = CurrentRow();
    TLookupItem* keep = current ? current->Series : m_select;
    m_select = nullptr;
    lvSeries->clear();
    lvVolumes->clear();
    m_rows.clear();
    if (!m_services.CollectionRoot())
        return;
    TFilterFieldRefList* filter = m_services.LevelFilter(lvMain);
    // The books are collected again, so the filter in force at this moment applies.
    m_rows = WindowSeriesRows(m_services);
    QList<QTreeWidgetItem*> items;
    QTreeWidgetItem* selected = nullptr;
    int complete = 0;
    for (const TSeriesRow& row : m_rows) {
        auto* item = new QTreeWidgetItem({row.Name, row.HeldText(), row.MissingText(), QString::number(row.ReadCount),
            QString::number(row.WishedCount), row.Complete ? QStringLiteral("Complete") : QString()});
        for (int column : {3, 4})
            item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        if (row.KnownTotal > 0)
            item->setToolTip(0, QStringLiteral("%1 volumes").arg(row.KnownTotal));
        complete += row.Complete ? 1 : 0;
        // Matched by the series pointer, so the same series is selected again after a rebuild.
        // With no match the first row is selected, or none when the list is empty.
        if (row.Series == keep)
            selected = item;
        items << item;
    }
    lvSeries->addTopLevelItems(items);
    lvSeries->setCurrentItem(selected ? selected : lvSeries->topLevelItem(0));
    // With 10 rows of which 4 are complete this reads "10 series, 4 complete, 6 incomplete", plus
    // " (filtered)" while the main filter is active.
    laSummary->setText(QStringLiteral("%1 series, %2 complete, %3 incomplete%4")
                           .arg(m_rows.size())
                           .arg(complete)
                           .arg(int(m_rows.size()) - complete)
                           .arg(filter && filter->IsActive() ? QStringLiteral(" (filtered)") : QString()));
    // Copying needs at least one row with missing numbers, and printing needs at least one row.
    btCopyMissing->setEnabled(!MissingLines(m_rows).isEmpty());
    btPrint->setEnabled(!m_rows.empty());
}

// Merges the row's books with its gap numbers into one list. It relies on Books holding the
// numbered books in ascending order first, then the unnumbered ones.
void TfmSeries::ShowVolumes()
{
    lvVolumes->clear();
    const TSeriesRow* row = CurrentRow();
    if (!row)
        return;
    // Missing numbers that no wished-for book stands for get a row of their own, in number order.
    std::vector<double> gaps;
    for (double number : row->Missing) {
        // Every book of the row is checked. Held numbers are never in Missing, so only wished-for
        // books can match here.
        const bool wishedBook = std::any_of(row->Books.begin(), row->Books.end(),
            [number](TBook* book) { return VolumeNumber(*book) == number; });
        if (!wishedBook)
            gaps.push_back(number);
    }
    QList<QTreeWidgetItem*> items;
    auto addGap = [&items](double number) {
        auto* item = new QTreeWidgetItem({NumberText(number), QStringLiteral("(missing)"), QStringLiteral("Missing")});
        item->setData(0, kNumberRole, number);
        item->setData(0, kMissingRole, true);
        item->setForeground(1, QColor(Qt::darkRed));
        item->setForeground(2, QColor(Qt::darkRed));
        items << item;
    };
    size_t gap = 0;
    for (size_t position = 0; position < row->Books.size(); ++position) {
        TBook* book = row->Books[position];
        const std::optional<double> number = VolumeNumber(*book);
        // Before each numbered book, every gap below its number is added. Books 1 and 4 with gaps
        // 2, 3 and 5 give 1, 2, 3, 4, and 5 follows after the loop. Unnumbered books add no gaps,
        // so gaps above the last numbered book come after them.
        while (number && gap < gaps.size() && gaps[gap] < *number)
            addGap(gaps[gap++]);
        auto* item = new QTreeWidgetItem({number ? NumberText(*number) : QString(), book->GetCaption(),
            book->InCollection ? QStringLiteral("Held") : QStringLiteral("Wished for"),
            book->ReadIt ? QStringLiteral("Yes") : QString()});
        // The position in row->Books is stored rather than a pointer. VolumeActivated looks it up
        // in the current row again and checks its range.
        item->setData(0, kBookRole, qulonglong(position));
        if (!book->InCollection)
            item->setForeground(2, QColor(Qt::darkBlue));
        items << item;
    }
    while (gap < gaps.size())
        addGap(gaps[gap++]);
    lvVolumes->addTopLevelItems(items);
    for (int column = 0; column < lvVolumes->columnCount(); ++column)
        lvVolumes->resizeColumnToContents(column);
}

void TfmSeries::VolumeActivated(QTreeWidgetItem* item)
{
    if (!item)
        return;
    // A gap row opens Add Book. Gap rows have no book role, so this test must come first.
    if (item->data(0, kMissingRole).toBool()) {
        AddMissingVolume(item->data(0, kNumberRole).toDouble());
        return;
    }
    const TSeriesRow* row = CurrentRow();
    const size_t position = item->data(0, kBookRole).toULongLong();
    if (row && position < row->Books.size()) {
        // The book is remembered and the dialog accepted. Execute shows the book after the modal
        // loop has ended.
        m_shownBook = row->Books[position];
        accept();
    }
}

bool TfmSeries::AddMissingVolume(double number)
{
    const TSeriesRow* row = CurrentRow();
    // Only a whole number can become an issue number. A missing 5.5 returns false without opening
    // Add Book.
    if (!row || number != std::floor(number))
        return false;
    // Copied out of the row, which points into m_rows and is only valid until the next Rebuild.
    TLookupItem* series = row->Series;
    const QString name = row->Name;
    const int issueNr = int(number);
    IMainWindowServices& services = m_services;
    // Add may first trade the demo collection for a new one: the series is then found by name.
    const bool added = services.AddItem([&services, series, name, issueNr](TDataItem& item) {
        auto* book = dynamic_cast<TBook*>(&item);
        TRootItem* root = services.CollectionRoot();
        if (!book || !root)
            return;
        TLookupList* list = root->LookupListForFieldID(fidSeries);
        // The series item is used while the current collection's series list still holds it.
        // Otherwise its name finds or adds a series in that list.
        book->MainSection().Series = list->IndexOf(series) >= 0 ? series : list->FindOrAdd(name);
        book->IssueNr = issueNr;
    });
    // The tables are rebuilt whether or not a book was added, so a new volume appears in both.
    Rebuild();
    return added;
}

void TfmSeries::CopyMissingList()
{
    const QStringList lines = MissingLines(m_rows);
    if (!lines.isEmpty())
        QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

bool TfmSeries::ExportTable(const QString& path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray text = "Series\tHeld\tMissing\tRead\tWished\tComplete\n";
    for (const TSeriesRow& row : m_rows)
        text += row.TableLine().toUtf8() + '\n';
    // QSaveFile replaces the target only on commit, so a short write leaves an existing file as it
    // was.
    return file.write(text) == text.size() && file.commit();
}

void TfmSeries::ExportTableAs()
{
    const QString path = GetSaveFileName({.Title = QStringLiteral("Export Series"),
                                             .FileName = QStringLiteral("series.txt"),
                                             .Filter = QStringLiteral("Text Files (*.txt);;All Files (*)"),
                                             .DefaultSuffix = QStringLiteral("txt")},
        this);
    // An empty path means the dialog was cancelled, and then no error is shown.
    if (!path.isEmpty() && !ExportTable(path))
        ShowError(QStringLiteral("Could not write %1.").arg(path), this);
}
