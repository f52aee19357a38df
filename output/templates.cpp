/*
 * Reads the template folder's .cti description files into a list, keeps the chosen details
 * template in the settings, and generates custom list templates from base files. LoadFromFolder
 * parses each .cti file with ReadInfoFile and keeps those for the product that name an XSL file.
 * LoadCurrent then picks the remembered details template, falling back to the default when that
 * one failed before. Custom generation loads its options and column fields from the settings,
 * fills placeholders in the base XSL, CSS and optional .cti files, and writes them into the
 * template folder with CR LF line ends.
 */
#include "output/templates.h"

#include "model/fields.h"
#include "model/rootitem.h"
#include "model/xmldocument.h"
#include "util/helpers.h"
#include "util/regini.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <libxml/tree.h>

#include <stdexcept>

namespace {

const QString kXslSection = QStringLiteral("XSL");
const QString kDetailsValue = QStringLiteral("Details View Template");
const QString kDefaultDetails = QStringLiteral("view_item_details.cti");

QString FirstChildText(xmlNodePtr element, const char* name)
{
    // Only direct children are searched, and the first element with the name wins. Its content
    // joins the text of all its descendants; with no such child the result is empty.
    for (xmlNodePtr node = element->children; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0) {
            xmlChar* content = xmlNodeGetContent(node);
            const QString text = QString::fromUtf8(reinterpret_cast<const char*>(content));
            xmlFree(content);
            // The parser has resolved entities and character references; a "%41" in a file name is
            // a file name, not an escape.
            return text;
        }
    }
    return {};
}

QString ReadTextFile(const QString& path)
{
    QFile file(path);
    // Throws instead of returning empty, so a missing base file stops the whole generation with a
    // message naming the path.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot open file %1: %2").arg(path, file.errorString()).toStdString());
    return QString::fromUtf8(file.readAll());
}

// Written as lines with CR LF, whatever the base file used.
void WriteTextFile(const QString& path, QString text)
{
    // Normalising to LF first keeps existing CR LF pairs from becoming CR CR LF: "a\r\nb\nc" ends
    // as "a\r\nb\r\nc".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\n', QLatin1String("\r\n"));
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        throw std::runtime_error(QStringLiteral("Cannot write file %1: %2").arg(path, file.errorString()).toStdString());
}

void ReplaceFirst(QString& text, const QString& placeholder, const QString& value)
{
    // Only the first occurrence is replaced; a missing placeholder leaves the text unchanged.
    const qsizetype at = text.indexOf(placeholder);
    if (at >= 0)
        text.replace(at, placeholder.size(), value);
}

QString WithExtension(const QString& name, const QString& extension)
{
    const QFileInfo info(name);
    const QString base = info.completeBaseName();
    // For "lists/x_list.xsl" and ".css" the result is "lists/x_list.css". A bare name keeps no
    // folder, and completeBaseName keeps inner dots, so "a.b.xsl" gives "a.b.css".
    const QString dir = info.path() == QLatin1String(".") ? QString() : info.path() + u'/';
    return (name.contains(u'/') ? dir : QString()) + base + extension;
}

QString InFolder(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(name);
}

} // namespace

// ---------------------------------------------------------------------------------------------

namespace {

const QString kFailureSection = QStringLiteral("XSL");
const QString kFailureValue = QStringLiteral("Failed Template");

} // namespace

void RememberTemplateFailure(TRegIniFile& settings, const QString& templateName)
{
    settings.WriteString(kFailureSection, kFailureValue, templateName);
}

bool TemplateFailedBefore(const TRegIniFile& settings, const QString& templateName)
{
    // An empty name never matches. The stored name is compared ignoring case, so "A.cti" matches
    // "a.cti".
    return !templateName.isEmpty()
        && settings.ReadString(kFailureSection, kFailureValue, QString()).compare(templateName, Qt::CaseInsensitive)
        == 0;
}

