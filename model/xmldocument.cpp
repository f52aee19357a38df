/*
 * Converts a collection to and from XML through libxml2, and builds the XSL table cells that
 * display such a document. Writers turn books, sections, lookups, credits, loans and partial dates
 * into element trees under a root that WriteXMLHeader builds (info, then metadata with the field
 * labels, then list). TXmlWriter turns such trees into indented UTF-8, and any node kind it
 * refuses sends the document through libxml2's own serializer instead. ExportXmlToFile streams a
 * collection book by book through one document whose list element the writer fills, so only one
 * book's tree exists at a time. Readers put values from parsed elements into existing objects; in
 * most of them an overwrite flag decides whether present values are replaced or only empty ones
 * are filled, and DecodeXmlText undoes entity and percent escapes in texts.
 */
#include "model/xmldocument.h"

#include "model/book.h"
#include "model/errors.h"
#include "model/fields.h"
#include "model/loan.h"
#include "model/lookup.h"
#include "model/modelsettings.h"
#include "model/rootitem.h"
#include "model/textutil.h"
#include "util/helpers.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QStringDecoder>

#include <libxml/parser.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace {

// Reinterprets a char string as libxml2's unsigned xmlChar without copying it, so the text must
// outlive the call that receives it.
const xmlChar* X(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

// XML 1.0 cannot carry most control characters; a document holding them could not be read
// back, so they are dropped.
QByteArray XmlText(const QString& text)
{
    // Characters XML 1.0 cannot hold are dropped; most texts have none and go through as they are.
    const auto invalid = [](QChar c) {
        const ushort u = c.unicode();
        // Tab, line feed and carriage return are the only control characters below 0x20 that are
        // kept; U+FFFE and U+FFFF are dropped as well.
        return (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) || u == 0xFFFE || u == 0xFFFF;
    };
    if (std::none_of(text.begin(), text.end(), invalid))
        return text.toUtf8();
    QString clean;
    clean.reserve(text.size());
    for (QChar c : text) {
        if (!invalid(c))
            clean += c;
    }
    return clean.toUtf8();
}
// Appends an empty element with no namespace after the parent's existing children, so the order of
// calls is the order in the document.
xmlNodePtr AddElement(xmlNodePtr parent, const char* name)
{
    return xmlNewChild(parent, nullptr, X(name), nullptr);
}

// The text as XmlText makes it, into out, in one pass that also tells whether it holds "&" or
// "<"; false for a text with surrogates, which XmlText handles. A large collection has tens of
// millions of value texts, so each one is looked at once and converted without an allocation.
bool XmlTextInto(const QString& text, std::string& out, bool& markup)
{
    // Both outputs are reset first, because out is a reused buffer and markup only accumulates
    // through the |= below.
    out.clear();
    markup = false;
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = p + text.size();
    for (; p != end; ++p) {
        const char16_t u = *p;
        // ASCII takes one byte. Control characters other than tab, LF and CR are skipped, as in
        // XmlText.
        if (u < 0x80) {
            if (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D)
                continue;
            markup |= u == u'&' || u == u'<';
            out += char(u);
        } else if (u < 0x800) {
            out += char(0xC0 | (u >> 6));
            out += char(0x80 | (u & 0x3F));
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            return false;
        } else if (u != 0xFFFE && u != 0xFFFF) {
            out += char(0xE0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3F));
            out += char(0x80 | (u & 0x3F));
        }
    }
    return true;
}

// A value element: absent when the text is empty; CDATA when the text holds "&" or "<".
xmlNodePtr AddText(xmlNodePtr parent, const char* name, const QString& text)
{
    if (text.isEmpty())
        return nullptr;
    xmlNodePtr element = AddElement(parent, name);
    // One buffer per thread is reused for every value, so its capacity grows to the longest text
    // seen and later values need no allocation.
    thread_local std::string bytes;
    bool markup = false;
    // Slow path for texts with surrogates: XmlText's bytes go into the same buffer. Markup is
    // judged on the original text, since dropping control characters never removes an & or <.
    if (!XmlTextInto(text, bytes, markup)) {
        const QByteArray slow = XmlText(text);
        bytes.assign(slow.constData(), size_t(slow.size()));
        markup = text.contains(u'&') || text.contains(u'<');
    }
    // CDATA keeps & and < literal in the written file instead of as entities; both kinds of node
    // are built from the buffer's exact byte length.
    if (markup)
        xmlAddChild(element, xmlNewCDataBlock(element->doc, X(bytes.c_str()), int(bytes.size())));
    else
        xmlAddChild(element, xmlNewDocTextLen(element->doc, X(bytes.c_str()), int(bytes.size())));
    return element;
}

// A null lookup writes nothing, so an unset value leaves no element at all, while the date
// elements below are always added.
void AddLookup(xmlNodePtr parent, const char* name, const TLookupItem* item)
{
    if (item)
        WriteXML(*item, AddElement(parent, name));
}

QString YesNoText(bool value)
{
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

// A field value as the item shows it as text. A field ID the collection's metadata does not know
// gives an empty text, which AddText then leaves out.
QString FieldText(const TDataItem& item, const TRootItem& root, int fieldID)
{
    const TDataField* field = root.MetaInfo().FieldByID(fieldID);
    return field ? item.getValueAsText(field) : QString();
}

// Current local date and time in the system locale's short date and long time formats, for the
// creationdate attribute; its form varies with the locale.
QString CreationDate()
{
    const QLocale locale;
    const QDateTime now = QDateTime::currentDateTime();
    return locale.toString(now.date(), QLocale::ShortFormat) + u' ' + locale.toString(now.time(), QLocale::LongFormat);
}

// xmlNodeGetContent joins the text of all descendants, not only direct text children. A null node
// gives an empty text, and libxml2's copy is freed after conversion.
QString NodeText(xmlNodePtr node)
{
    if (!node)
        return {};
    xmlChar* content = xmlNodeGetContent(node);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(content));
    xmlFree(content);
    return text;
}

bool IsElement(xmlNodePtr node, const char* name)
{
    // A null node is never a match, so callers may pass the result of a failed Child lookup.
    return node && node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, X(name)) == 0;
}

// The first direct child element of that name.
xmlNodePtr Child(xmlNodePtr element, const char* name)
{
    for (xmlNodePtr node = element ? element->children : nullptr; node; node = node->next) {
        if (IsElement(node, name))
            return node;
    }
    return nullptr;
}

// The first element of that name anywhere below the element, in document order.
xmlNodePtr Descendant(xmlNodePtr element, const char* name)
{
    for (xmlNodePtr node = element ? element->children : nullptr; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        if (IsElement(node, name))
            return node;
        if (xmlNodePtr found = Descendant(node, name))
            return found;
    }
    return nullptr;
}

