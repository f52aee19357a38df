/*
 * Builds the import dialog: a format combo preset from the file's content, a column-mapping table
 * shown only for plain delimited text, the skip-duplicates choice, and a preview list with a
 * status line. Changing the format or a column's field calls Reread. Reread reads the whole file
 * through a fresh reader, counts the readable records and keeps the first kPreviewCount of them.
 * FillPreview then builds those records into books in a scratch collection with TBookImporter, so
 * the preview shows values as the import would store them. The skip box only changes the preview's
 * wording, and OkClicked stores it before accepting.
 */
#include "import/importdialog.h"

#include "import/bookimporter.h"

#include "model/book.h"
#include "model/duplicates.h"
#include "uikit/dialogs.h"
#include "uikit/formplacement.h"
#include "util/regini.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The same section name is used by the import command for the last folder, so both settings sit
// together.
const char* const kSection = "fmImport";

// The order of the format combo's entries. Unknown is not among them, so the combo can never
// select it.
const TImportFormat kFormats[]
    = {TImportFormat::Delimited, TImportFormat::Goodreads, TImportFormat::LibraryThing, TImportFormat::Tellico};

} // namespace

TfmImport::TfmImport(QWidget* owner, TBookRoot& root, TRegIniFile& settings, const QString& path, TImportFormat format)
    : QDialog(owner)
    , m_root(root)
    , m_settings(settings)
    , m_path(path)
{
    setObjectName(QStringLiteral("fmImport"));
    setWindowTitle(QStringLiteral("Import Books"));
    auto* layout = new QVBoxLayout(this);

    auto* form = new QFormLayout;
    laFile = new QLabel(QFileInfo(path).fileName(), this);
    laFile->setObjectName(QStringLiteral("laFile"));
    laFile->setToolTip(path);
    form->addRow(QStringLiteral("File:"), laFile);
    cbFormat = new QComboBox(this);
    cbFormat->setObjectName(QStringLiteral("cbFormat"));
    for (TImportFormat each : kFormats)
        cbFormat->addItem(ImportFormatName(each), int(each));
    form->addRow(QStringLiteral("&Type:"), cbFormat);
    layout->addLayout(form);

    auto* mappingBox = new QGroupBox(QStringLiteral("Columns"), this);
    mappingBox->setObjectName(QStringLiteral("gbMapping"));
    auto* mappingLayout = new QVBoxLayout(mappingBox);
    tbMapping = new QTableWidget(0, 2, mappingBox);
    tbMapping->setObjectName(QStringLiteral("tbMapping"));
    tbMapping->setHorizontalHeaderLabels({QStringLiteral("Column"), QStringLiteral("Field")});
    tbMapping->horizontalHeader()->setStretchLastSection(true);
    tbMapping->verticalHeader()->hide();
    tbMapping->setMinimumHeight(120);
    mappingLayout->addWidget(tbMapping);
    layout->addWidget(mappingBox);

    ckSkipDuplicates = new QCheckBox(QStringLiteral("&Skip books already in the collection"), this);
    ckSkipDuplicates->setObjectName(QStringLiteral("ckSkipDuplicates"));
    ckSkipDuplicates->setChecked(
        m_settings.ReadBool(QString::fromLatin1(kSection), QStringLiteral("SkipDuplicates"), true));
    layout->addWidget(ckSkipDuplicates);

    auto* previewLabel = new QLabel(QStringLiteral("Preview of the first %1 books:").arg(kPreviewCount), this);
    layout->addWidget(previewLabel);
    lvPreview = new QTreeWidget(this);
    lvPreview->setObjectName(QStringLiteral("lvPreview"));
    previewLabel->setBuddy(lvPreview);
    lvPreview->setRootIsDecorated(false);
    lvPreview->setHeaderLabels(
        {QStringLiteral("Line"), QStringLiteral("Title"), QStringLiteral("Author"), QStringLiteral("ISBN"),
            QStringLiteral("Publisher"), QStringLiteral("Year"), QStringLiteral("Genre"), QStringLiteral("Status")});
    lvPreview->setMinimumHeight(220);
    layout->addWidget(lvPreview, 1);

    laStatus = new QLabel(this);
    laStatus->setObjectName(QStringLiteral("laStatus"));
    laStatus->setWordWrap(true);
    layout->addWidget(laStatus);

    auto* buttons = new QDialogButtonBox(this);
    btOk = buttons->addButton(QStringLiteral("&Import"), QDialogButtonBox::AcceptRole);
    btOk->setObjectName(QStringLiteral("btOk"));
    btCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    layout->addWidget(buttons);
    connect(btOk, &QPushButton::clicked, this, &TfmImport::OkClicked);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    // What the content says wins over the menu entry the user came from.
    const TImportFormat detected = DetectImportFormat(path);
    // Content beats the menu entry. If the content fits no format, the menu's format is used, and
    // a format the combo lacks falls back to the first entry. Example: detected Unknown and format
    // Unknown make findData return -1, so index 0, Delimited, is shown.
    const TImportFormat shown = detected != TImportFormat::Unknown ? detected : format;
    const int index = cbFormat->findData(int(shown));
    cbFormat->setCurrentIndex(index >= 0 ? index : 0);
    // Connected only after the preset index is set, so presetting does not trigger a read; the
    // constructor calls Reread once itself at the end.
    connect(cbFormat, &QComboBox::currentIndexChanged, this, [this, mappingBox] {
        // Only the plain delimited reader uses the column map; the other readers find their
        // columns by header name.
        mappingBox->setVisible(Format() == TImportFormat::Delimited);
        Reread();
    });
    // Toggling the skip choice changes only the status wording of duplicates, so the file is not
    // read again.
    connect(ckSkipDuplicates, &QCheckBox::toggled, this, [this] { FillPreview(); });
    mappingBox->setVisible(Format() == TImportFormat::Delimited);
    // The mapping table must exist before the first Reread, because Columns() reads its combos;
    // with no rows the delimited reader would get an empty map and import no column.
    FillMapping();
    Reread();
    resize(760, 620);
    // Restored after the default size is set, so a stored placement overrides it.
    TFormPlacement::RestoreWindowPlacement(this, m_settings);
}