void ForgetTemplateFailure(TRegIniFile& settings)
{
    settings.DeleteKey(kFailureSection, kFailureValue);
}

bool TTemplate::ReadInfoFile(const QString& path, const QString& product, QString* error)
{
    TXmlDocPtr doc = ParseXmlFile(path, error);
    if (!doc)
        return false;
    xmlNodePtr top = xmlDocGetRootElement(doc.get());
    // A document without a root element is rejected without an error message, so the scan does not
    // report it.
    if (!top)
        return false;
    Product = FirstChildText(top, "product");
    // Product names are compared ignoring case. A file for another product is skipped silently,
    // with error untouched.
    if (Product.toLower() != product.toLower())
        return false;
    InfoFileName = QFileInfo(path).fileName();
    Description = FirstChildText(top, "description");
    XslFileName = FirstChildText(top, "filename");
    TemplateType = FirstChildText(top, "template_type");
    const QString itemType = FirstChildText(top, "item_type");
    bool ok = false;
    const int level = itemType.trimmed().toInt(&ok);
    // A non-numeric item_type falls back to level 2: " 3 " gives 3, "x" gives 2.
    ItemType = ok ? quint8(level) : 2;
    SupportsThumbnails = FirstChildText(top, "supports_thumbnails") == QLatin1String("yes");
    SupportsImages = FirstChildText(top, "supports_images") == QLatin1String("yes");
    return true;
}

// ---------------------------------------------------------------------------------------------

TTemplateList::TTemplateList(TRegIniFile* settings, TRootItem* root)
    : m_settings(settings)
    , m_root(root)
{
}

TTemplateList::~TTemplateList() = default;

void TTemplateList::LoadFromFolder(const QString& product, const QString& folder)
{
    // Created once with level 2, so GenerationFields is not null after the first load;
    // LoadGenerationSettings replaces it per item type.
    if (!m_generationFields)
        m_generationFields = std::make_unique<TColumnFieldRefList>(m_root, 2);
    m_product = product;
    m_folder = folder;
    // Cleared before the templates are dropped, because it points into m_templates.
    m_current = nullptr;
    m_templates.clear();
    m_scanErrors.clear();
    // Sorting by name makes the list order stable, and with it the positions that menu entries
    // carry.
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.cti")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        auto item = std::make_unique<TTemplate>();
        QString error;
        if (item->ReadInfoFile(InFolder(folder, name), product, &error)) {
            // A description without an XSL file name is dropped without a message.
            if (!item->XslFileName.isEmpty())
                m_templates.push_back(std::move(item));
        } else if (!error.isEmpty()) {
            m_scanErrors << QStringLiteral("%1: %2").arg(name, error);
        }
    }
    LoadCurrent();
}

int TTemplateList::IndexOf(const TTemplate* item) const
{
    for (size_t i = 0; i < m_templates.size(); ++i) {
        if (m_templates[i].get() == item)
            return int(i);
    }
    return -1;
}

TTemplate* TTemplateList::FindByInfoFile(const QString& name) const
{
    TTemplate* found = nullptr;
    // The loop does not stop at the first hit, so with duplicate names the last one in the list is
    // returned. The comparison is case-sensitive.
    for (const auto& item : m_templates) {
        if (item->InfoFileName == name)
            found = item.get();
    }
    return found;
}

std::vector<TTemplate*> TTemplateList::Matching(int itemType, const QString& templateType,
                                                const QString& product) const
{
    std::vector<TTemplate*> result;
    for (const auto& item : m_templates) {
        if (item->Product == product && item->TemplateType == templateType && item->ItemType == itemType)
            result.push_back(item.get());
    }
    return result;
}

TTemplate* TTemplateList::TemplateOfEntry(const QVariant& data) const
{
    bool ok = false;
    const int position = data.toInt(&ok);
    // Anything that is not an int, or lies outside 0..Count()-1, yields null, for example a
    // position kept from before the list was reloaded smaller.
    return ok && position >= 0 && position < Count() ? At(position) : nullptr;
}