// Appends every matching element at any depth to out, in document order. The recursion also goes
// on below a match, so matches nested inside matches are collected too.
void Descendants(xmlNodePtr element, const char* name, std::vector<xmlNodePtr>& out)
{
    for (xmlNodePtr node = element ? element->children : nullptr; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        if (IsElement(node, name))
            out.push_back(node);
        Descendants(node, name, out);
    }
}

// The decoded text of the first direct child of that name, empty when there is none.
QString ChildText(xmlNodePtr element, const char* name)
{
    // Only a direct child counts, and its whole text content is entity- and percent-decoded by
    // DecodeXmlText.
    return DecodeXmlText(NodeText(Child(element, name)));
}

// Whitespace-trimmed decimal integer; anything that does not parse, such as an empty text or
// "12a", gives 0.
int ToInt(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

// The system locale is tried first, then the C locale with its dot decimal point. ok reports
// whether either one parsed, and a failure returns 0; ok must not be null.
double ToNumber(const QString& text, bool* ok)
{
    const QString trimmed = text.trimmed();
    double value = QLocale().toDouble(trimmed, ok);
    if (!*ok)
        value = QLocale::c().toDouble(trimmed, ok);
    return *ok ? value : 0;
}

// Money as an integer in ten-thousandths. The locale's currency symbol and ISO code are removed
// from the local copy, then the number is rounded, so 12.5 gives 125000; unreadable text gives 0.
qint64 ToMoney(QString text)
{
    const QLocale locale;
    text.remove(locale.currencySymbol(QLocale::CurrencySymbol));
    text.remove(locale.currencySymbol(QLocale::CurrencyIsoCode));
    bool ok = false;
    const double value = ToNumber(text, &ok);
    return ok ? qint64(std::llround(value * 10000.0)) : 0;
}

void TakeText(QString& target, const QString& value, bool overwrite)
{
    // An empty value never clears the target; without overwrite, only an empty target is filled.
    if (!value.isEmpty() && (overwrite || target.isEmpty()))
        target = value;
}

// Finds or adds the lookup item named by text in the list serving the field, and lets the item
// read its element; null for an empty name.
TLookupItem* FindOrAddLookup(const TRootItem* root, int fieldID, const QString& name, xmlNodePtr element,
                             bool overwrite)
{
    // With no root, or no list serving the field, the result is null before anything is looked up.
    TLookupList* list = root ? root->LookupListForFieldID(fieldID) : nullptr;
    if (!list)
        return nullptr;
    // The item the list returns for the name then reads its extra values from the element, when an
    // element is given.
    TLookupItem* item = list->FindOrAdd(name);
    if (item && element)
        ReadXML(*item, element, overwrite);
    return item;
}

void TakeLookup(TLookupItem*& target, const TRootItem* root, int fieldID, const QString& name, xmlNodePtr element,
                bool overwrite)
{
    // A blank or whitespace-only name is ignored, and without overwrite a target already set is
    // kept. A null result from the lookup also leaves the target as it was.
    if (TrimText(name).isEmpty() || (!overwrite && target))
        return;
    if (TLookupItem* item = FindOrAddLookup(root, fieldID, name, element, overwrite))
        target = item;
}

// A field without a root throws EData, so the XSL builders below never build paths for a detached
// field.
const TRootItem& RootOf(const TDataField& field)
{
    const TRootItem* root = field.GetRoot();
    if (!root)
        throw EData(QStringLiteral("Field id %1 has no XML tagname.").arg(field.FieldID()));
    return *root;
}

// Line end written after each generated table cell.
const QString kEnd = QStringLiteral("\r\n");
// XSL snippet that writes "; " after each repeated value except the last, giving for example "A;
// B; C".
const QString kSeparator = QStringLiteral("<xsl:if test=\"position()!=last()\"><xsl:text>; </xsl:text></xsl:if>");

} // namespace

// ---------------------------------------------------------------------------------------------
// Documents

TXmlDocPtr NewXmlDocument()
{
    TXmlDocPtr doc(xmlNewDoc(X("1.0")));
    // Element names are shared through the document's dictionary instead of copied per node:
    // a list document has millions of elements.
    doc->dict = xmlDictCreate();
    return doc;
}

