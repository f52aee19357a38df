/*
 * Builds the text and XML export dialogs, which share a group box that chooses between all books
 * of the root and the current selection. In the text dialog, Collect copies the state of the
 * controls into a TExportAscii; a click on any radio button or on the field-names box reruns it as
 * a 25-record preview, and Export runs it into the file. The XML dialog feeds the chosen items to
 * a TXmlProcess and saves the document that it builds. Both dialogs read their settings in the
 * constructor and write them back in done().
 */
#include "output/exportdialogs.h"

#include "output/textexport.h"
#include "output/xmlprocess.h"

#include "model/dataobject.h"
#include "model/fields.h"
#include "model/rootitem.h"
#include "model/xmldocument.h"
#include "uikit/dialogs.h"
#include "uikit/formplacement.h"
#include "uikit/selectfields.h"
#include "util/helpers.h"
#include "util/regini.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <limits>

namespace {

// Each dialog's object name, also used as its settings section, so the reads in each constructor
// and the writes in each done() use the same key.
const QString kAscii = QStringLiteral("fmExportAscii");
const QString kXml = QStringLiteral("fmExportXML");

// buttons must have room for captions.size() entries. Each button's id in the exclusive group, and
// the digit after name in its object name, is its caption index, which is the number stored in the
// settings.
QGroupBox* RadioGroup(
    const QString& title, QRadioButton** buttons, const QStringList& captions, const QString& name, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(name);
    auto* layout = new QVBoxLayout(box);
    auto* group = new QButtonGroup(box);
    for (int i = 0; i < captions.size(); ++i) {
        buttons[i] = new QRadioButton(captions.at(i), box);
        buttons[i]->setObjectName(name + QString::number(i));
        group->addButton(buttons[i], i);
        layout->addWidget(buttons[i]);
    }
    return box;
}

// Gives the first checked index, or 0 when no button is checked, so callers can always use the
// result to index a table of count entries.
int CheckedIndex(QRadioButton* const* buttons, int count)
{
    for (int i = 0; i < count; ++i) {
        if (buttons[i]->isChecked())
            return i;
    }
    return 0;
}

// A stored index outside 0..count-1 falls back to the first button. For example, a Delimiter of 7
// checks Semicolon. count must be at least 1.
void Check(QRadioButton** buttons, int count, int index)
{
    buttons[index >= 0 && index < count ? index : 0]->setChecked(true);
}

// With autoDefault off, a focused button does not take over Enter, so Enter goes to the button set
// as default (btExport).
QPushButton* Button(const QString& caption, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

} // namespace

// --- selection group ---------------------------------------------------------------------------

TExportSelectionBox::TExportSelectionBox(const TExportInput& input, QWidget* parent)
    : QGroupBox(parent)
    , m_input(input)
{
    setObjectName(QStringLiteral("gbSelection"));
    const QString item = QStringLiteral("Book");
    setTitle(QStringLiteral("%1 to export").arg(Plural(item, 2)));
    // Counts the root's items, or 0 when there is no root, so the caption reads "All ... (0)"
    // instead of failing.
    const int all = input.Root ? input.Root->Items().Count() : 0;
    rbAll = new QRadioButton(QStringLiteral("All %1 (%2)").arg(Plural(item, all)).arg(all), this);
    rbAll->setObjectName(QStringLiteral("rbAll"));
    const int selected = input.Selection ? input.Selection->Count() : 0;
    // Picking the selection needs at least one selected item at level 2, the level that ItemType
    // reports for All.
    const bool canSelect = selected > 0 && input.Level == 2;
    rbSelection
        = new QRadioButton(canSelect ? QStringLiteral("Selected %1 (%2)").arg(Plural(item, selected)).arg(selected)
                                     : QStringLiteral("Selected items"),
            this);
    rbSelection->setObjectName(QStringLiteral("rbSelection"));
    // Without a usable selection the button shows no count and stays disabled, so Restore and
    // FillItems will not choose it.
    rbSelection->setEnabled(canSelect);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rbAll);
    layout->addWidget(rbSelection);
    // All is the starting choice; Restore may switch it to Selection after the settings are read.
    rbAll->setChecked(true);
}

void TExportSelectionBox::Restore(int selectionType)
{
    // A selection of more than one item at level 2 wins over a stored choice of All. For example,
    // a stored 0 with 3 selected books checks Selection, and a stored 1 with the button disabled
    // checks All.
    const bool several = m_input.Selection && m_input.Selection->Count() > 1 && m_input.Level == 2;
    const bool selection = (selectionType == 1 || several) && rbSelection->isEnabled();
    (selection ? rbSelection : rbAll)->setChecked(true);
}