void TTemplateList::SelectByIndex(int position)
{
    if (position >= 0 && position < Count())
        m_current = At(position);
}

void TTemplateList::LoadCurrent()
{
    QString name = m_settings ? m_settings->ReadString(kXslSection, kDetailsValue, kDefaultDetails) : kDefaultDetails;
    // A template that ran away last time would freeze every start: the default takes its place.
    if (m_settings && TemplateFailedBefore(*m_settings, name)) {
        name = kDefaultDetails;
        ForgetTemplateFailure(*m_settings);
    }
    // Null when no loaded template has that name, for example when the default file is absent from
    // the folder.
    m_current = FindByInfoFile(name);
}

void TTemplateList::SaveCurrent()
{
    if (m_current && m_settings)
        m_settings->WriteString(kXslSection, kDetailsValue, m_current->InfoFileName);
}

QString TTemplateList::CurrentXslPath() const
{
    return m_current ? InFolder(m_folder, m_current->XslFileName) : QString();
}

QString TTemplateList::ItemTypeName(int itemType) const
{
    return m_root ? m_root->GetLevelName(itemType) : (itemType == 3 ? QStringLiteral("contents") : QStringLiteral("item"));
}

QString TTemplateList::CustomTemplateFileName(int itemType, const QString& templateType) const
{
    return QStringLiteral("%1_%2_customlist.xsl").arg(templateType, ItemTypeName(itemType));
}

TTemplate* TTemplateList::GetCustomTemplate(int itemType, const QString& templateType, QString* error)
{
    // m_custom is one shared object, and each call overwrites it, so a pointer from an earlier
    // call now describes the latest custom template.
    m_custom.Product = QStringLiteral("Book");
    m_custom.Description = QStringLiteral("Custom List Template");
    m_custom.XslFileName = CustomTemplateFileName(itemType, templateType);
    m_custom.InfoFileName = WithExtension(m_custom.XslFileName, QStringLiteral(".cti"));
    m_custom.TemplateType = templateType;
    m_custom.ItemType = quint8(itemType);
    m_custom.SupportsThumbnails = templateType == QLatin1String("exportindex");
    m_custom.SupportsImages = false;
    // An existing file is reused as it is. Generation runs only when the XSL file is missing, and
    // if it fails the result is null with error set.
    if (!QFileInfo::exists(InFolder(m_folder, m_custom.XslFileName))
        && !GenerateCustomTemplate(itemType, templateType, false, error))
        return nullptr;
    return &m_custom;
}

void TTemplateList::LoadGenerationSettings(int itemType, const QString& templateType)
{
    const QString section = QStringLiteral("TemplateGeneration\\%1").arg(templateType);
    // For "exportindex" and level 3, the shared options come from "TemplateGeneration\exportindex"
    // and the per-level description and file name from "TemplateGeneration\exportindex3"; the
    // fields come from "TemplateGeneration\exportindex\ColumnFields3".
    const QString sectionN = QStringLiteral("TemplateGeneration\\%1%2").arg(templateType).arg(itemType);
    m_generationFields = std::make_unique<TColumnFieldRefList>(m_root, itemType);
    TRegIniFile* s = m_settings;
    if (s)
        m_generationFields->LoadFromRegistry(*s, QStringLiteral("TemplateGeneration\\%1\\ColumnFields%2").arg(templateType).arg(itemType));
    const auto str = [s](const QString& sec, const QString& ident, const QString& def) {
        return s ? s->ReadString(sec, ident, def) : def;
    };
    const auto flag = [s](const QString& sec, const QString& ident, bool def) { return s ? s->ReadBool(sec, ident, def) : def; };
    FontName = str(section, QStringLiteral("Font Name"), QStringLiteral("Arial"));
    ReportTitle = str(section, QStringLiteral("Report Title"), m_product + QStringLiteral(" List"));
    IncludeReportDate = flag(section, QStringLiteral("Include Report Date"), true);
    TemplateDescription = str(sectionN, QStringLiteral("Template Description"), QStringLiteral("My Template"));
    TemplateFileName = str(sectionN, QStringLiteral("Template Filename"),
                           QStringLiteral("%1_%2_mylist.xsl").arg(templateType, ItemTypeName(itemType)));
    OverwriteExisting = flag(section, QStringLiteral("Overwrite Existing Template"), false);
    RowShading = flag(section, QStringLiteral("Row shading"), true);
}