TXmlDocPtr ParseXml(const QByteArray& data, QString* error)
{
    // The last-error slot is cleared first, so the message read on failure comes from this parse
    // and not from an earlier one.
    xmlResetLastError();
    // NONET keeps the parser from fetching external resources over the network. NOERROR and
    // NOWARNING stop libxml2 from printing diagnostics; the message is returned through error
    // instead.
    xmlDocPtr doc = xmlReadMemory(data.constData(), int(data.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    // On failure the returned pointer holds null. When error is given, it receives libxml2's
    // message or a generic text.
    if (!doc && error) {
        const xmlError* last = xmlGetLastError();
        *error = last && last->message ? QString::fromUtf8(last->message).trimmed()
                                       : QStringLiteral("The XML document could not be parsed.");
    }
    return TXmlDocPtr(doc);
}

TXmlDocPtr ParseXmlFile(const QString& path, QString* error)
{
    QFile file(path);
    // A file that cannot be opened reports the path and Qt's reason, and returns null without
    // parsing.
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot open file %1: %2").arg(path, file.errorString());
        return nullptr;
    }
    return ParseXml(file.readAll(), error);
}

namespace {

// Writes the documents this program builds (elements, attributes, text, CDATA, processing
// instructions) as indented UTF-8 straight into one buffer. libxml2's own serializer goes through
// a general output buffer per token and takes several seconds for a large collection.
class TXmlWriter
{
public:
    explicit TXmlWriter(std::string& out)
        : m_out(out)
    {
    }

    // False when the document holds a node kind this writer does not know. When `streamed` is
    // given, that element's children are not taken from the document: `fill` writes them (with
    // WriteNode at the level it is handed) between the element's start and end tags.
    bool Write(xmlDocPtr doc, xmlNodePtr streamed = nullptr, const std::function<bool(int)>& fill = {})
    {
        // fill is held by address only during this call. With no streamed element it is never
        // called, because no real node equals null.
        m_streamed = streamed;
        m_fill = &fill;
        m_out.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
        // Top-level nodes, such as the stylesheet instruction and the root element, are written in
        // document order at level 0.
        for (xmlNodePtr node = doc->children; node; node = node->next) {
            if (!WriteNode(node, 0))
                return false;
        }
        return true;
    }

    bool WriteNode(xmlNodePtr node, int level)
    {
        // Only four node kinds are handled. Comments, entity references, DTDs and any other kind
        // return false, so the caller can use libxml2 instead.
        switch (node->type) {
        case XML_PI_NODE:
            Indent(level);
            m_out.append("<?").append(reinterpret_cast<const char*>(node->name));
            if (node->content)
                m_out.append(1, ' ').append(reinterpret_cast<const char*>(node->content));
            m_out.append("?>\n");
            return true;
        case XML_TEXT_NODE:
            // Escaped as element content; a null content writes nothing.
            Escaped(node->content ? node->content : BAD_CAST "", false);
            return true;
        case XML_CDATA_SECTION_NODE:
            CData(node->content ? node->content : BAD_CAST "");
            return true;
        case XML_ELEMENT_NODE:
            break;
        default:
            return false;
        }
        // Namespaced elements are refused, because the writer writes no prefixes or declarations.
        if (node->ns)
            return false;
        Indent(level);
        m_out.append(1, '<').append(reinterpret_cast<const char*>(node->name));
        for (xmlAttrPtr attr = node->properties; attr; attr = attr->next) {
            // An attribute is written only when its value is a single text node. A namespaced
            // attribute, or one holding entity references, makes the whole write fail.
            if (attr->ns || (attr->children && (attr->children->type != XML_TEXT_NODE || attr->children->next)))
                return false;
            m_out.append(1, ' ').append(reinterpret_cast<const char*>(attr->name)).append("=\"");
            if (attr->children && attr->children->content)
                Escaped(attr->children->content, true);
            m_out += '"';
        }
        // For the streamed element, its children in the document are ignored and fill writes them
        // one level deeper. A false from fill ends the whole write.
        if (node == m_streamed) {
            m_out.append(">\n");
            if (!(*m_fill)(level + 1))
                return false;
            Indent(level);
        } else if (!node->children) {
            m_out.append("/>\n");
            return true;
        } else {
            m_out += '>';
            // Text-only content stays on the tag's line with no indentation, as in <title>Some
            // title</title>, so no whitespace is added to the value.
            if (OnlyText(node)) {
                for (xmlNodePtr child = node->children; child; child = child->next)
                    WriteNode(child, 0);
            } else {
                m_out += '\n';
                // Element children go one per line, each indented one level deeper than this
                // element.
                for (xmlNodePtr child = node->children; child; child = child->next) {
                    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)
                        return false; // mixed content is not ours to indent
                    if (!WriteNode(child, level + 1))
                        return false;
                }
                Indent(level);
            }
        }
        m_out.append("</").append(reinterpret_cast<const char*>(node->name)).append(">\n");
        return true;
    }

private:
    // Two spaces per level. Up to 32 levels come from one shared string; deeper levels build their
    // spaces on the spot.
    void Indent(int level)
    {
        static const std::string kSpaces(64, ' ');
        const size_t count = size_t(level) * 2;
        if (count <= kSpaces.size())
            m_out.append(kSpaces.data(), count);
        else
            m_out.append(count, ' ');
    }

    // Runs of unchanged bytes go out in one append, and only special characters are replaced.
    // UTF-8 multi-byte sequences pass through, since none of their bytes equals an ASCII special
    // character.
    void Escaped(const xmlChar* text, bool attribute)
    {
        const char* p = reinterpret_cast<const char*>(text);
        const char* run = p;
        for (; *p; ++p) {
            const char* entity = nullptr;
            switch (*p) {
            case '&': entity = "&amp;"; break;
            case '<': entity = "&lt;"; break;
            case '>': entity = "&gt;"; break;
            // A CR written as a character reference survives parsing, which would otherwise turn
            // CR or CR LF into LF.
            case '\r': entity = "&#13;"; break;
            // Inside an attribute a quote would end the value, and a parser would turn newline and
            // tab into spaces, so these three are escaped only there.
            case '"': entity = attribute ? "&quot;" : nullptr; break;
            case '\n': entity = attribute ? "&#10;" : nullptr; break;
            case '\t': entity = attribute ? "&#9;" : nullptr; break;
            default: break;
            }
            if (entity) {
                m_out.append(run, size_t(p - run));
                m_out.append(entity);
                run = p + 1;
            }
        }
        // The tail after the last special character, or the whole text when there was none.
        m_out.append(run, size_t(p - run));
    }

    void CData(const xmlChar* text)
    {
        // "]]>" cannot stand inside a CDATA section: it is split across two.
        const char* p = reinterpret_cast<const char*>(text);
        m_out.append("<![CDATA[");
        // For example, a]]>b becomes <![CDATA[a]]]]><![CDATA[>b]]>, which reads back as a]]>b.
        while (const char* end = std::strstr(p, "]]>")) {
            m_out.append(p, size_t(end - p)).append("]]]]><![CDATA[>");
            p = end + 3;
        }
        m_out.append(p).append("]]>");
    }

    // Also true for an element with no children, but WriteNode handles that case before it asks.
    static bool OnlyText(xmlNodePtr node)
    {
        for (xmlNodePtr child = node->children; child; child = child->next) {
            if (child->type != XML_TEXT_NODE && child->type != XML_CDATA_SECTION_NODE)
                return false;
        }
        return true;
    }

    // The caller's buffer, which the writer only appends to.
    std::string& m_out;
    xmlNodePtr m_streamed = nullptr;
    const std::function<bool(int)>* m_fill = nullptr;
};

} // namespace

// The fast writer fills a buffer that starts at 64 KiB. On any false result its partial text is
// discarded, and libxml2 serializes the document indented (format 1) as UTF-8.
QByteArray XmlToBytes(xmlDocPtr doc)
{
    std::string text;
    text.reserve(1 << 16);
    if (TXmlWriter(text).Write(doc))
        return QByteArray(text.data(), qsizetype(text.size()));
    // Anything unusual goes through libxml2's own serializer.
    xmlChar* buffer = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc, &buffer, &size, "UTF-8", 1);
    QByteArray bytes(reinterpret_cast<const char*>(buffer), size);
    xmlFree(buffer);
    return bytes;
}