TfmImport::~TfmImport()
{
    // Stored in the destructor, so the placement is kept whether the dialog was accepted or
    // cancelled.
    TFormPlacement::StoreWindowPlacement(this, m_settings);
}

TImportFormat TfmImport::Format() const
{
    return TImportFormat(cbFormat->currentData().toInt());
}

bool TfmImport::SkipDuplicates() const
{
    return ckSkipDuplicates->isChecked();
}

// Rows stand for column positions in header order, and a row set to "(not imported)" (data 0) is
// left out. Example: header Title,Author,Notes with Notes unmapped gives {0: title ID, 1: author
// ID}.
TColumnMap TfmImport::Columns() const
{
    TColumnMap map;
    for (int row = 0; row < tbMapping->rowCount(); ++row) {
        auto* combo = qobject_cast<QComboBox*>(tbMapping->cellWidget(row, 1));
        if (combo && combo->currentData().toInt() > 0)
            map.insert(row, combo->currentData().toInt());
    }
    return map;
}

void TfmImport::FillMapping()
{
    QString error;
    // The header is read whatever the format. A file that cannot be read gives an empty list and
    // no rows; the error is not shown here, because the reader run by Reread reports its own.
    m_header = ReadImportHeader(m_path, error);
    const TColumnMap guessed = GuessColumnMap(m_header, m_root);
    const std::vector<int> ids = ImportableFieldIDs(m_root);
    m_filling = true;
    tbMapping->setRowCount(int(m_header.size()));
    for (int row = 0; row < m_header.size(); ++row) {
        auto* name = new QTableWidgetItem(m_header.at(row));
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        tbMapping->setItem(row, 0, name);
        auto* combo = new QComboBox(tbMapping);
        combo->setObjectName(QStringLiteral("cbField%1").arg(row));
        combo->addItem(QStringLiteral("(not imported)"), 0);
        for (int id : ids)
            combo->addItem(m_root.MetaInfo().FieldByID(id)->GetLabel(), id);
        // An unguessed column (0) and an ID missing from the combo both end on index 0, "(not
        // imported)", since findData gives 0 or -1 for them.
        combo->setCurrentIndex(std::max(0, combo->findData(guessed.value(row, 0))));
        connect(combo, &QComboBox::currentIndexChanged, this, [this] {
            // Index changes made while the table is being filled do not start a read.
            if (!m_filling)
                Reread();
        });
        tbMapping->setCellWidget(row, 1, combo);
    }
    tbMapping->resizeColumnToContents(0);
    m_filling = false;
}