bool TTemplateList::GenerateCustomTemplate(int itemType, const QString& templateType, bool saveToList, QString* error)
{
    try {
        WriteCustomTemplate(itemType, templateType, saveToList);
        return true;
    } catch (const std::runtime_error& e) {
        if (error)
            *error = QString::fromStdString(e.what());
        return false;
    }
}

void TTemplateList::WriteCustomTemplate(int itemType, const QString& templateType, bool saveToList)
{
    LoadGenerationSettings(itemType, templateType);
    // A file name from the settings must stay inside the template folder.
    const QString output = saveToList ? QFileInfo(TemplateFileName).fileName() : CustomTemplateFileName(itemType, templateType);
    const QString css = WithExtension(output, QStringLiteral(".css"));

    // Base files come from BaseFolder and output goes to the template folder. Each output is
    // written before the next base file is read, so a later failure leaves the earlier files
    // written.
    QString xsl = ReadTextFile(InFolder(BaseFolder(), templateType + QStringLiteral("_template.xsl")));
    ReplaceFirst(xsl, QStringLiteral("<HEADERDATA/>"), GetXslHeaders(*m_generationFields, itemType, templateType));
    ReplaceFirst(xsl, QStringLiteral("<BODYDATA/>"), GetXslValues(*m_generationFields, itemType, templateType));
    // The title is the page's title and its heading: the base names it at both places.
    xsl.replace(QStringLiteral("<REPORTHEADER/>"), HtmlEscape(ReportTitle));
    ReplaceFirst(xsl, QStringLiteral("<SHOWREPORTDATE/>"), IncludeReportDate ? QStringLiteral("Yes") : QStringLiteral("No"));
    // The XSL refers to the CSS by its bare file name, and the CSS is written next to it.
    ReplaceFirst(xsl, QStringLiteral("<STYLESHEET/>"), css);
    ReplaceFirst(xsl, QStringLiteral("<SHOWROWSHADING/>"), RowShading ? QStringLiteral("Yes") : QStringLiteral("No"));
    WriteTextFile(InFolder(m_folder, output), xsl);

    QString style = ReadTextFile(InFolder(BaseFolder(), templateType + QStringLiteral("_template.css")));
    // The font name lands inside a CSS rule; characters that could end it are dropped.
    QString font = FontName;
    // For example, "Arial;}" becomes "Arial".
    font.remove(QRegularExpression(QStringLiteral("[;{}<>\"]")));
    ReplaceFirst(style, QStringLiteral("<FONTNAME/>"), font);
    WriteTextFile(InFolder(m_folder, css), style);

    if (saveToList) {
        QString info = ReadTextFile(InFolder(BaseFolder(), QStringLiteral("template.cti")));
        // Values are escaped before they go into the .cti markup; the item type goes in as a plain
        // number.
        ReplaceFirst(info, QStringLiteral("<DESCRIPTIONDATA/>"), HtmlEscape(TemplateDescription));
        ReplaceFirst(info, QStringLiteral("<FILENAMEDATA/>"), HtmlEscape(output));
        ReplaceFirst(info, QStringLiteral("<TEMPLATETYPEDATA/>"), HtmlEscape(templateType));
        ReplaceFirst(info, QStringLiteral("<ITEMTYPEDATA/>"), QString::number(itemType));
        // The .cti is written last, so it names an XSL file that already exists when the next
        // folder scan reads it.
        WriteTextFile(InFolder(m_folder, WithExtension(output, QStringLiteral(".cti"))), info);
    }
}