// QSaveFile writes to a temporary file and replaces the path only on commit, so a failed save
// leaves any earlier file as it was.
bool SaveXmlToFile(xmlDocPtr doc, const QString& path, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // A UTF-8 byte order mark comes before the XML declaration.
    file.write("\xEF\xBB\xBF");
    file.write(XmlToBytes(doc));
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

xmlNodePtr WriteXMLHeader(xmlDocPtr doc, const TRootItem& root, const QString& stylesheet)
{
    // The prefix starts the three structural element names; for example, prefix "x" gives xinfo,
    // xmetadata and xlist.
    const QString prefix = root.GetXMLPrefix();
    if (!stylesheet.isEmpty()) {
        // The location goes into a quoted pseudo-attribute; a quote in it would end it early.
        QString href = stylesheet;
        href.replace(u'"', QLatin1String("%22"));
        // For example, a stylesheet named a"b.xsl gives type="text/xsl" href="a%22b.xsl".
        const QByteArray data = QStringLiteral("type=\"text/xsl\" href=\"%1\"").arg(href).toUtf8();
        xmlNodePtr pi = xmlNewDocPI(doc, X("xml-stylesheet"), X(data.constData()));
        // The instruction must come before the root element. On a document without one it is
        // appended, and the root element set afterwards follows it.
        if (xmlDocGetRootElement(doc))
            xmlAddPrevSibling(xmlDocGetRootElement(doc), pi);
        else
            xmlAddChild(reinterpret_cast<xmlNodePtr>(doc), pi);
    }
    // The root element carries the creation date and holds the metadata with the field labels. The
    // returned list element is where the callers put the books.
    xmlNodePtr top = xmlNewDocNode(doc, nullptr, X((prefix + QLatin1String("info")).toUtf8().constData()), nullptr);
    xmlDocSetRootElement(doc, top);
    xmlSetProp(top, X("creationdate"), X(CreationDate().toUtf8().constData()));
    WriteFieldsXML(root.MetaInfo(), AddElement(top, (prefix + QLatin1String("metadata")).toUtf8().constData()));
    return AddElement(top, (prefix + QLatin1String("list")).toUtf8().constData());
}

void BuildXMLDocument(xmlDocPtr doc, const TRootItem& root, const QString& stylesheet)
{
    // Only the header and an empty list element, with no books.
    WriteXMLHeader(doc, root, stylesheet);
}

void BuildXMLDocument(xmlDocPtr doc, const TRootItem& root, const TDataItem& item, const QString& stylesheet)
{
    xmlNodePtr list = WriteXMLHeader(doc, root, stylesheet);
    WriteXML(item, AddElement(list, "book"));
}

void BuildXMLDocument(xmlDocPtr doc, const TRootItem& root, const TDataRefList& items, const QString& stylesheet)
{
    xmlNodePtr list = WriteXMLHeader(doc, root, stylesheet);
    // Each item of the list becomes one book element, in list order.
    for (TDataItem* item : items)
        WriteXML(*item, AddElement(list, "book"));
}

bool ExportXmlToFile(const TRootItem& root, const QString& outFile, QString* error)
{
    const TDataRefList& items = root.Items();
    // The whole collection as one document, saved through SaveXmlToFile with its own fallback;
    // used for empty lists and for trees the writer refuses.
    const auto viaDocument = [&] {
        TXmlDocPtr doc = NewXmlDocument();
        BuildXMLDocument(doc.get(), root, items);
        return SaveXmlToFile(doc.get(), outFile, error);
    };
    // An empty list is written as an empty element, which only the document path does.
    if (items.Count() == 0)
        return viaDocument();

    // Each book is built into the document, written and freed again before the next: the bytes
    // are those of the whole document, but it never holds a large collection at once.
    QSaveFile file(outFile);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    TXmlDocPtr doc = NewXmlDocument();
    // Header and metadata are built once. The list element stays childless in the document, and
    // the writer's callback fills it in the output.
    xmlNodePtr list = WriteXMLHeader(doc.get(), root);
    std::string out;
    // Output leaves in chunks of about 1 MiB. The 1.25 MiB reserve leaves room for the book that
    // crosses the threshold, so the buffer seldom grows.
    constexpr size_t kChunk = size_t(1) << 20;
    out.reserve(kChunk + (kChunk >> 2));
    out.append("\xEF\xBB\xBF");
    bool written = true;
    // After one short write, written stays false and later writes are skipped by the &&; the
    // buffer is cleared either way.
    const auto flush = [&] {
        written = written && file.write(out.data(), qint64(out.size())) == qint64(out.size());
        out.clear();
    };
    TXmlWriter writer(out);
    const bool known = writer.Write(doc.get(), list, [&](int level) {
        for (TDataItem* item : items) {
            // Each book is added under list so that it belongs to the document. After being
            // written it is unlinked and freed, which leaves list empty for the next book.
            xmlNodePtr book = AddElement(list, "book");
            WriteXML(*item, book);
            const bool ok = writer.WriteNode(book, level);
            xmlUnlinkNode(book);
            xmlFreeNode(book);
            if (!ok)
                return false;
            // Flushing only between books keeps each book's text within one write call.
            if (out.size() >= kChunk)
                flush();
        }
        return true;
    });
    if (!known) {
        // Something the writer does not know: the whole document goes through libxml2.
        file.cancelWriting();
        return viaDocument();
    }
    // Writes the last partial chunk. A short write anywhere, or a failed commit, then reports the
    // file's error.
    flush();
    if (!written || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Writers

void WriteFieldsXML(const TMetaInfo& metaInfo, xmlNodePtr element)
{
    // Fields with an ID of 1000 or more are left out. Each other field becomes a field element
    // with XmlText-cleaned name and label attributes, which the XSL headers read back.
    for (int i = 0; i < metaInfo.FieldCount(); ++i) {
        const TDataField* field = metaInfo.FieldAt(i);
        if (field->FieldID() >= 1000)
            continue;
        xmlNodePtr node = AddElement(element, "field");
        xmlSetProp(node, X("name"), X(XmlText(field->Name()).constData()));
        xmlSetProp(node, X("label"), X(XmlText(field->GetDisplayLabel()).constData()));
    }
}

void WriteXML(const TDataItem& item, xmlNodePtr element)
{
    // The first matching type wins; an item of none of these types leaves its element empty.
    if (auto* book = dynamic_cast<const TBook*>(&item))
        WriteXML(*book, element);
    else if (auto* section = dynamic_cast<const TSection*>(&item))
        WriteXML(*section, element);
    else if (auto* lookup = dynamic_cast<const TLookupItem*>(&item))
        WriteXML(*lookup, element);
    else if (auto* loan = dynamic_cast<const TLoanInfo*>(&item))
        WriteXML(*loan, element);
    else if (auto* credit = dynamic_cast<const TCreditItem*>(&item))
        WriteXML(*credit, element);
}

void WriteXML(const TDataRefList& list, xmlNodePtr element, const char* elementName)
{
    // One child element named elementName per item, in list order.
    for (TDataItem* item : list)
        WriteXML(*item, AddElement(element, elementName));
}

void WriteXML(const TLookupItem& item, xmlNodePtr element)
{
    // displayname holds the name that readers pass to FindOrAdd. sortname comes from GetSortName,
    // while lastname holds the stored SortName.
    AddText(element, "displayname", item.Name());
    if (auto* sort = dynamic_cast<const TSortLookupItem*>(&item)) {
        AddText(element, "sortname", sort->GetSortName());
        AddText(element, "lastname", sort->SortName());
        AddText(element, "the", sort->The());
    }
    if (auto* url = dynamic_cast<const TURLLookupItem*>(&item))
        AddText(element, "url", url->URL());
    if (auto* person = dynamic_cast<const TPersonLookupItem*>(&item))
        AddText(element, "firstname", person->FirstName());
    if (auto* series = dynamic_cast<const TSeriesLookupItem*>(&item)) {
        // An issue count of 0 is left out, while complete is always written, as Yes or No.
        AddText(element, "issuecount", series->IssueCount == 0 ? QString() : QString::number(series->IssueCount));
        AddText(element, "frequency", series->Frequency ? series->Frequency->GetCaption() : QString());
        AddText(element, "complete", YesNoText(series->Complete));
    }
}

void WriteXML(const TPartialDate& date, xmlNodePtr element)
{
    // The year is a lookup and is left out when unset. Month and day 0 count as unknown and are
    // left out too.
    AddLookup(element, "year", date.Year());
    if (date.Month() != 0)
        AddText(element, "month", QString::number(date.Month()));
    if (date.Day() != 0)
        AddText(element, "day", QString::number(date.Day()));
    AddText(element, "date", date.GetText());
}

void WriteXML(const TCreditItem& credit, xmlNodePtr element)
{
    const TRootItem* root = credit.GetRoot();
    // The role is written as its field's name, which ReadXML(TCreditItem) matches by name. A role
    // with no field is written as its number.
    const TDataField* role = root ? root->MetaInfo().FieldByID(credit.Role()) : nullptr;
    AddText(element, "role", role ? role->Name() : QString::number(credit.Role()));
    AddLookup(element, "person", credit.Person());
}

void WriteXML(const TLoanInfo& loan, xmlNodePtr element)
{
    // loanedto and the three date elements are always present, even with no borrower. A date of 0
    // leaves its element empty.
    xmlNodePtr loanedTo = AddElement(element, "loanedto");
    if (loan.Borrower())
        WriteXML(*loan.Borrower(), loanedTo);
    const auto addDate = [element](const char* name, TDateTime day) {
        xmlNodePtr node = AddElement(element, name);
        if (day != 0)
            AddText(node, "date", FormatShortDate(day));
    };
    addDate("loandate", loan.LoanDate());
    addDate("duedate", loan.DueDate());
    addDate("returndate", loan.ReturnDate());
    AddText(element, "loannotes", loan.Notes());
    // Written as True or False here, unlike the Yes or No of a series' completeness.
    AddText(element, "overdue", loan.IsOverdue() ? QStringLiteral("True") : QStringLiteral("False"));
}

void WriteXML(const TSection& section, xmlNodePtr element)
{
    // A section outside a collection writes nothing, which leaves its element empty.
    const TRootItem* rootPtr = section.GetRoot();
    if (!rootPtr)
        return;
    const TRootItem& root = *rootPtr;
    const auto text = [&](const char* name, int fieldID) { AddText(element, name, FieldText(section, root, fieldID)); };
    text("title", fidTitle);
    text("titlesort", fidTitleSort);
    text("titlethe", fidTitleThe);
    text("subtitle", fidSubTitle);
    text("plot", fidPlot);
    text("notes", fidNotes);
    text("myrating", fidRating);
    text("startpage", fidStartPage);
    text("pagecount", fidPageCount);
    text("usertext1", fidUserText1);
    text("usertext2", fidUserText2);
    AddLookup(element, "userlookup1", section.UserLookup1);
    AddLookup(element, "userlookup2", section.UserLookup2);

    // A story is credited like its book in every role it names no one for, as in the item list:
    // a story with only a translator of its own still has its book's authors.
    const TCreditList& ownCredits = section.Credits();
    xmlNodePtr creditsNode = AddElement(element, "credits");
    WriteXML(ownCredits, creditsNode, "credit");
    // Only a section owned by a book item, and other than its main section, inherits. For example,
    // a story crediting only a translator, in a book with author A and translator B, gets A when
    // the author role inherits, but not B.
    if (auto* book = dynamic_cast<const TBookItem*>(section.Owner()); book && &book->MainSection() != &section) {
        const TCreditList& bookCredits = book->MainSection().Credits();
        for (int i = 0; i < bookCredits.Count(); ++i) {
            const TCreditItem* credit = bookCredits.Credit(i);
            const TDataField* role = root.MetaInfo().FieldByID(credit->Role());
            if (role && role->Inherit() && ownCredits.HasNoRole(credit->Role()))
                WriteXML(*credit, AddElement(creditsNode, "credit"));
        }
    }

    WriteXML(section.Characters(), AddElement(element, "characters"), "character");
    AddLookup(element, "series", section.Series);

    xmlNodePtr original = AddElement(element, "original");
    // Sections that are not book sections still get an empty origpublicationdate element.
    auto* bookSection = dynamic_cast<const TBookSection*>(&section);
    AddText(original, "origtitle", FieldText(section, root, fidOrigTitle));
    AddText(original, "origsubtitle", FieldText(section, root, fidOrigSubtitle));
    if (bookSection) {
        AddLookup(original, "origpublisher", bookSection->OrigPublisher);
        AddLookup(original, "origcountry", bookSection->OrigCountry);
        AddLookup(original, "origlanguage", bookSection->OrigLanguage);
        WriteXML(bookSection->OrigPublicationDate(), AddElement(original, "origpublicationdate"));
    } else {
        AddElement(original, "origpublicationdate");
    }
}

void WriteXML(const TBook& book, xmlNodePtr element)
{
    const TRootItem* rootPtr = book.GetRoot();
    // A book outside a collection writes nothing.
    if (!rootPtr)
        return;
    const TRootItem& root = *rootPtr;
    const auto text = [&](const char* name, int fieldID) { AddText(element, name, FieldText(book, root, fieldID)); };
    // A cover is written only when ResolvePath reports the file as existing. The text written is
    // the resolved path, not the stored one.
    const auto cover = [&](const char* name, const QString& file) {
        bool exists = false;
        const QString path = ResolvePath(file, ModelSettings().ImageFolder, &exists);
        if (exists)
            AddText(element, name, path);
    };

    text("id", fidID);
    text("index", fidIndex);
    WriteXML(book.MainSection(), AddElement(element, "mainsection"));
    text("incollection", fidInCollection);
    text("rare", fidRare);
    cover("coverfront", book.FrontCoverFile);
    cover("coverback", book.BackCoverFile);
    text("url", fidBookURL);
    AddLookup(element, "format", book.Format);
    AddLookup(element, "publisher", book.Publisher);
    AddLookup(element, "printedby", book.PrintedBy);
    AddLookup(element, "country", book.Country);
    AddLookup(element, "language", book.Language);
    AddLookup(element, "store", book.Store);
    text("purchaseprice", fidPurchasePrice);
    text("currentprice", fidCurrentValue);
    text("coverprice", fidCoverPrice);
    WriteXML(book.PurchaseDate(), AddElement(element, "purchasedate"));
    AddLookup(element, "condition", book.Condition);
    AddLookup(element, "owner", book.OwnerPerson);
    text("issuenr", fidIssueNr);
    WriteXML(book.PublicationDate(), AddElement(element, "publicationdate"));
    text("isbn", fidISBN);
    AddLookup(element, "location", book.Location);
    WriteXML(book.Genres(), AddElement(element, "genres"), "genre");
    // A book with no current loan gets no loan element.
    if (book.CurrentLoan())
        WriteXML(*book.CurrentLoan(), AddElement(element, "loan"));
    WriteXML(book.Sections(), AddElement(element, "sections"), "section");
    text("lccn", fidLCCN);
    text("dewey", fidDewey);
    text("dedication", fidDedication);
    AddLookup(element, "edition", book.Edition);
    text("printing", fidPrinting);
    AddLookup(element, "papertype", book.PaperType);
    text("firstedition", fidFirstEdition);
    WriteXML(book.Extras(), AddElement(element, "extras"), "extra");
    text("height", fidHeight);
    text("width", fidWidth);
    AddLookup(element, "volume", book.Volume);
    text("readit", fidReadIt);
    WriteXML(book.ReadingDate(), AddElement(element, "readingdate"));
}

// ---------------------------------------------------------------------------------------------
// Readers

QString DecodeXmlText(const QString& text)
{
    // Named entities are replaced first. A name outside this table, such as &copy;, stays as
    // written, because its & falls through to the last line of the loop.
    static const std::pair<QLatin1String, QChar> kNamed[] = {
        {QLatin1String("&amp;"), u'&'},  {QLatin1String("&lt;"), u'<'},    {QLatin1String("&gt;"), u'>'},
        {QLatin1String("&quot;"), u'"'}, {QLatin1String("&nbsp;"), u' '},
    };
    QString entities;
    entities.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] != u'&') {
            entities += text[i++];
            continue;
        }
        bool named = false;
        for (const auto& [entity, ch] : kNamed) {
            if (QStringView(text).mid(i).startsWith(entity)) {
                entities += ch;
                i += entity.size();
                named = true;
                break;
            }
        }
        if (named)
            continue;
        // Numeric references in decimal or hexadecimal: for example, a&#x41;b gives aAb, and
        // &#233; gives é.
        if (i + 1 < text.size() && text[i + 1] == u'#') {
            const qsizetype semicolon = text.indexOf(u';', i + 2);
            if (semicolon < 0) {
                // No end: kept as it is, never read past the text.
                entities += text.mid(i);
                break;
            }
            const QStringView number = QStringView(text).mid(i + 2, semicolon - i - 2);
            bool ok = false;
            uint code = 0;
            if (number.startsWith(u'x') || number.startsWith(u'X'))
                code = number.mid(1).toUInt(&ok, 16);
            else
                code = number.toUInt(&ok, 10);
            // Zero, surrogates, values above U+10FFFF and numbers that do not parse become a
            // space. In every case the reference is consumed up to its semicolon.
            if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
                const char32_t cp = code;
                entities += QString::fromUcs4(&cp, 1);
            } else {
                entities += u' ';
            }
            i = semicolon + 1;
            continue;
        }
        // An ampersand that starts no known reference is kept as it is.
        entities += text[i++];
    }

    // Percent escapes: runs of bytes that form UTF-8 are read as UTF-8, others as Latin-1.
    const auto isHex = [](QChar c) { return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f'); };
    QString result;
    result.reserve(entities.size());
    i = 0;
    // Second pass over the entity-decoded text, so &#37;41 first becomes %41 and then A.
    while (i < entities.size()) {
        QByteArray bytes;
        // A whole run of consecutive %XX escapes is gathered, so a character split over several
        // escapes is decoded together; for example, %C3%A9 gives é.
        while (i + 2 < entities.size() && entities[i] == u'%' && isHex(entities[i + 1]) && isHex(entities[i + 2])) {
            bytes.append(char(QStringView(entities).mid(i + 1, 2).toUInt(nullptr, 16)));
            i += 3;
        }
        if (!bytes.isEmpty()) {
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString decoded = utf8(bytes);
            // A run that is not valid UTF-8 is taken as Latin-1, one character per byte.
            result += utf8.hasError() ? QString::fromLatin1(bytes) : decoded;
            continue;
        }
        result += entities[i++];
    }
    return result;
}