// 1 for the selection and 0 for all, the same values that Restore takes.
int TExportSelectionBox::SelectionType() const
{
    return rbSelection->isChecked() ? 1 : 0;
}

void TExportSelectionBox::FillItems(TDataRefList& items) const
{
    // Clears the list first. If Selection is checked but the selection pointer is null, the root's
    // items are used. With neither pointer set, the list stays empty.
    items.Clear();
    if (rbSelection->isChecked() && m_input.Selection)
        items.CopyReferencesFrom(*m_input.Selection);
    else if (m_input.Root)
        items.CopyReferencesFrom(m_input.Root->Items());
}

int TExportSelectionBox::ItemType() const
{
    // The level of the selection when it is chosen; All always exports level 2.
    return rbSelection->isChecked() ? m_input.Level : 2;
}

// --- text export -------------------------------------------------------------------------------

TfmExportAscii::TfmExportAscii(const TExportInput& input, QWidget* owner)
    : QDialog(owner)
    , m_input(input)
{
    setObjectName(kAscii);
    setWindowTitle(QStringLiteral("Export to Text"));
    setMinimumSize(500, 300);
    // Root and Settings are dereferenced without a check: ShowTextExport builds this dialog only
    // when both are set.
    const TMetaInfo* meta = &input.Root->MetaInfo();
    // The column and sort lists both work on level 2, using the root's meta information, and are
    // owned by the dialog.
    m_fields = std::make_unique<TColumnFieldRefList>(nullptr, 2, meta);
    m_sort = std::make_unique<TSortFieldRefList>(nullptr, 2, meta);

    gbSelection = new TExportSelectionBox(input, this);
    auto* fileRow = new QHBoxLayout;
    auto* fileLabel = new QLabel(QStringLiteral("&File name:"), this);
    edFileName = new QLineEdit(this);
    edFileName->setObjectName(QStringLiteral("edFileName"));
    fileLabel->setBuddy(edFileName);
    btBrowse = Button(QStringLiteral("Browse..."), QStringLiteral("btBrowse"), this);
    fileRow->addWidget(fileLabel);
    fileRow->addWidget(edFileName, 1);
    fileRow->addWidget(btBrowse);

    auto* delimiter = RadioGroup(QStringLiteral("Delimiter"), rbDelimiter,
        {QStringLiteral("Semicolon (;)"), QStringLiteral("Comma (,)"), QStringLiteral("TAB"),
            QStringLiteral("Space ( )")},
        QStringLiteral("rgDelimiter"), this);
    auto* qualifier = RadioGroup(QStringLiteral("Text Qualifier"), rbQualifier,
        {QStringLiteral("Double Quote (\")"), QStringLiteral("Single Quote (')"), QStringLiteral("None")},
        QStringLiteral("rgTextQualifier"), this);
    auto* enter = RadioGroup(QStringLiteral("Replace Line Breaks by"), rbEnter,
        {QStringLiteral("Space ( )"), QStringLiteral("New Line marker (\\n)"), QStringLiteral("Do not replace")},
        QStringLiteral("rgEnter"), this);
    auto* groups = new QHBoxLayout;
    groups->addWidget(gbSelection);
    groups->addWidget(delimiter);
    groups->addWidget(qualifier);
    groups->addWidget(enter);

    ckIncludeFieldNames = new QCheckBox(QStringLiteral("&Include Field Names on First Row"), this);
    ckIncludeFieldNames->setObjectName(QStringLiteral("ckIncludeFieldNames"));
    ckByteOrderMark = new QCheckBox(QStringLiteral("&Byte-order mark (for spreadsheets)"), this);
    ckByteOrderMark->setObjectName(QStringLiteral("ckByteOrderMark"));
    btFields = Button(QStringLiteral("Export &Fields..."), QStringLiteral("btFields"), this);
    btSort = Button(QStringLiteral("&Sort Fields..."), QStringLiteral("btSort"), this);
    auto* optionRow = new QHBoxLayout;
    optionRow->addWidget(ckIncludeFieldNames);
    optionRow->addWidget(ckByteOrderMark);
    optionRow->addStretch(1);
    optionRow->addWidget(btFields);
    optionRow->addWidget(btSort);

    auto* previewLabel = new QLabel(QStringLiteral("Preview (first 25 records)"), this);
    mePreview = new QPlainTextEdit(this);
    mePreview->setObjectName(QStringLiteral("mePreview"));
    previewLabel->setBuddy(mePreview);
    mePreview->setReadOnly(true);
    mePreview->setLineWrapMode(QPlainTextEdit::NoWrap);
    mePreview->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    btExport = new QPushButton(QStringLiteral("Export"), this);
    btExport->setObjectName(QStringLiteral("btExport"));
    btExport->setDefault(true);
    btCancel = Button(QStringLiteral("Cancel"), QStringLiteral("btCancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btExport);
    buttons->addWidget(btCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fileRow);
    layout->addLayout(groups);
    layout->addLayout(optionRow);
    layout->addWidget(previewLabel);
    layout->addWidget(mePreview, 1);
    layout->addLayout(buttons);
    resize(760, 520);

    // Settings and placement.
    TRegIniFile& s = *input.Settings;
    TFormPlacement::RestoreWindowPlacement(this, s);
    edFileName->setText(s.ReadString(kAscii, QStringLiteral("FileName"), QString()));
    // Each stored index is limited by Check to the button count of its group (4, 3 and 3).
    Check(rbDelimiter, 4, s.ReadInteger(kAscii, QStringLiteral("Delimiter"), 0));
    Check(rbQualifier, 3, s.ReadInteger(kAscii, QStringLiteral("TextQualifier"), 0));
    Check(rbEnter, 3, s.ReadInteger(kAscii, QStringLiteral("ReplaceEnter"), 0));
    ckIncludeFieldNames->setChecked(s.ReadBool(kAscii, QStringLiteral("IncludeFieldNames"), false));
    ckByteOrderMark->setChecked(s.ReadBool(kAscii, QStringLiteral("ByteOrderMark"), false));
    gbSelection->Restore(s.ReadInteger(kAscii, QStringLiteral("Selection Type"), 0));
    // The field lists are stored under subkeys of the dialog's section, next to the plain values
    // above.
    m_fields->LoadFromRegistry(s, kAscii + QStringLiteral("\\ColumnFields2"));
    m_sort->LoadFromRegistry(s, kAscii + QStringLiteral("\\SortFields2"));

    // Each radio button of the four groups recomputes the preview when clicked, as does the
    // field-names box.
    for (QRadioButton* button :
        {rbDelimiter[0], rbDelimiter[1], rbDelimiter[2], rbDelimiter[3], rbQualifier[0], rbQualifier[1], rbQualifier[2],
            rbEnter[0], rbEnter[1], rbEnter[2], gbSelection->rbAll, gbSelection->rbSelection})
        connect(button, &QRadioButton::clicked, this, &TfmExportAscii::RefreshPreview);
    connect(ckIncludeFieldNames, &QCheckBox::clicked, this, &TfmExportAscii::RefreshPreview);
    connect(edFileName, &QLineEdit::editingFinished, this, &TfmExportAscii::FileNameEdited);
    connect(btBrowse, &QPushButton::clicked, this, &TfmExportAscii::Browse);
    // The same handler edits both lists; the flag picks the sort list.
    connect(btFields, &QPushButton::clicked, this, [this] { ChooseFields(false); });
    connect(btSort, &QPushButton::clicked, this, [this] { ChooseFields(true); });
    connect(btExport, &QPushButton::clicked, this, &TfmExportAscii::Export);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Runs once after the settings are restored, so the first preview already shows the stored
    // choices.
    RefreshPreview();
}

TfmExportAscii::~TfmExportAscii() = default;

namespace {

// The exporter as the controls of the dialog set it up; items must outlive it.
void Collect(TfmExportAscii& form, TExportAscii& exporter, TDataRefList& items, const TColumnFieldRefList& fields,
    const TSortFieldRefList& sort)
{
    // These tables are indexed by CheckedIndex results, and their sizes match the button counts of
    // their groups: 4 delimiters, 3 qualifiers and 3 line-break choices. The qualifier "None" maps
    // to an empty string.
    static const QString delimiters[]
        = {QStringLiteral(";"), QStringLiteral(","), QStringLiteral("\t"), QStringLiteral(" ")};
    static const QString qualifiers[] = {QStringLiteral("\""), QStringLiteral("'"), QString()};
    static const QString breaks[] = {QStringLiteral(" "), QStringLiteral("\\n"), QStringLiteral("\r\n")};
    exporter.FileName = form.edFileName->text().trimmed();
    exporter.Delimiter = delimiters[CheckedIndex(form.rbDelimiter, 4)];
    exporter.Qualifier = qualifiers[CheckedIndex(form.rbQualifier, 3)];
    exporter.LineBreak = breaks[CheckedIndex(form.rbEnter, 3)];
    exporter.IncludeFieldNames = form.ckIncludeFieldNames->isChecked();
    exporter.ByteOrderMark = form.ckByteOrderMark->isChecked();
    // The items are filled from the selection box and then sorted, but only when the sort list has
    // fields; otherwise they keep the order in which they were filled.
    form.gbSelection->FillItems(items);
    if (sort.Count() > 0)
        items.SortByFields(sort);
    // The exporter keeps only pointers to the items and fields, so both must live until Run
    // returns.
    exporter.Items = &items;
    exporter.Fields = &fields;
}

} // namespace

void TfmExportAscii::RefreshPreview()
{
    // A new item list and exporter are built on each call, so the preview always reflects the
    // current controls and field lists.
    TDataRefList items;
    TExportAscii exporter(this);
    Collect(*this, exporter, items, *m_fields, *m_sort);
    // The limit of 25 matches the preview label. In preview mode the lines are collected in
    // PreviewLines and joined with newlines for display.
    exporter.Run(25, TExport::ttPreview);
    mePreview->setPlainText(exporter.PreviewLines.join(QLatin1Char('\n')));
}

void TfmExportAscii::Export()
{
    // Runs first so that a name without a suffix gets ".txt" before Collect reads the field.
    FileNameEdited();
    TDataRefList items;
    TExportAscii exporter(this);
    Collect(*this, exporter, items, *m_fields, *m_sort);
    // The int maximum removes the record limit. The dialog is accepted only when Run reports
    // success; otherwise it stays open.
    if (exporter.Run(std::numeric_limits<int>::max(), TExport::ttFile))
        accept();
}

void TfmExportAscii::FileNameEdited()
{
    const QString name = edFileName->text().trimmed();
    // For example, "books" becomes "books.txt", while "books.csv" and an empty field are left as
    // they are.
    if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty())
        edFileName->setText(name + QStringLiteral(".txt"));
}

void TfmExportAscii::Browse()
{
    // The save dialog starts in the folder and at the file name of the current entry. A cancelled
    // dialog returns an empty name, which leaves the field unchanged.
    const QFileInfo current(edFileName->text().trimmed());
    const QString chosen = GetSaveFileName({.Title = QStringLiteral("Export to Text File"),
                                               .Folder = current.absolutePath(),
                                               .FileName = current.fileName(),
                                               .Filter = QStringLiteral("Text Files (*.txt *.csv);;All files (*)"),
                                               .DefaultSuffix = QStringLiteral("txt"),
                                               .OverwritePrompt = false},
        this);
    if (!chosen.isEmpty())
        edFileName->setText(chosen);
}

void TfmExportAscii::ChooseFields(bool sortList)
{
    // The sort list is seen through its TDataFieldRefList base so that both branches of the
    // conditional have one type and the same selection dialog edits either list. The preview is
    // refreshed only when that dialog reports a change.
    TDataFieldRefList& list = sortList ? static_cast<TDataFieldRefList&>(*m_sort) : *m_fields;
    if (ExecuteSelectFields(list, QStringLiteral("for Text Export"), this, m_input.Settings))
        RefreshPreview();
}

// done is reached through accept and reject alike, so the settings and window placement are stored
// even when the dialog is cancelled or closed.
void TfmExportAscii::done(int result)
{
    TRegIniFile& s = *m_input.Settings;
    s.WriteString(kAscii, QStringLiteral("FileName"), edFileName->text().trimmed());
    s.WriteInteger(kAscii, QStringLiteral("Delimiter"), CheckedIndex(rbDelimiter, 4));
    s.WriteInteger(kAscii, QStringLiteral("TextQualifier"), CheckedIndex(rbQualifier, 3));
    s.WriteInteger(kAscii, QStringLiteral("ReplaceEnter"), CheckedIndex(rbEnter, 3));
    s.WriteBool(kAscii, QStringLiteral("IncludeFieldNames"), ckIncludeFieldNames->isChecked());
    s.WriteBool(kAscii, QStringLiteral("ByteOrderMark"), ckByteOrderMark->isChecked());
    s.WriteInteger(kAscii, QStringLiteral("Selection Type"), gbSelection->SelectionType());
    m_fields->SaveToRegistry(s, kAscii + QStringLiteral("\\ColumnFields2"));
    m_sort->SaveToRegistry(s, kAscii + QStringLiteral("\\SortFields2"));
    TFormPlacement::StoreWindowPlacement(this, s);
    QDialog::done(result);
}

bool ShowTextExport(QWidget* owner, const TExportInput& input)
{
    // Returns false without showing anything when Root or Settings is missing, since the
    // constructor dereferences both. It returns true only when Export accepted the dialog.
    if (!input.Root || !input.Settings)
        return false;
    TfmExportAscii form(input, owner);
    return ExecModal(form) == QDialog::Accepted;
}

// --- XML export --------------------------------------------------------------------------------

TfmExportXML::TfmExportXML(const TExportInput& input, QWidget* owner)
    : QDialog(owner)
    , m_input(input)
{
    setObjectName(kXml);
    setWindowTitle(QStringLiteral("Export to XML"));
    gbSelection = new TExportSelectionBox(input, this);
    auto* label = new QLabel(QStringLiteral("&Destination File"), this);
    edFileName = new QLineEdit(this);
    edFileName->setObjectName(QStringLiteral("edFileName"));
    edFileName->setMinimumWidth(320);
    label->setBuddy(edFileName);
    btBrowse = Button(QStringLiteral("Browse..."), QStringLiteral("btBrowse"), this);
    btExport = new QPushButton(QStringLiteral("Export"), this);
    btExport->setObjectName(QStringLiteral("btExport"));
    btExport->setDefault(true);
    btCancel = Button(QStringLiteral("Cancel"), QStringLiteral("btCancel"), this);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(edFileName, 1);
    fileRow->addWidget(btBrowse);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btExport);
    buttons->addWidget(btCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gbSelection);
    layout->addWidget(label);
    layout->addLayout(fileRow);
    layout->addLayout(buttons);
    // The dialog takes the size of its layout and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    TRegIniFile& s = *input.Settings;
    TFormPlacement::RestoreWindowPlacement(this, s);
    edFileName->setText(s.ReadString(kXml, QStringLiteral("FileName"), QString()));
    gbSelection->Restore(s.ReadInteger(kXml, QStringLiteral("Selection Type"), 0));

    // Uses the same suffix rule as the text dialog, with ".xml" in place of ".txt".
    connect(edFileName, &QLineEdit::editingFinished, this, [this] {
        const QString name = edFileName->text().trimmed();
        if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty())
            edFileName->setText(name + QStringLiteral(".xml"));
    });
    connect(btBrowse, &QPushButton::clicked, this, [this] {
        const QFileInfo current(edFileName->text().trimmed());
        const QString chosen = GetSaveFileName({.Title = QStringLiteral("Select XML filename"),
                                                   .Folder = current.absolutePath(),
                                                   .FileName = current.fileName(),
                                                   .Filter = QStringLiteral("XML files (*.xml);;All files (*)"),
                                                   .DefaultSuffix = QStringLiteral("xml"),
                                                   .OverwritePrompt = false},
            this);
        if (!chosen.isEmpty())
            edFileName->setText(chosen);
    });
    connect(btExport, &QPushButton::clicked, this, &TfmExportXML::Export);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmExportXML::Export()
{
    QString name = edFileName->text().trimmed();
    // The += adds the suffix both to the local name used for saving and to the field that done()
    // stores.
    if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty())
        edFileName->setText(name += QStringLiteral(".xml"));
    TDataRefList items;
    gbSelection->FillItems(items);
    TXmlProcess process(m_input.Root, this);
    process.Items = &items;
    // Messages from the process are shown as errors over this dialog.
    process.ShowMessage = [this](const QString& text) { ShowError(text, this); };
    process.Run();
    // A cancelled document is not whole: nothing is written, and the dialog stays.
    if (process.IsStopped())
        return;
    QString error;
    {
        // The busy scope lasts only for the save. An empty name or a directory fails without an
        // attempt to write, and the text placed in error is not shown.
        TBusyScope busy;
        if (!name.isEmpty() && !QFileInfo(name).isDir() && SaveXmlToFile(process.Document(), name, &error)) {
            accept();
            return;
        }
    }
    // Shown for every failed save, whatever the cause, and the dialog stays open so the name can
    // be corrected.
    ShowError(QStringLiteral("File could not be created; please verify the filename is valid."), this);
}

void TfmExportXML::done(int result)
{
    // Like the text dialog, this stores the file name and selection type on every way of closing.
    m_input.Settings->WriteString(kXml, QStringLiteral("FileName"), edFileName->text().trimmed());
    m_input.Settings->WriteInteger(kXml, QStringLiteral("Selection Type"), gbSelection->SelectionType());
    TFormPlacement::StoreWindowPlacement(this, *m_input.Settings);
    QDialog::done(result);
}

bool ShowXmlExport(QWidget* owner, const TExportInput& input)
{
    // Same guard as ShowTextExport: the constructor dereferences Settings, and Export uses Root.
    if (!input.Root || !input.Settings)
        return false;
    TfmExportXML form(input, owner);
    return ExecModal(form) == QDialog::Accepted;
}
