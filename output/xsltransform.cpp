/*
 * Applies compiled XSLT stylesheets to libxml2 documents, counting every library allocation
 * against a per-call budget and watching each run with a thread that stops it at a deadline or on
 * Cancel. InitOnce installs the counting allocator, a loader that reads stylesheets, includes and
 * document() inputs only from regular local files without network or DTDs, security preferences
 * that forbid writing and network use, and a message collector. SetStylesheet compiles a file, or
 * ShareStylesheet borrows another transform's, and SetParameter and SetLimits prepare later calls.
 * Apply builds a context, arms the watchdog, runs the stylesheet, serializes the result and turns
 * any stop into LastStop and an error text. Diagnostics reach m_messages through a thread-local
 * target that MessageScope sets for the length of each load or Apply.
 */
#include "output/xsltransform.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUrl>

#include <libxml/parser.h>
#include <libxslt/documents.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/variables.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <libxml/xmlmemory.h>
#include <libxml/xpath.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Collects libxml2/libxslt diagnostics of the operation in hand.
thread_local QStringList* t_messages = nullptr;

// Receives library errors and xsl:message text. Formatted text is cut at 2047 bytes, and it is
// dropped when no MessageScope is active on the calling thread.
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
    // Points this thread's collector at target and empties it. The previous target is kept, so a
    // scope inside another hands back the outer one when it ends.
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

// Drops pieces that are only white space and trims the rest, so " \n" vanishes and "  warning\n"
// becomes "warning".
QStringList Trimmed(const QStringList& messages)
{
    QStringList result;
    for (const QString& m : messages) {
        if (!m.trimmed().isEmpty())
            result << m.trimmed();
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Limits. The libraries allocate through counting functions; while a transformation runs on a
// thread, its budget is that thread's, and an allocation beyond it fails, which the libraries
// report as an error. A watchdog thread stops the transformation when its time is up or it
// is cancelled: libxslt looks at the context's state between instructions, and an XPath
// evaluation in progress ends at its operation limit.

struct TBudget
{
    // Net bytes allocated on this thread since the budget was installed. Freeing a block allocated
    // before that lowers it, so it can fall below zero.
    qint64 used = 0;
    qint64 limit = 0; // 0: none
    // Set by the first refused allocation. Apply reads it to report MemoryLimit even when the
    // library carried on.
    bool exceeded = false;
    xsltTransformContextPtr ctxt = nullptr;
};

// Set only while Apply runs on this thread; when it is null, the counting functions pass straight
// to malloc and free.
thread_local TBudget* t_budget = nullptr;

// Callable from any thread. libxslt checks the state between instructions, and an operation limit
// of 1 ends a running XPath evaluation at its next step.
void StopContext(xsltTransformContextPtr ctxt)
{
    if (!ctxt)
        return;
    ctxt->state = XSLT_STATE_STOPPED;
    if (ctxt->xpathCtxt)
        ctxt->xpathCtxt->opLimit = 1;
}

// With limit 100 and used 90, a malloc of 20 gives 110 and is refused. A realloc of a 16-byte
// block to 20 (more 20, less 16) gives 94 and passes. The first refusal also stops the context.
bool Allow(TBudget* budget, size_t more, size_t less)
{
    if (budget->limit <= 0 || budget->used + qint64(more) - qint64(less) <= budget->limit)
        return true;
    if (!budget->exceeded) {
        budget->exceeded = true;
        StopContext(budget->ctxt);
    }
    return false;
}

// Checks the requested size but books malloc_usable_size, so CountedFree subtracts exactly what
// was added.
void* CountedMalloc(size_t size)
{
    TBudget* budget = t_budget;
    if (!budget)
        return std::malloc(size);
    if (!Allow(budget, size, 0))
        return nullptr;
    void* p = std::malloc(size);
    if (p)
        budget->used += qint64(malloc_usable_size(p));
    return p;
}

// A refused growth returns null without calling realloc, so the old block stays valid and counted,
// as after a failed realloc.
void* CountedRealloc(void* old, size_t size)
{
    TBudget* budget = t_budget;
    if (!budget)
        return std::realloc(old, size);
    const size_t before = old ? malloc_usable_size(old) : 0;
    if (!Allow(budget, size, before))
        return nullptr;
    void* p = std::realloc(old, size);
    if (p)
        budget->used += qint64(malloc_usable_size(p)) - qint64(before);
    return p;
}

// Subtracts whenever a budget is active on this thread, whichever thread allocated the block.
void CountedFree(void* p)
{
    if (p && t_budget)
        t_budget->used -= qint64(malloc_usable_size(p));
    std::free(p);
}

char* CountedStrdup(const char* text)
{
    const size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(CountedMalloc(size));
    if (copy)
        std::memcpy(copy, text, size);
    return copy;
}

} // namespace

// Stops the Apply in hand when its time is up or a cancel arrives. One thread for the life of
// the transform, not one for every Apply: an export of detail pages applies a stylesheet to every
// book, and starting a thread each time costs more than a page on a busy machine.
class TXslTransform::TWatchdog
{
public:
    // m_thread is declared last, so the thread starts only after every other member is
    // constructed.
    TWatchdog()
        : m_thread([this] { Watch(); })
    { }
    // Quit is set under the mutex so Watch cannot miss it between its check and its wait. join
    // then waits for the loop to end.
    ~TWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    TWatchdog(const TWatchdog&) = delete;
    TWatchdog& operator=(const TWatchdog&) = delete;

    // A limit of 0 or less disables the deadline. The flags of the previous run are reset, and the
    // cancel flag must outlive the run.
    void Arm(xsltTransformContextPtr ctxt, int timeLimitMs, const std::atomic<bool>* cancel)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ctxt = ctxt;
            m_cancel = cancel;
            m_limited = timeLimitMs > 0;
            m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeLimitMs));
            m_timedOut = m_cancelled = false;
        }
        m_wake.notify_all();
    }
    // After it returns the context is not touched any more.
    void Disarm(bool& timedOut, bool& cancelled)
    {
        // Watch holds this mutex while it calls StopContext, so the lock waits out a stop in
        // progress. A stop landing between the end of the run and this lock still shows in the
        // flags.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ctxt = nullptr;
        timedOut = m_timedOut;
        cancelled = m_cancelled;
    }