// The overwrite flag is not used: each value read here only fills an empty one, and the display
// name is left to whoever found or added the item.
void ReadXML(TLookupItem& item, xmlNodePtr element, bool)
{
    if (auto* sort = dynamic_cast<TSortLookupItem*>(&item)) {
        if (sort->SortName().isEmpty())
            sort->SetSortName(ChildText(element, "lastname"));
        if (sort->The().isEmpty())
            sort->SetThe(ChildText(element, "the"));
    }
    if (auto* url = dynamic_cast<TURLLookupItem*>(&item)) {
        if (url->URL().isEmpty())
            url->SetURL(ChildText(element, "url"));
    }
    if (auto* person = dynamic_cast<TPersonLookupItem*>(&item)) {
        if (person->FirstName().isEmpty())
            person->SetFirstName(ChildText(element, "firstname"));
        // A person known only by a display name gets first and sort names split from it, and the
        // display name is then rebuilt from those parts.
        if (!person->Name().isEmpty() && person->FirstName().isEmpty() && person->SortName().isEmpty()) {
            person->SplitDisplayName();
            person->BuildDisplayName();
        }
    }
    // The names may have changed, and lists are kept in sort-name order.
    if (auto* list = dynamic_cast<TLookupList*>(item.Owner()); list && list->IndexOf(&item) >= 0)
        list->ItemChanged(&item);
}