void TfmImport::Reread()
{
    // Clearing first means a failed read cannot leave an old preview or count behind.
    m_preview.clear();
    m_readable = 0;
    m_readError.clear();
    // The whole file is read to count its books, but only the first are kept.
    std::unique_ptr<IImportReader> reader = MakeImportReader(Format(), Columns());
    // A null reader counts as a failed read with no error text. FillPreview then shows an empty
    // list, a count of 0 and a disabled Import button.
    const bool read = reader
        && reader->ReadEach(m_path,
            [this](TImportRecord& record) {
                // Records with an Error are still kept so the preview can show them as not
                // readable, but only error-free records add to the count.
                m_readable += record.Error.isEmpty() ? 1 : 0;
                if (m_preview.size() < size_t(kPreviewCount))
                    m_preview.push_back(std::move(record));
                // Returning true keeps the reader going to the end of the file, so m_readable
                // counts every record and not just the previewed ones.
                return true;
            },
            m_readError);
    // Records handed over before a failure are dropped, as the reader interface requires.
    if (!read) {
        m_preview.clear();
        m_readable = 0;
    }
    FillPreview();
}

void TfmImport::FillPreview()
{
    lvPreview->clear();
    // A read error replaces the whole preview and blocks Import.
    if (!m_readError.isEmpty()) {
        laStatus->setText(m_readError);
        btOk->setEnabled(false);
        return;
    }
    const int readable = m_readable;
    // The first books as they will be stored, made in a scratch collection of their own.
    const std::vector<TImportRecord>& first = m_preview;
    TBookRoot scratch;
    // Options {false, {}} mean no duplicate skipping, so each readable record gives a book whose
    // duplicate status can be shown, and no image folder, so no cover is written. Commit is not
    // called here.
    TBookImporter importer(scratch, {false, {}});
    importer.Build(first);
    size_t built = 0;
    for (const TImportRecord& record : first) {
        auto* row = new QTreeWidgetItem(lvPreview);
        row->setText(0, QString::number(record.Line));
        const TBook* book = built < importer.Books().size() && importer.LineAt(built) == record.Line
            ? importer.Books()[built]
            : nullptr;
        if (!book) {
            row->setText(7,
                record.Error.isEmpty() ? QStringLiteral("Not readable: no title and no ISBN")
                                       : QStringLiteral("Not readable: %1").arg(record.Error));
            continue;
        }
        ++built;
        row->setText(1, book->getValueAsTextByID(fidTitle));
        row->setText(2, book->getValueAsTextByID(fidAuthor));
        row->setText(3, book->ISBN);
        row->setText(4, book->getValueAsTextByID(fidPublisher));
        row->setText(5, book->getValueAsTextByID(fidPublicationYear));
        row->setText(6, book->getValueAsTextByID(fidGenre));
        // The duplicate check runs against the real collection, not the scratch one. Because the
        // scratch build never skips, the skip choice changes only the wording.
        const bool duplicate = FindDuplicateBook(m_root.Items(), *book).Book != nullptr;
        row->setText(7,
            !duplicate             ? QStringLiteral("New")
                : SkipDuplicates() ? QStringLiteral("Already in the collection: skipped")
                                   : QStringLiteral("Already in the collection"));
    }
    // Long titles must not push the status out of sight.
    for (int column = 0; column < lvPreview->columnCount(); ++column) {
        // Each column is first fitted to its contents and then capped at 220 pixels, so narrow
        // columns keep their fitted width.
        lvPreview->resizeColumnToContents(column);
        lvPreview->setColumnWidth(column, std::min(lvPreview->columnWidth(column), 220));
    }
    // The count covers the error-free records of the whole file, including duplicates that the
    // import would skip.
    laStatus->setText(QStringLiteral("%1: %2 %3 in the file.")
                          .arg(ImportFormatName(Format()))
                          .arg(readable)
                          .arg(readable == 1 ? QStringLiteral("book") : QStringLiteral("books")));
    // Import is offered only when at least one record was read without error.
    btOk->setEnabled(readable > 0);
}

void TfmImport::OkClicked()
{
    // The choice is stored only on Import; Cancel leaves the stored value as it was.
    m_settings.WriteBool(QString::fromLatin1(kSection), QStringLiteral("SkipDuplicates"), SkipDuplicates());
    accept();
}