private:
    // Sleeps while unarmed; otherwise it polls every 20 ms. The first trigger stops the context
    // once and disarms, leaving the flags for Disarm.
    void Watch()
    {
        using namespace std::chrono;
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_quit) {
            if (!m_ctxt) {
                m_wake.wait(lock);
                continue;
            }
            // Cancel is checked first, so a cancel and a timeout seen in the same poll report as
            // cancelled.
            if (m_cancel->load()) {
                m_cancelled = true;
            } else if (m_limited && steady_clock::now() >= m_deadline) {
                m_timedOut = true;
            } else {
                m_wake.wait_for(lock, milliseconds(20));
                continue;
            }
            StopContext(m_ctxt);
            m_ctxt = nullptr;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    xsltTransformContextPtr m_ctxt = nullptr;
    const std::atomic<bool>* m_cancel = nullptr;
    bool m_limited = false;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_timedOut = false;
    bool m_cancelled = false;
    bool m_quit = false;
    std::thread m_thread; // last: starts when the rest is ready
};

namespace {

// The most a stylesheet, an include or a document() input may hold.
constexpr qint64 kMaxInputBytes = qint64(256) << 20;

// Only regular files are read, opened without waiting: a named pipe or a device would hold the
// window in open() or read() for good, where no time limit reaches. Other schemes than files are
// not read at all.
bool ReadRegularFile(const xmlChar* uri, QByteArray& content)
{
    // A "file:" URL becomes a local path, any other scheme is refused, and anything else is taken
    // as a path as it stands.
    QString path = QString::fromUtf8(reinterpret_cast<const char*>(uri));
    if (path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        path = QUrl(path).toLocalFile();
    else if (path.contains(QLatin1String("://")))
        return false;
    // O_NONBLOCK keeps open() of a FIFO from waiting for a writer; the fstat check then rejects
    // it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    // Files larger than kMaxInputBytes are refused with the same message as non-regular files.
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxInputBytes;
    if (regular) {
        content.resize(qsizetype(info.st_size));
        qsizetype done = 0;
        // Stops at end of file or on an error. truncate keeps only the bytes read, so a file that
        // shrank meanwhile yields its shorter content.
        while (done < content.size()) {
            const ssize_t got = ::read(fd, content.data() + done, size_t(content.size() - done));
            if (got <= 0)
                break;
            done += got;
        }
        content.truncate(done);
    }
    ::close(fd);
    if (!regular)
        CollectMessage(nullptr, "%s is not a regular file and is not read.\n", path.toLocal8Bit().constData());
    return regular;
}

// Stylesheets, their includes and document() are parsed like every other input: no network,
// no external entities, no DTD loading, regular files only.
xmlDocPtr SafeLoader(const xmlChar* uri, xmlDictPtr dict, int options, void* ctxt, xsltLoadType type)
{
    // For document() inputs, the context's read permission is checked first; xsltCheckRead returns
    // 0 for a refused read.
    if (type == XSLT_LOAD_DOCUMENT) {
        auto* transform = static_cast<xsltTransformContextPtr>(ctxt);
        if (transform && transform->sec && xsltCheckRead(static_cast<xsltSecurityPrefsPtr>(transform->sec), transform, uri) == 0)
            return nullptr;
    }
    xmlParserCtxtPtr parser = xmlNewParserCtxt();
    if (!parser)
        return nullptr;
    // The parser gives up its own dictionary for the caller's, taking its own reference. Names in
    // the loaded document are interned where the stylesheet expects them and stay valid after the
    // parser is freed.
    if (dict) {
        if (parser->dict)
            xmlDictFree(parser->dict);
        parser->dict = dict;
        xmlDictReference(dict);
    }
    // Keeps the caller's other options but drops entity substitution and DTD loading and
    // validation, and adds no-network.
    const int safe = (options & ~(XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDVALID)) | XML_PARSE_NONET;
    QByteArray content;
    // The address stays the document's base, so that its own includes resolve beside it.
    xmlDocPtr doc = ReadRegularFile(uri, content) ? xmlCtxtReadMemory(parser, content.constData(), int(content.size()),
                                                        reinterpret_cast<const char*>(uri), nullptr, safe)
                                                  : nullptr;
    xmlFreeParserCtxt(parser);
    return doc;
}

// Created once and never freed, since every context points at it. Reading files is left allowed;
// the loader narrows it to regular local files.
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

// The counting allocator is installed before the libraries are initialized, so what they allocate
// afterwards goes through it. The error handlers apply to this thread; Apply sets libxml2's again
// on its own.
void InitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Compatible with what was allocated before (plain malloc), so it may come late.
        xmlMemSetup(CountedFree, CountedMalloc, CountedRealloc, CountedStrdup);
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

// Frees any stylesheet of its own first. m_ownsStyle false then keeps ClearStylesheet and the
// destructor from freeing the borrowed one.
void TXslTransform::ShareStylesheet(const TXslTransform& source)
{
    ClearStylesheet();
    m_style = source.m_style;
    m_ownsStyle = false;
    m_path = source.m_path;
    m_encoding = source.m_encoding;
    m_params = source.m_params;
    m_timeLimitMs = source.m_timeLimitMs;
    m_memoryLimit = source.m_memoryLimit;
}

// Parameters and limits are kept. m_ownsStyle returns to true for the next SetStylesheet.
void TXslTransform::ClearStylesheet()
{
    if (m_style && m_ownsStyle)
        xsltFreeStylesheet(m_style);
    m_style = nullptr;
    m_ownsStyle = true;
    m_path.clear();
    m_encoding.clear();
}

// Clearing first means a failure leaves HasStylesheet false. Parse errors are gathered by the
// scope and joined into *error.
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
    // The xsl:output encoding, which ResultString uses to decode the serialized bytes.
    if (m_style->encoding)
        m_encoding = QString::fromUtf8(reinterpret_cast<const char*>(m_style->encoding));
    return true;
}

void TXslTransform::SetParameter(const QString& name, const QString& value)
{
    // Keyed by the name's UTF-8 bytes, so setting a name again replaces both its value and its
    // kind.
    m_params[name.toUtf8()] = Param{value.toUtf8(), true};
}

void TXslTransform::SetParameter(const QString& name, double value)
{
    // Passed as an expression with 15 significant digits; 2.5 becomes "2.5".
    m_params[name.toUtf8()] = Param{QByteArray::number(value, 'g', 15), false};
}

void TXslTransform::SetParameter(const QString& name, bool value)
{
    // XPath function calls, evaluated to a boolean rather than passed as text.
    m_params[name.toUtf8()] = Param{value ? QByteArrayLiteral("true()") : QByteArrayLiteral("false()"), false};
}

void TXslTransform::SetLimits(int timeLimitMs, qint64 memoryLimit)
{
    m_timeLimitMs = std::max(0, timeLimitMs);
    m_memoryLimit = std::max<qint64>(0, memoryLimit);
}

bool TXslTransform::Apply(xmlDocPtr doc, QString* error)
{
    // Reset before any check, so a failed call never leaves an earlier result behind.
    m_result.clear();
    m_lastStop = TStop::None;
    m_cancel = false;
    MessageScope scope(&m_messages);
    if (!m_style || !doc) {
        if (error)
            *error = QStringLiteral("No stylesheet has been set.");
        return false;
    }
    // libxml2 keeps its error handler per thread: a transform on a worker thread collects its
    // messages like one on the window's thread.
    xmlSetGenericErrorFunc(nullptr, CollectMessage);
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
        // A parameter the library rejects sets ok false. The stylesheet is then not applied, and
        // the call fails with the library's messages.
        if ((param.quoted ? xsltQuoteOneUserParam(ctxt, n, v) : xsltEvalOneUserParam(ctxt, n, v)) != 0)
            ok = false;
    }
    TBudget budget;
    budget.limit = m_memoryLimit;
    budget.ctxt = ctxt;
    // The enclosing budget is saved and restored, so an Apply nested on the same thread leaves the
    // outer count intact.
    TBudget* const outerBudget = t_budget;
    t_budget = &budget;
    xmlDocPtr result = nullptr;
    bool failed = true;
    bool timedOut = false;
    bool cancelled = false;
    {
        if (!m_watchdog)
            m_watchdog = std::make_unique<TWatchdog>();
        m_watchdog->Arm(ctxt, m_timeLimitMs, &m_cancel);
        result = ok ? xsltApplyStylesheetUser(m_style, doc, nullptr, nullptr, nullptr, ctxt) : nullptr;
        m_watchdog->Disarm(timedOut, cancelled);
        // A stop can still leave a partial result document, so a stop state, the budget flag and
        // the watchdog flags each count as failure.
        failed = !result || ctxt->state == XSLT_STATE_ERROR || ctxt->state == XSLT_STATE_STOPPED || budget.exceeded
            || timedOut || cancelled;
        if (!failed) {
            xmlChar* buffer = nullptr;
            int size = 0;
            // Serialization still runs under the budget, so a result too large to write out ends
            // as MemoryLimit.
            if (xsltSaveResultToString(&buffer, &size, result, m_style) == 0 && buffer && !budget.exceeded)
                m_result = QByteArray(reinterpret_cast<const char*>(buffer), size);
            else
                failed = true;
            xmlFree(buffer);
        }
        // Freed before the budget is removed, so these frees are subtracted from this run's count.
        if (result)
            xmlFreeDoc(result);
        xsltFreeTransformContext(ctxt);
    }
    t_budget = outerBudget;
    if (failed) {
        QString reason;
        // Memory, then cancel, then time decides the reason. A 1500 ms limit reads as 2 seconds,
        // and a 512 MiB limit as 512 MB.
        if (budget.exceeded) {
            m_lastStop = TStop::MemoryLimit;
            reason = QStringLiteral("It needed more than %1 MB of memory and was stopped.").arg(m_memoryLimit >> 20);
        } else if (cancelled) {
            m_lastStop = TStop::Cancelled;
            reason = QStringLiteral("It was cancelled.");
        } else if (timedOut) {
            m_lastStop = TStop::TimeLimit;
            reason
                = QStringLiteral("It took longer than %1 seconds and was stopped.").arg((m_timeLimitMs + 999) / 1000);
        }
        m_result.clear();
        if (error) {
            const QStringList details = reason.isEmpty() ? Trimmed(m_messages) : QStringList {reason};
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
    // An empty or UTF-8 encoding is decoded directly. Any other name goes to QStringDecoder, and a
    // name it does not know falls back to UTF-8.
    if (m_encoding.isEmpty() || m_encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0)
        return QString::fromUtf8(m_result);
    QStringDecoder decoder(m_encoding.toUtf8().constData());
    return decoder.isValid() ? decoder.decode(m_result) : QString::fromUtf8(m_result);
}

bool TXslTransform::SaveResult(const QString& path, QString* error) const
{
    // QSaveFile renames into place only on commit, so a failed write leaves an earlier file at
    // path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(m_result) != m_result.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("Cannot write file %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// Both texts are HTML-escaped, so a path or message containing < or & shows as written.
QString TransformErrorPage(const QString& path, const QString& error)
{
    return QStringLiteral("<HTML><BODY>Error in stylesheet %1.<br>%2</BODY></HTML>")
        .arg(path.toHtmlEscaped(), error.toHtmlEscaped());
}

QString StylesheetErrorPage(const QString& path)
{
    if (QFileInfo(path).isFile())
        return QStringLiteral("<HTML><BODY>Error in stylesheet %1.<br>Invalid content.</BODY></HTML>").arg(path.toHtmlEscaped());
    return QStringLiteral("<HTML><BODY>Error in stylesheet %1.<br>File not found.</BODY></HTML>").arg(path.toHtmlEscaped());
}