void ReadXML(TPartialDate& date, xmlNodePtr element, bool overwrite)
{
    // The year comes from the year element's displayname child, or from its own text when it has
    // none, and is found or added in the date's year list. Without a list the year becomes null.
    if (overwrite || !date.Year()) {
        xmlNodePtr year = Child(element, "year");
        QString name = ChildText(year, "displayname");
        if (name.isEmpty())
            name = DecodeXmlText(NodeText(year));
        TLookupList* list = date.YearList();
        date.SetYear(list ? list->FindOrAdd(name) : nullptr);
    }
    // A missing or unreadable month or day reads as 0, the same unknown value that the writer
    // leaves out.
    if (overwrite || date.Month() == 0)
        date.SetMonth(ToInt(ChildText(element, "month")));
    if (overwrite || date.Day() == 0)
        date.SetDay(ToInt(ChildText(element, "day")));
}

void ReadXML(TLookupItemRefList& list, xmlNodePtr element, const QString& elementName, bool overwrite)
{
    // Without overwrite, a list that already has items is left untouched; with overwrite it is
    // cleared before reading.
    if (!overwrite && list.Count() > 0)
        return;
    if (overwrite)
        list.Clear();
    const TRootItem* root = list.GetRoot();
    std::vector<xmlNodePtr> nodes;
    // Every matching element at any depth below the element is read, and each is found or added by
    // its display name.
    Descendants(element, elementName.toUtf8().constData(), nodes);
    for (xmlNodePtr node : nodes) {
        // Elements for which FindOrAddLookup gives null are skipped.
        if (TLookupItem* item = FindOrAddLookup(root, list.FieldID(), ChildText(node, "displayname"), node, overwrite))
            list.Add(item);
    }
}

