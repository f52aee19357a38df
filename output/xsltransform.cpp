#include "output/xsltransform.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <libxml/parser.h>
#include <libxslt/documents.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/variables.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <cstdarg>
#include <mutex>
#include <vector>

namespace {

// Collects libxml2/libxslt diagnostics of the operation in hand.
thread_local QStringList* t_messages = nullptr;

void CollectMessage(void*, const char* format, ...)
{
    char buffer[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (!t_messages)
        return;
    const QString text = QString::fromUtf8(buffer);
    // Messages arrive in pieces; a piece without a line end continues the last one.
    if (!t_messages->isEmpty() && !t_messages->last().endsWith(u'\n'))
        t_messages->last() += text;
    else
        t_messages->append(text);
}

class MessageScope
{
public:
    explicit MessageScope(QStringList* target)
        : m_previous(t_messages)
    {
        t_messages = target;
        target->clear();
    }
    ~MessageScope() { t_messages = m_previous; }

private:
    QStringList* m_previous;
};

QStringList Trimmed(const QStringList& messages)
{
    QStringList result;
    for (const QString& m : messages) {
        if (!m.trimmed().isEmpty())
            result << m.trimmed();
    }
    return result;
}

// Stylesheets, their includes and document() are parsed like every other input: no network,
// no external entities, no DTD loading.
xmlDocPtr SafeLoader(const xmlChar* uri, xmlDictPtr dict, int options, void* ctxt, xsltLoadType type)
{
    if (type == XSLT_LOAD_DOCUMENT) {
        auto* transform = static_cast<xsltTransformContextPtr>(ctxt);
        if (transform && transform->sec && xsltCheckRead(static_cast<xsltSecurityPrefsPtr>(transform->sec), transform, uri) == 0)
            return nullptr;
    }
    xmlParserCtxtPtr parser = xmlNewParserCtxt();
    if (!parser)
        return nullptr;
    if (dict) {
        if (parser->dict)
            xmlDictFree(parser->dict);
        parser->dict = dict;
        xmlDictReference(dict);
    }
    const int safe = (options & ~(XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDVALID)) | XML_PARSE_NONET;
    xmlDocPtr doc = xmlCtxtReadFile(parser, reinterpret_cast<const char*>(uri), nullptr, safe);
    xmlFreeParserCtxt(parser);
    return doc;
}

xsltSecurityPrefsPtr SecurityPrefs()
{
    static xsltSecurityPrefsPtr prefs = [] {
        xsltSecurityPrefsPtr p = xsltNewSecurityPrefs();
        xsltSetSecurityPrefs(p, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
        xsltSetSecurityPrefs(p, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
        xsltSetSecurityPrefs(p, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
        xsltSetSecurityPrefs(p, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
        return p;
    }();
    return prefs;
}

void InitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xsltInit();
        xsltSetLoaderFunc(SafeLoader);
        xsltSetDefaultSecurityPrefs(SecurityPrefs());
        xsltSetGenericErrorFunc(nullptr, CollectMessage);
        xmlSetGenericErrorFunc(nullptr, CollectMessage);
    });
}

} // namespace

TXslTransform::TXslTransform()
{
    InitOnce();
}

TXslTransform::~TXslTransform()
{
    ClearStylesheet();
}

void TXslTransform::ClearStylesheet()
{
    if (m_style)
        xsltFreeStylesheet(m_style);
    m_style = nullptr;
    m_path.clear();
    m_encoding.clear();
}

bool TXslTransform::SetStylesheet(const QString& path, QString* error)
{
    ClearStylesheet();
    MessageScope scope(&m_messages);
    if (!QFileInfo(path).isFile()) {
        if (error)
            *error = QStringLiteral("Stylesheet %1 not found.").arg(path);
        return false;
    }
    const QByteArray file = QFile::encodeName(path);
    m_style = xsltParseStylesheetFile(reinterpret_cast<const xmlChar*>(file.constData()));
    if (!m_style) {
        if (error) {
            const QStringList details = Trimmed(m_messages);
            *error = QStringLiteral("Error in stylesheet %1.").arg(path)
                     + (details.isEmpty() ? QString() : u' ' + details.join(u' '));
        }
        return false;
    }
    m_path = path;
    if (m_style->encoding)
        m_encoding = QString::fromUtf8(reinterpret_cast<const char*>(m_style->encoding));
    return true;
}

void TXslTransform::SetParameter(const QString& name, const QString& value)
{
    m_params[name.toUtf8()] = Param{value.toUtf8(), true};
}

void TXslTransform::SetParameter(const QString& name, double value)
{
    m_params[name.toUtf8()] = Param{QByteArray::number(value, 'g', 15), false};
}

void TXslTransform::SetParameter(const QString& name, bool value)
{
    m_params[name.toUtf8()] = Param{value ? QByteArrayLiteral("true()") : QByteArrayLiteral("false()"), false};
}

bool TXslTransform::Apply(xmlDocPtr doc, QString* error)
{
    m_result.clear();
    MessageScope scope(&m_messages);
    if (!m_style || !doc) {
        if (error)
            *error = QStringLiteral("No stylesheet has been set.");
        return false;
    }
    xsltTransformContextPtr ctxt = xsltNewTransformContext(m_style, doc);
    if (!ctxt) {
        if (error)
            *error = QStringLiteral("The transformation could not be started.");
        return false;
    }
    xsltSetCtxtSecurityPrefs(SecurityPrefs(), ctxt);
    xsltSetTransformErrorFunc(ctxt, nullptr, CollectMessage);

    // Text parameters are quoted by the library, so no value is ever read as an expression.
    bool ok = true;
    for (const auto& [name, param] : m_params) {
        const auto* n = reinterpret_cast<const xmlChar*>(name.constData());
        const auto* v = reinterpret_cast<const xmlChar*>(param.value.constData());
        if ((param.quoted ? xsltQuoteOneUserParam(ctxt, n, v) : xsltEvalOneUserParam(ctxt, n, v)) != 0)
            ok = false;
    }
    xmlDocPtr result = ok ? xsltApplyStylesheetUser(m_style, doc, nullptr, nullptr, nullptr, ctxt) : nullptr;
    const bool failed = !result || ctxt->state == XSLT_STATE_ERROR || ctxt->state == XSLT_STATE_STOPPED;
    if (!failed) {
        xmlChar* buffer = nullptr;
        int size = 0;
        if (xsltSaveResultToString(&buffer, &size, result, m_style) == 0 && buffer)
            m_result = QByteArray(reinterpret_cast<const char*>(buffer), size);
        xmlFree(buffer);
    }
    if (result)
        xmlFreeDoc(result);
    xsltFreeTransformContext(ctxt);
    if (failed) {
        if (error) {
            const QStringList details = Trimmed(m_messages);
            *error = QStringLiteral("Error applying stylesheet %1.").arg(m_path)
                     + (details.isEmpty() ? QString() : u' ' + details.join(u' '));
        }
        return false;
    }
    m_messages = Trimmed(m_messages);
    return true;
}

QString TXslTransform::ResultString() const
{
    if (m_encoding.isEmpty() || m_encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0)
        return QString::fromUtf8(m_result);
    QStringDecoder decoder(m_encoding.toUtf8().constData());
    return decoder.isValid() ? decoder.decode(m_result) : QString::fromUtf8(m_result);
}

bool TXslTransform::SaveResult(const QString& path, QString* error) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(m_result) != m_result.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("Cannot write file %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

QString StylesheetErrorPage(const QString& path)
{
    if (QFileInfo(path).isFile())
        return QStringLiteral("<HTML><BODY>Error in stylesheet %1.<br>Invalid content.</BODY></HTML>").arg(path.toHtmlEscaped());
    return QStringLiteral("<HTML><BODY>Error in stylesheet %1.<br>File not found.</BODY></HTML>").arg(path.toHtmlEscaped());
}
