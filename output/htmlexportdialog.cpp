// The HTML export dialog and the editor of the custom list template.

#include "output/exportdialogs.h"

#include "output/htmlexport.h"
#include "output/templates.h"

#include "model/dataobject.h"
#include "model/fields.h"
#include "model/rootitem.h"
#include "uikit/appfolders.h"
#include "uikit/dialogs.h"
#include "uikit/formplacement.h"
#include "uikit/selectfields.h"
#include "uikit/templatemenus.h"
#include "util/helpers.h"
#include "util/projectsite.h"
#include "util/regini.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFontComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Serves both as the dialog's object name and as the settings section that the constructor reads
// and done writes back. Sort fields go under its "\SortFields2" subsection.
const QString kXsl = QStringLiteral("fmExportXSL");
// Template type of index-page templates. It filters the index combo, and it is the type the custom
// list template is generated and edited for.
const QString kIndexType = QStringLiteral("exportindex");
// Template type of detail-page templates. It filters only the details combo; the custom editor is
// never opened for it here.
const QString kDetailsType = QStringLiteral("exportdetails");
// Product name handed to LoadFromFolder and to both FillTemplateCombo calls, so only templates of
// this product are listed.
const QString kProduct = QStringLiteral("Book");

// Folder the template list is loaded from. It is also used to check whether remembered template
// files still exist.
QString TemplateFolder()
{
    return AppFolder() + QStringLiteral("Templates");
}