bool ReadXML(TCreditItem& credit, xmlNodePtr element, bool overwrite)
{
    const TRootItem* root = credit.GetRoot();
    if (!root)
        return false;
    // The role text must name a credit field exactly. The second comparison turns away a field
    // that FieldByName found under a name written differently.
    const TDataField* role = root->MetaInfo().FieldByName(ChildText(element, "role"));
    if (!role || !role->IsCredit() || role->Name() != ChildText(element, "role"))
        return false;
    credit.SetRole(role->FieldID());
    xmlNodePtr person = Child(element, "person");
    // The person's values are read from the person element when there is one, otherwise from the
    // credit element itself.
    xmlNodePtr source = person ? person : element;
    QString name = ChildText(source, "displayname");
    // Without a direct displayname, the first one anywhere below the credit is taken.
    if (name.isEmpty())
        name = DecodeXmlText(NodeText(Descendant(element, "displayname")));
    credit.SetPerson(FindOrAddLookup(root, role->FieldID(), name, source, overwrite));
    // False when no person came of it; the list reader then drops the credit.
    return credit.Person() != nullptr;
}

void ReadXML(TCreditList& list, xmlNodePtr element, const QString& elementName, bool overwrite)
{
    // With overwrite, the existing credits are freed first. Without it, new credits are added to
    // those already present.
    if (overwrite)
        list.FreeAll();
    std::vector<xmlNodePtr> nodes;
    Descendants(element, elementName.toUtf8().constData(), nodes);
    for (xmlNodePtr node : nodes) {
        // The list creates each credit but receives it only at the end. Credits that are skipped
        // or merged are destroyed along with the unique_ptr.
        std::unique_ptr<TCreditItem> credit = list.CreateItem();
        if (!ReadXML(*credit, node, overwrite))
            continue;
        // A credit with the same role and person as an existing one is merged into it rather than
        // added twice.
        if (TCreditItem* existing = list.FindCredit(credit->Role(), credit->Person())) {
            list.MergeDuplicate(credit.get(), existing);
            continue;
        }
        // Reading stops once the list is full, and the document's later credits are not read.
        if (list.IsFull())
            break;
        list.AddOwned(std::move(credit));
    }
}

namespace {

// A value of the book itself, not one of its sections' values.
xmlNodePtr OwnDescendant(xmlNodePtr element, const char* name)
{
    // Like Descendant, but it never enters a sections element, so a story's lookups or credits are
    // not taken as the book's.
    for (xmlNodePtr node = element ? element->children : nullptr; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE || IsElement(node, "sections"))
            continue;
        if (IsElement(node, name))
            return node;
        if (xmlNodePtr found = OwnDescendant(node, name))
            return found;
    }
    return nullptr;
}

} // namespace