// Auto-default is turned off so that Enter never goes to whichever button has focus. It reaches
// only the button made default explicitly: Export here, OK in the editor.
QPushButton* Button(const QString& caption, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

// Names a widget and hands the same pointer back, so creation, naming and assignment fit in one
// expression.
template<class T> T* Named(T* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

} // namespace

// --- HTML export -------------------------------------------------------------------------------

TfmExportXSL::TfmExportXSL(const TExportInput& input, QWidget* owner)
    : QDialog(owner)
    , m_input(input)
{
    setObjectName(kXsl);
    setWindowTitle(QStringLiteral("Export to HTML"));
    // The templates must be loaded before FillCombos runs at the end of the constructor, because
    // the combos are filled from this list.
    m_templates = std::make_unique<TTemplateList>(input.Settings, input.Root);
    m_templates->LoadFromFolder(kProduct, TemplateFolder());
    // The sort fields start empty. They are loaded from settings further down, edited with the
    // Sort Order button and saved in done.
    m_sort = std::make_unique<TSortFieldRefList>(nullptr, 2, &input.Root->MetaInfo());

    // The selection box supplies the item type that filters the templates, the items to export,
    // and the two radio buttons wired to FillCombos below.
    gbSelection = new TExportSelectionBox(input, this);
    auto* folderLabel = new QLabel(QStringLiteral("Destination &Folder"), this);
    edFolder = Named(new QLineEdit(this), QStringLiteral("edFolder"));
    folderLabel->setBuddy(edFolder);
    btBrowse = Button(QStringLiteral("Browse..."), QStringLiteral("btBrowse"), this);

    auto* templates = new QGroupBox(QStringLiteral("Index Page"), this);
    auto* group = new QButtonGroup(templates);
    rbCustom = Named(new QRadioButton(QStringLiteral("Custom List Template:"), templates), QStringLiteral("rbCustom"));
    rbSelect = Named(new QRadioButton(QStringLiteral("Select List Template:"), templates), QStringLiteral("rbSelect"));
    group->addButton(rbCustom);
    group->addButton(rbSelect);
    btEdit = Button(QStringLiteral("Edit ..."), QStringLiteral("btEdit"), templates);
    cbIndex = Named(new QComboBox(templates), QStringLiteral("cbIndex"));
    // The gallery lives on the project's site; without one there is no link.
    const QUrl gallery = input.Settings ? ProjectPageUrl(*input.Settings, QStringLiteral("templates/")) : QUrl();
    // The encoded URL is HTML-escaped before it goes into the href. Otherwise a quote or ampersand
    // in the address would break the label's markup.
    auto* link = Named(new QLabel(QStringLiteral("<a href=\"%1\">Online Template Gallery</a>")
                                      .arg(HtmlEscape(QString::fromUtf8(gallery.toEncoded()))),
                           templates),
        QStringLiteral("laGallery"));
    // Without a project site the URL is empty, and the label is hidden rather than left as a dead
    // link.
    link->setVisible(!gallery.isEmpty());
    // The URL is captured by value, so a click opens exactly the address shown when the dialog was
    // built.
    connect(link, &QLabel::linkActivated, this, [gallery] { QDesktopServices::openUrl(gallery); });
    auto* tl = new QGridLayout(templates);
    tl->addWidget(rbCustom, 0, 0);
    tl->addWidget(btEdit, 0, 1);
    tl->addWidget(rbSelect, 1, 0);
    tl->addWidget(cbIndex, 1, 1);
    tl->addWidget(link, 2, 1, Qt::AlignRight);

    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    ckDetails = Named(new QCheckBox(QStringLiteral("Create Detail Pages"), options), QStringLiteral("ckDetails"));
    laDetails = new QLabel(QStringLiteral("Select Template for Detail Pages:"), options);
    cbDetails = Named(new QComboBox(options), QStringLiteral("cbDetails"));
    ckThumbnails
        = Named(new QCheckBox(QStringLiteral("Create thumbnail images"), options), QStringLiteral("ckThumbnails"));
    laThumbnailSize = new QLabel(QStringLiteral("Thumbnail width (pixels):"), options);
    seThumbnailSize = Named(new QSpinBox(options), QStringLiteral("seThumbnailSize"));
    // The spin box cannot hold zero or negative values. setValue clamps a stored size into range:
    // a stored 0 shows as 1, and 5000 shows as 999.
    seThumbnailSize->setRange(1, TExportHtmlProcess::kMaxThumbnailSize);
    ckCopyImages = Named(new QCheckBox(QStringLiteral("Copy cover images to destination folder"), options),
        QStringLiteral("ckCopyImages"));
    laCopyNote = new QLabel(QStringLiteral("(enable this when publishing for the internet)"), options);
    ckShowIndex = Named(new QCheckBox(QStringLiteral("After exporting finishes, show index page in browser"), options),
        QStringLiteral("ckShowIndex"));
    auto* ol = new QGridLayout(options);
    ol->addWidget(ckDetails, 0, 0, 1, 2);
    ol->addWidget(laDetails, 1, 0);
    ol->addWidget(cbDetails, 1, 1);
    ol->addWidget(ckThumbnails, 2, 0, 1, 2);
    ol->addWidget(laThumbnailSize, 3, 0);
    ol->addWidget(seThumbnailSize, 3, 1, Qt::AlignLeft);
    ol->addWidget(ckCopyImages, 4, 0, 1, 2);
    ol->addWidget(laCopyNote, 5, 0, 1, 2);
    ol->addWidget(ckShowIndex, 6, 0, 1, 2);

    btSort = Button(QStringLiteral("&Sort Order..."), QStringLiteral("btSort"), this);
    // This button is built without Button so that it keeps auto-default, and setDefault makes
    // Enter start the export.
    btExport = Named(new QPushButton(QStringLiteral("Export"), this), QStringLiteral("btExport"));
    btExport->setDefault(true);
    btCancel = Button(QStringLiteral("Cancel"), QStringLiteral("btCancel"), this);

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(edFolder, 1);
    folderRow->addWidget(btBrowse);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btSort);
    buttons->addStretch(1);
    buttons->addWidget(btExport);
    buttons->addWidget(btCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gbSelection);
    layout->addWidget(folderLabel);
    layout->addLayout(folderRow);
    layout->addWidget(templates);
    layout->addWidget(options);
    layout->addLayout(buttons);
    // A fixed size constraint makes the dialog follow its layout's size hint, so the user cannot
    // resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Settings is dereferenced here without a check; ShowHtmlExport refuses to build the dialog
    // when Settings is null.
    TRegIniFile& s = *input.Settings;
    edFolder->setText(s.ReadString(kXsl, QStringLiteral("Export Folder"), AppFolder() + QStringLiteral("Export")));
    // The file names are remembered rather than combo positions, because the list of templates can
    // change between runs.
    m_indexName
        = s.ReadString(kXsl, QStringLiteral("Index Template2"), QStringLiteral("exportindex_item_standard.cti"));
    m_detailsName
        = s.ReadString(kXsl, QStringLiteral("Details Template2"), QStringLiteral("exportdetails_item_standard.cti"));
    // A remembered template whose file is gone is forgotten.
    if (!QFileInfo::exists(QDir(TemplateFolder()).filePath(m_indexName)))
        m_indexName.clear();
    // An empty name is passed to FillTemplateCombo just like a missing one.
    if (!QFileInfo::exists(QDir(TemplateFolder()).filePath(m_detailsName)))
        m_detailsName.clear();
    (s.ReadBool(kXsl, QStringLiteral("UseCustomTemplate"), true) ? rbCustom : rbSelect)->setChecked(true);
    // When no setting is stored, thumbnails start off, detail pages on, image copying off and
    // opening the index page on.
    ckThumbnails->setChecked(s.ReadBool(kXsl, QStringLiteral("Create Thumbnails"), false));
    // The fallback 60 matches kDefaultThumbnailSize.
    seThumbnailSize->setValue(s.ReadInteger(kXsl, QStringLiteral("Thumbnail Size"), 60));
    ckDetails->setChecked(s.ReadBool(kXsl, QStringLiteral("Create Details"), true));
    // The copy-images choice is kept under the key "Absolute Hyperlinks", and done writes it back
    // under the same key.
    ckCopyImages->setChecked(s.ReadBool(kXsl, QStringLiteral("Absolute Hyperlinks"), false));
    ckShowIndex->setChecked(s.ReadBool(kXsl, QStringLiteral("Show Indexpage"), true));
    // The selection is restored before FillCombos, because the item type used to filter the
    // templates depends on it.
    gbSelection->Restore(s.ReadInteger(kXsl, QStringLiteral("Selection Type"), 0));
    m_sort->LoadFromRegistry(s, kXsl + QStringLiteral("\\SortFields2"));
    // This runs only after every remembered choice is read. The combos can then select m_indexName
    // and m_detailsName, and UpdateControls sees the restored check states.
    FillCombos();
    // Placed at the size the filled combos give it.
    TFormPlacement::RestoreWindowPlacement(this, s);

    // activated fires only when the user picks an entry, not on programmatic changes, so refilling
    // the combos never overwrites the remembered name. An entry without a template leaves the name
    // unchanged.
    connect(cbIndex, &QComboBox::activated, this, [this] {
        if (TTemplate* t = m_templates->TemplateOfEntry(cbIndex->currentData()))
            m_indexName = t->InfoFileName;
        UpdateControls();
    });
    connect(cbDetails, &QComboBox::activated, this, [this] {
        if (TTemplate* t = m_templates->TemplateOfEntry(cbDetails->currentData()))
            m_detailsName = t->InfoFileName;
        UpdateControls();
    });
    // Switching between all and selected items can change the item type, so both combos are
    // refilled. FillCombos also refreshes the enabled states that the template radio buttons
    // affect.
    for (QRadioButton* button : {rbCustom, rbSelect, gbSelection->rbAll, gbSelection->rbSelection})
        connect(button, &QRadioButton::clicked, this, &TfmExportXSL::FillCombos);
    // Check boxes only change which controls are enabled, so no refill is needed.
    for (QCheckBox* box : {ckDetails, ckThumbnails, ckCopyImages, ckShowIndex})
        connect(box, &QCheckBox::clicked, this, &TfmExportXSL::UpdateControls);
    // An empty result means the folder chooser was cancelled, and the typed folder stays as it
    // was.
    connect(btBrowse, &QPushButton::clicked, this, [this] {
        const QString folder
            = GetExistingFolder(QStringLiteral("Select folder for exported files"), edFolder->text(), this);
        if (!folder.isEmpty())
            edFolder->setText(folder);
    });
    // The sort list is edited in place. It takes effect at the next Export and is saved in done.
    connect(btSort, &QPushButton::clicked, this,
        [this] { ExecuteSelectFields(*m_sort, QStringLiteral("for HTML Export"), this, m_input.Settings); });
    connect(btEdit, &QPushButton::clicked, this, &TfmExportXSL::EditTemplate);
    connect(btExport, &QPushButton::clicked, this, &TfmExportXSL::Export);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfmExportXSL::~TfmExportXSL() = default;

// Both combos are filtered by the same item type, each preferring its remembered file name.
// UpdateControls then follows the new current entries.
void TfmExportXSL::FillCombos()
{
    const int itemType = gbSelection->ItemType();
    FillTemplateCombo(*m_templates, cbIndex, m_indexName, itemType, kIndexType, kProduct);
    FillTemplateCombo(*m_templates, cbDetails, m_detailsName, itemType, kDetailsType, kProduct);
    UpdateControls();
}

// For the custom choice, the template list is asked to produce the custom template. A null result
// with an empty message returns null without showing anything; a null result with a message shows
// that message first.
TTemplate* TfmExportXSL::IndexTemplate()
{
    if (rbCustom->isChecked()) {
        QString error;
        TTemplate* custom = m_templates->GetCustomTemplate(gbSelection->ItemType(), kIndexType, &error);
        if (!custom && !error.isEmpty())
            ShowError(error, this);
        return custom;
    }
    // A negative index means the combo is empty.
    return cbIndex->currentIndex() >= 0 ? m_templates->TemplateOfEntry(cbIndex->currentData()) : nullptr;
}

// Null when detail pages are unchecked or no details template is listed; Export then turns detail
// pages off.
TTemplate* TfmExportXSL::DetailsTemplate() const
{
    if (!ckDetails->isChecked() || cbDetails->currentIndex() < 0)
        return nullptr;
    return m_templates->TemplateOfEntry(cbDetails->currentData());
}

// Enabled states are derived from the chosen templates' abilities. Example: with the custom index
// and a details template without image support, thumbnails stay enabled and copying images is
// disabled.
void TfmExportXSL::UpdateControls()
{
    btEdit->setEnabled(rbCustom->isChecked());
    cbIndex->setEnabled(rbSelect->isChecked());
    // The custom list template shows thumbnails and no cover images.
    const TTemplate* index = rbCustom->isChecked()
        ? nullptr
        : (cbIndex->currentIndex() >= 0 ? m_templates->TemplateOfEntry(cbIndex->currentData()) : nullptr);
    const TTemplate* details = DetailsTemplate();
    const bool thumbnails
        = rbCustom->isChecked() || (index && index->SupportsThumbnails) || (details && details->SupportsThumbnails);
    const bool images = (index && index->SupportsImages) || (details && details->SupportsImages);
    ckThumbnails->setEnabled(thumbnails);
    ckCopyImages->setEnabled(images);
    laCopyNote->setEnabled(images);
    // The size controls are enabled only when thumbnails can be made and are wanted.
    const bool size = thumbnails && ckThumbnails->isChecked();
    seThumbnailSize->setEnabled(size);
    laThumbnailSize->setEnabled(size);
    cbDetails->setEnabled(ckDetails->isChecked());
    laDetails->setEnabled(ckDetails->isChecked());
}

// A cancelled editor changes nothing. After OK, the templates are reloaded so a newly saved file
// appears, and the combos are refilled.
void TfmExportXSL::EditTemplate()
{
    QString info;
    if (!ShowTemplateEditor(*m_templates, *m_input.Settings, gbSelection->ItemType(), kIndexType, this, &info))
        return;
    m_templates->LoadFromFolder(kProduct, TemplateFolder());
    // SavedInfoFileName is empty when the template was not saved to the list, so the remembered
    // index name is then cleared.
    m_indexName = info;
    FillCombos();
}

// Items come from the chosen selection and are sorted only when sort fields are set; otherwise
// they keep the selection's order.
void TfmExportXSL::Export()
{
    TTemplate* index = IndexTemplate();
    TTemplate* details = DetailsTemplate();
    // The stylesheet paths are joined to the template list's own folder.
    const QString folder = m_templates->TemplateFolder();
    TDataRefList items;
    gbSelection->FillItems(items);
    if (m_sort->Count() > 0)
        items.SortByFields(*m_sort);
    // The process lives on the stack and points at the local item list, which stays valid for the
    // whole Export call.
    TExportHtmlProcess process(m_input.Root, this);
    process.Items = &items;
    // With no template, an empty path is passed on to the process.
    process.IndexXsl = index ? QDir(folder).filePath(index->XslFileName) : QString();
    process.DetailsXsl = details ? QDir(folder).filePath(details->XslFileName) : QString();
    process.ExportFolder = edFolder->text().trimmed();
    // Detail pages need both the check box and an existing details template.
    process.MakeDetails = ckDetails->isChecked() && details;
    // A disabled check box counts as off here, even though its checked state is still saved in
    // done.
    process.CopyImages = ckCopyImages->isEnabled() && ckCopyImages->isChecked();
    process.MakeThumbnails = ckThumbnails->isEnabled() && ckThumbnails->isChecked();
    // The size is passed as shown; the process's EffectiveThumbnailSize maps out-of-range values.
    process.ThumbnailSize = seThumbnailSize->value();
    const bool exported = process.Export();
    // The browser is opened only after a successful export, on index.html inside the export folder
    // made absolute.
    if (exported && ckShowIndex->isChecked())
        QDesktopServices::openUrl(
            QUrl::fromLocalFile(QDir(process.ExportFolder).absoluteFilePath(QStringLiteral("index.html"))));
    // The dialog closes whether or not the export succeeded. A failure was already reported by the
    // process.
    accept();
}

// done runs on accept and on reject, so every choice is saved on Cancel and on close as well as
// after an export.
void TfmExportXSL::done(int result)
{
    TRegIniFile& s = *m_input.Settings;
    s.WriteString(kXsl, QStringLiteral("Export Folder"), edFolder->text().trimmed());
    s.WriteString(kXsl, QStringLiteral("Index Template2"), m_indexName);
    s.WriteString(kXsl, QStringLiteral("Details Template2"), m_detailsName);
    s.WriteBool(kXsl, QStringLiteral("UseCustomTemplate"), rbCustom->isChecked());
    s.WriteBool(kXsl, QStringLiteral("Create Thumbnails"), ckThumbnails->isChecked());
    // The stored size is always within the spin box range, 1 to 999.
    s.WriteInteger(kXsl, QStringLiteral("Thumbnail Size"), seThumbnailSize->value());
    s.WriteBool(kXsl, QStringLiteral("Create Details"), ckDetails->isChecked());
    s.WriteBool(kXsl, QStringLiteral("Absolute Hyperlinks"), ckCopyImages->isChecked());
    s.WriteBool(kXsl, QStringLiteral("Show Indexpage"), ckShowIndex->isChecked());
    // SelectionType is the value Restore reads back in the constructor.
    s.WriteInteger(kXsl, QStringLiteral("Selection Type"), gbSelection->SelectionType());
    m_sort->SaveToRegistry(s, kXsl + QStringLiteral("\\SortFields2"));
    TFormPlacement::StoreWindowPlacement(this, s);
    QDialog::done(result);
}

// Null root or settings returns false without showing anything.
bool ShowHtmlExport(QWidget* owner, const TExportInput& input)
{
    if (!input.Root || !input.Settings)
        return false;
    TfmExportXSL form(input, owner);
    // Accepted is reached only through Export, so true means an export was attempted, not that it
    // succeeded.
    return ExecModal(form) == QDialog::Accepted;
}

// --- template editor ---------------------------------------------------------------------------

TfmCreateXSLTemplate::TfmCreateXSLTemplate(
    TTemplateList& templates, TRegIniFile& settings, int itemType, const QString& templateType, QWidget* owner)
    : QDialog(owner)
    , m_templates(templates)
    , m_settings(settings)
    , m_itemType(itemType)
    , m_type(templateType)
{
    setObjectName(QStringLiteral("fmCreateXSLTemplate"));
    // Only the "print" type changes the wording; every other type reads "for exporting".
    const QString purpose
        = templateType == QLatin1String("print") ? QStringLiteral("for printing") : QStringLiteral("for exporting");
    setWindowTitle(QStringLiteral("Edit Custom List Template ") + purpose);
    // Columns are edited on a separate list, so the template list's generation fields change only
    // through the written settings.
    m_fields = std::make_unique<TColumnFieldRefList>(
        nullptr, itemType, templates.GenerationFields() ? templates.GenerationFields()->MetaInfo() : nullptr);

    btFields = Button(QStringLiteral("&Fields..."), QStringLiteral("btFields"), this);
    edReportTitle = Named(new QLineEdit(this), QStringLiteral("edReportTitle"));
    cbFont = Named(new QFontComboBox(this), QStringLiteral("cbFont"));
    ckIncludeDate
        = Named(new QCheckBox(QStringLiteral("Include report creation date"), this), QStringLiteral("ckIncludeDate"));
    ckRowshading = Named(new QCheckBox(QStringLiteral("Enable row shading"), this), QStringLiteral("ckRowshading"));
    auto* save = new QGroupBox(this);
    ckSaveToList = Named(new QCheckBox(QStringLiteral("Save in Template list"), save), QStringLiteral("ckSaveToList"));
    edDescription = Named(new QLineEdit(save), QStringLiteral("edDescription"));
    edFilename = Named(new QLineEdit(save), QStringLiteral("edFilename"));
    ckOverwrite = Named(
        new QCheckBox(QStringLiteral("Overwrite file if it already exists"), save), QStringLiteral("ckOverwrite"));
    auto* descriptionLabel = new QLabel(QStringLiteral("Template &Description"), save);
    descriptionLabel->setBuddy(edDescription);
    auto* fileLabel = new QLabel(QStringLiteral("Template &Filename"), save);
    fileLabel->setBuddy(edFilename);
    auto* sl = new QGridLayout(save);
    sl->addWidget(ckSaveToList, 0, 0, 1, 2);
    sl->addWidget(descriptionLabel, 1, 0);
    sl->addWidget(edDescription, 1, 1);
    sl->addWidget(fileLabel, 2, 0);
    sl->addWidget(edFilename, 2, 1);
    sl->addWidget(ckOverwrite, 3, 1);

    btOK = Named(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = Button(QStringLiteral("Cancel"), QStringLiteral("btCancel"), this);
    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("Fields"), this), 0, 0);
    form->addWidget(btFields, 0, 1, Qt::AlignLeft);
    auto* titleLabel = new QLabel(QStringLiteral("Report Title"), this);
    titleLabel->setBuddy(edReportTitle);
    form->addWidget(titleLabel, 1, 0);
    form->addWidget(edReportTitle, 1, 1);
    auto* fontLabel = new QLabel(QStringLiteral("Font"), this);
    fontLabel->setBuddy(cbFont);
    form->addWidget(fontLabel, 2, 0);
    form->addWidget(cbFont, 2, 1);
    form->addWidget(ckIncludeDate, 3, 1);
    form->addWidget(ckRowshading, 4, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(save);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The placement is restored before any values are filled in.
    TFormPlacement::RestoreWindowPlacement(this, settings);
    // This loads the stored generation settings into the template list's fields, which the lines
    // below copy into the controls.
    templates.LoadGenerationSettings(itemType, templateType);
    if (const TColumnFieldRefList* generation = templates.GenerationFields()) {
        // Each generation field is copied together with its column width, so widths survive an
        // edit of the field list.
        for (int i = 0; i < generation->Count(); ++i)
            m_fields->AddColumnField(generation->Ref(i)->Field(), generation->ColumnField(i)->Width());
    }
    edReportTitle->setText(templates.ReportTitle);
    cbFont->setCurrentFont(QFont(templates.FontName));
    // A font this machine lacks shows as a substitute; it stays the choice until another is made.
    m_fontName = templates.FontName;
    m_shownFont = cbFont->currentFont().family();
    ckIncludeDate->setChecked(templates.IncludeReportDate);
    ckRowshading->setChecked(templates.RowShading);
    edDescription->setText(templates.TemplateDescription);
    edFilename->setText(templates.TemplateFileName);
    ckOverwrite->setChecked(templates.OverwriteExisting);
    // Saving to the template list always starts unchecked, whatever was chosen last time.
    ckSaveToList->setChecked(false);
    UpdateControls();

    connect(ckSaveToList, &QCheckBox::toggled, this, &TfmCreateXSLTemplate::UpdateControls);
    connect(btFields, &QPushButton::clicked, this,
        [this, purpose] { ExecuteSelectFields(*m_fields, purpose, this, &m_settings); });
    connect(btOK, &QPushButton::clicked, this, &TfmCreateXSLTemplate::Ok);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfmCreateXSLTemplate::~TfmCreateXSLTemplate() = default;

// The save fields matter only when the template is to be kept in the list.
void TfmCreateXSLTemplate::UpdateControls()
{
    const bool save = ckSaveToList->isChecked();
    edDescription->setEnabled(save);
    edFilename->setEnabled(save);
    ckOverwrite->setEnabled(save);
}

// Shared choices go under the type's section and per-item-type ones under type plus item type.
// Example: type exportindex, item type 1 gives "TemplateGeneration\exportindex" and
// "TemplateGeneration\exportindex1", with columns in
// "TemplateGeneration\exportindex\ColumnFields1".
void TfmCreateXSLTemplate::WriteSettings()
{
    const QString section = QStringLiteral("TemplateGeneration\\%1").arg(m_type);
    const QString sectionN = QStringLiteral("TemplateGeneration\\%1%2").arg(m_type).arg(m_itemType);
    // The old column section is erased first, so fields removed in the editor do not linger from a
    // longer earlier list.
    m_settings.EraseSection(section + QStringLiteral("\\ColumnFields%1").arg(m_itemType));
    m_fields->SaveToRegistry(m_settings, section + QStringLiteral("\\ColumnFields%1").arg(m_itemType));
    const QString font = cbFont->currentFont().family();
    // An untouched substitute keeps the stored family. Example: stored "Foo" shows as "Arial" and
    // is written back as "Foo"; picking "Verdana" writes "Verdana".
    m_settings.WriteString(section, QStringLiteral("Font Name"), font == m_shownFont ? m_fontName : font);
    m_settings.WriteString(section, QStringLiteral("Report Title"), edReportTitle->text());
    m_settings.WriteBool(section, QStringLiteral("Include Report Date"), ckIncludeDate->isChecked());
    // A blank description is replaced in the field itself, so the user sees the name that is
    // saved.
    if (edDescription->text().trimmed().isEmpty())
        edDescription->setText(QStringLiteral("My Template"));
    m_settings.WriteString(sectionN, QStringLiteral("Template Description"), edDescription->text());
    QString file = edFilename->text().trimmed();
    if (file.isEmpty()) {
        // The default name is built from type and item type. Example: exportindex with item type 3
        // gives "exportindex_contents_mylist.xsl", and any other item type gives
        // "exportindex_item_mylist.xsl".
        m_settings.WriteString(sectionN, QStringLiteral("Template Filename"),
            QStringLiteral("%1_%2_mylist.xsl")
                .arg(m_type, m_itemType == 3 ? QStringLiteral("contents") : QStringLiteral("item")));
    } else {
        // Only a plain file name in the template folder: never a path that leads elsewhere.
        file = ValidFileName(QFileInfo(file).fileName());
        // Whatever extension was typed is replaced by ".xsl".
        m_settings.WriteString(
            sectionN, QStringLiteral("Template Filename"), QFileInfo(file).completeBaseName() + QStringLiteral(".xsl"));
    }
    m_settings.WriteBool(section, QStringLiteral("Overwrite Existing Template"), ckOverwrite->isChecked());
    m_settings.WriteBool(section, QStringLiteral("Row shading"), ckRowshading->isChecked());
    TFormPlacement::StoreWindowPlacement(this, m_settings);
    // The settings are reloaded so the template list holds exactly what was written, and the
    // filename field shows the name as the list will use it.
    m_templates.LoadGenerationSettings(m_itemType, m_type);
    edFilename->setText(m_templates.TemplateFileName);
    // This stops done from writing the settings a second time.
    m_settingsWritten = true;
}

// The settings are written before generating, because the generation reads them from the template
// list. Any failure shows its error and keeps the dialog open.
void TfmCreateXSLTemplate::Ok()
{
    m_saved.clear();
    WriteSettings();
    QString error;
    if (!m_templates.GenerateCustomTemplate(m_itemType, m_type, false, &error)) {
        ShowError(error, this);
        return;
    }
    if (ckSaveToList->isChecked()) {
        const QString file = m_templates.TemplateFileName;
        // Without Overwrite, an existing file in the template folder stops the save. Clearing the
        // flag makes closing the dialog write the settings again, including later edits.
        if (!ckOverwrite->isChecked() && QFileInfo::exists(QDir(m_templates.TemplateFolder()).filePath(file))) {
            ShowError(QStringLiteral("Template %1 already exists, please change the filename.").arg(file), this);
            edFilename->setFocus();
            m_settingsWritten = false;
            return;
        }
        if (!m_templates.GenerateCustomTemplate(m_itemType, m_type, true, &error)) {
            ShowError(error, this);
            return;
        }
        // The info file shares the stylesheet's base name, so "mylist.xsl" gives "mylist.cti".
        // EditTemplate makes this the remembered index template.
        m_saved = QFileInfo(file).completeBaseName() + QStringLiteral(".cti");
    }
    accept();
}

void TfmCreateXSLTemplate::done(int result)
{
    // Also on Cancel: the choices are kept, only the stylesheet is not made again.
    if (!m_settingsWritten)
        WriteSettings();
    // After an Ok that already wrote the settings, a failed generation followed by Cancel does not
    // write them again.
    QDialog::done(result);
}

bool ShowTemplateEditor(TTemplateList& templates, TRegIniFile& settings, int itemType, const QString& templateType,
    QWidget* owner, QString* infoFileName)
{
    // The editor is modal and reads and writes the caller's template list and settings directly.
    TfmCreateXSLTemplate form(templates, settings, itemType, templateType, owner);
    const bool ok = ExecModal(form) == QDialog::Accepted;
    if (infoFileName)
        *infoFileName = ok ? form.SavedInfoFileName() : QString();
    return ok;
}