void ReadXML(TBook& book, xmlNodePtr element, bool overwrite)
{
    const TRootItem* root = book.GetRoot();
    TBookSection& main = book.MainSection();

    // Plain values are read from direct children only, while the lookups and lists below use
    // OwnDescendant, which also finds them inside wrapper elements.
    TakeText(book.FrontCoverFile, ChildText(element, "coverfront"), overwrite);
    TakeText(book.ISBN, ChildText(element, "isbn"), overwrite);
    TakeText(book.URL, ChildText(element, "url"), overwrite);

    // Read only when the element exists and, without overwrite, only when the book's date is still
    // empty.
    if (xmlNodePtr date = OwnDescendant(element, "publicationdate");
        date && (overwrite || book.PublicationDate().IsEmpty()))
        ReadXML(book.PublicationDate(), date, overwrite);

    // Plain text or a lookup element: the text content serves both.
    xmlNodePtr format = Child(element, "format");
    TakeLookup(book.Format, root, fidFormat, DecodeXmlText(NodeText(format)), format, overwrite);
    if (xmlNodePtr publisher = OwnDescendant(element, "publisher"))
        TakeLookup(book.Publisher, root, fidPublisher, ChildText(publisher, "displayname"), publisher, overwrite);
    if (xmlNodePtr language = OwnDescendant(element, "language"))
        TakeLookup(book.Language, root, fidLanguage, ChildText(language, "displayname"), language, overwrite);
    if (xmlNodePtr genres = OwnDescendant(element, "genres"))
        ReadXML(book.Genres(), genres, QStringLiteral("genre"), overwrite);
    if (xmlNodePtr series = OwnDescendant(element, "series"))
        TakeLookup(main.Series, root, fidSeries, ChildText(series, "displayname"), series, overwrite);
    if (xmlNodePtr credits = OwnDescendant(element, "credits"))
        ReadXML(main.Credits(), credits, QStringLiteral("credit"), overwrite);

    TakeText(main.Title, ChildText(element, "title"), overwrite);
    TakeText(main.SubTitle, ChildText(element, "subtitle"), overwrite);
    TakeText(main.Notes, ChildText(element, "notes"), overwrite);
    // A number is read only when its element exists. Without overwrite a nonzero value is kept,
    // and text that does not parse gives 0.
    if (Child(element, "pagecount") && (overwrite || main.PageCount == 0))
        main.PageCount = ToInt(ChildText(element, "pagecount"));

    // kNoIssueNr, not 0, marks an issue number as unset.
    if (Child(element, "issuenr") && (overwrite || book.IssueNr == kNoIssueNr))
        book.IssueNr = ToInt(ChildText(element, "issuenr"));
    // Stored on the ToMoney scale, so 4.99 becomes 49900.
    if (Child(element, "coverprice") && (overwrite || book.CoverPrice == 0))
        book.CoverPrice = ToMoney(ChildText(element, "coverprice"));

    // Reads a decimal and rounds it to the nearest integer, so 12.6 gives 13. A present but
    // unreadable text sets 0.
    const auto takeRounded = [&](const char* name, int& target) {
        if (!Child(element, name) || !(overwrite || target == 0))
            return;
        bool ok = false;
        const double value = ToNumber(ChildText(element, name), &ok);
        target = ok ? int(std::lround(value)) : 0;
    };
    takeRounded("width", book.Width);
    takeRounded("height", book.Height);
    TakeText(book.LCCN, ChildText(element, "lccn"), overwrite);
    TakeText(book.Dewey, ChildText(element, "dewey"), overwrite);
    if (Child(element, "printing") && (overwrite || book.Printing == 0))
        book.Printing = ToInt(ChildText(element, "printing"));
    if (xmlNodePtr paper = OwnDescendant(element, "papertype"))
        TakeLookup(book.PaperType, root, fidPaperType, ChildText(paper, "displayname"), paper, overwrite);
    if (xmlNodePtr edition = OwnDescendant(element, "edition"))
        TakeLookup(book.Edition, root, fidEdition, ChildText(edition, "displayname"), edition, overwrite);

    // A book that has sections keeps them: found stories only fill an empty contents list.
    if (xmlNodePtr sections = Child(element, "sections"); sections && book.Sections().Count() == 0) {
        for (xmlNodePtr node = sections->children; node; node = node->next) {
            // Elements other than section are skipped, and so are sections without a title.
            const QString title = IsElement(node, "section") ? ChildText(node, "title") : QString();
            if (title.isEmpty())
                continue;
            // AddNew's result is taken as a TBookSection without a check.
            auto* section = static_cast<TBookSection*>(book.Sections().AddNew());
            section->Title = title;
            section->StartPage = ToInt(ChildText(node, "startpage"));
            // A new section has no credits yet, so they are read with overwrite.
            if (xmlNodePtr credits = Child(node, "credits"))
                ReadXML(section->Credits(), credits, QStringLiteral("credit"), true);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// XSL fragments

QString GetXslHeader(const TDataField& field, int, const QString&)
{
    // Level and mode play no part in a header. The label is read from the document's metadata when
    // the stylesheet runs; prefix x and field title give
    // /xinfo/xmetadata/field[@name='title']/@label.
    const QString prefix = RootOf(field).GetXMLPrefix();
    return QStringLiteral("<TH class=\"header\"><xsl:value-of select=\"/%1info/%1metadata/field[@name='%2']/@label\"/></TH>")
               .arg(prefix, field.Name())
           + kEnd;
}

QString GetXslValue(const TDataField& field, int level, const QString& mode)
{
    // The root supplies the XPath to the field's value at this level. Each branch below fits the
    // shape of the elements the writers produce for that kind of field.
    const QString path = RootOf(field).GetXPath(field.FieldID(), level);
    // A level without paths gets empty cells rather than a stylesheet that does not compile.
    if (path.isEmpty())
        return QStringLiteral("<TD class=\"value\"></TD>") + kEnd;
    const bool print = mode == QLatin1String("print");
    const bool multiple = field.IsMultiValued();
    QString cell;
    // Credits list each person's display name separated by "; ". Outside print mode, the person
    // element goes through the stylesheet's templates instead.
    if (field.IsCredit()) {
        cell = print ? QStringLiteral("<xsl:for-each select=\"%1\"><xsl:value-of select=\"person/displayname\"/>%2</xsl:for-each>")
                           .arg(path, kSeparator)
                     : QStringLiteral("<xsl:for-each select=\"%1\"><xsl:apply-templates select=\"person\"/>%2</xsl:for-each>")
                           .arg(path, kSeparator);
    } else if (dynamic_cast<const TURLLookupDataField*>(&field) && !print) {
        // A URL lookup links its display name to its url when the url is not empty; in print mode
        // this branch is skipped.
        if (multiple)
            cell = QStringLiteral("<xsl:for-each select=\"%1\"><xsl:choose><xsl:when test=\"url!=''\"><a href=\"{url}\">"
                                  "<xsl:value-of select=\"displayname\"/></a></xsl:when><xsl:otherwise><xsl:value-of "
                                  "select=\"displayname\"/></xsl:otherwise></xsl:choose>%2</xsl:for-each>")
                       .arg(path, kSeparator);
        else
            cell = QStringLiteral("<xsl:choose><xsl:when test=\"%1/url!=''\"><a href=\"{%1/url}\"><xsl:value-of "
                                  "select=\"%1/displayname\"/></a></xsl:when><xsl:otherwise><xsl:value-of "
                                  "select=\"%1/displayname\"/></xsl:otherwise></xsl:choose>")
                       .arg(path);
    } else if (field.IsLookup()) {
        cell = multiple ? QStringLiteral("<xsl:for-each select=\"%1\"><xsl:value-of select=\"displayname\"/>%2</xsl:for-each>")
                              .arg(path, kSeparator)
                        : QStringLiteral("<xsl:value-of select=\"%1/displayname\"/>").arg(path);
    } else if (dynamic_cast<const TDateDataField*>(&field)) {
        // A date cell shows the date child of the field's element.
        cell = QStringLiteral("<xsl:value-of select=\"%1/date\"/>").arg(path);
    } else if (dynamic_cast<const TURLDataField*>(&field) && mode == QLatin1String("exportindex")) {
        cell = QStringLiteral("<xsl:if test=\"%1!=''\"><a href=\"{%1}\">%2</a></xsl:if>")
                   .arg(path, HtmlEscape(field.GetDisplayLabel()));
    } else {
        cell = QStringLiteral("<xsl:value-of select=\"%1\"/>").arg(path);
    }
    // Codes, numbers and dates broken across two lines read as two values ("97802611023" / "85").
    const bool keepWhole = RootOf(field).KeepsValuesWhole(field.FieldID()) || field.IsIntegerField()
        || dynamic_cast<const TDateDataField*>(&field) || dynamic_cast<const TFloatDataField*>(&field);
    return (keepWhole ? QStringLiteral("<TD class=\"value\" style=\"white-space: nowrap\">")
                      : QStringLiteral("<TD class=\"value\">"))
        + cell + QStringLiteral("</TD>") + kEnd;
}

QString GetXslHeaders(const TColumnFieldRefList& columns, int level, const QString& mode)
{
    QString text;
    // A column whose reference has no field is skipped here and in GetXslValues alike, so headers
    // and values stay in line.
    for (int i = 0; i < columns.Count(); ++i) {
        if (const TDataField* field = columns.Ref(i)->Field())
            text += GetXslHeader(*field, level, mode);
    }
    return text;
}

QString GetXslValues(const TColumnFieldRefList& columns, int level, const QString& mode)
{
    QString text;
    for (int i = 0; i < columns.Count(); ++i) {
        if (const TDataField* field = columns.Ref(i)->Field())
            text += GetXslValue(*field, level, mode);
    }
    return text;
}
