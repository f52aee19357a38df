/*
 * Decodes fetched pages (UTF-8, or Windows-1252 when the bytes are not valid UTF-8) and implements
 * the common work of an online source: endpoint settings, fetching through the shared HTTP client
 * with one retry on a rate limit, running an external Perl parse script on a page, and reading the
 * script's XML result into matches or book details. A source fetches a page, RunParseScript turns
 * it into an XML document, and ParsePage or MergeDetails reads that document. Every source shares
 * the client, settings, script folder and Perl path held in its online context. Also holds signed
 * parse-script updates, the duplicate-free match list, and the source list's saved selection and
 * ordering.
 */
#include "infosource.h"

#include "model/book.h"
#include "model/errors.h"
#include "online/scriptsignature.h"
#include "util/regini.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

namespace {

// Windows-1252 in 0x80..0x9F; the rest of the code page is Latin-1. Unassigned bytes keep
// their Latin-1 meaning.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
    0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Each byte becomes exactly one UTF-16 unit, so the text has as many characters as the input has
// bytes. Bytes 0x80..0x9F are read from the table at index byte - 0x80 (byte 0x85 reads entry 5).
// Every other byte keeps its Latin-1 value, so 0xE9 becomes U+00E9.
QString FromCp1252(const QByteArray& bytes)
{
    QString text;
    text.resize(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = uchar(bytes[i]);
        text[i] = byte >= 0x80 && byte <= 0x9F ? QChar(kCp1252High[byte - 0x80]) : QChar(byte);
    }
    return text;
}

// Depth-first search in document order over element children only; the node itself is never
// tested. An earlier child's deep descendant wins over a later sibling. A null node gives null.
xmlNodePtr FirstDescendant(xmlNodePtr node, const char* name)
{
    for (xmlNodePtr child = node ? node->children : nullptr; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        if (xmlStrcmp(child->name, BAD_CAST name) == 0)
            return child;
        if (xmlNodePtr found = FirstDescendant(child, name))
            return found;
    }
    return nullptr;
}

// Collects matching elements in document order but does not descend into an element that matched,
// so nested elements of the same name are not collected. The search stops as soon as found holds
// limit nodes, counting nodes already in found. The node must not be null, because its children
// are read directly.
void CollectDescendants(xmlNodePtr node, const char* name, std::vector<xmlNodePtr>& found, size_t limit)
{
    for (xmlNodePtr child = node->children; child && found.size() < limit; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        if (xmlStrcmp(child->name, BAD_CAST name) == 0)
            found.push_back(child);
        else
            CollectDescendants(child, name, found, limit);
    }
}

// The text of the node and all of its descendants, concatenated by libxml2 and then trimmed. The
// buffer libxml2 allocates is released with xmlFree. A null node gives an empty string.
QString TextOf(xmlNodePtr node)
{
    if (!node)
        return {};
    xmlChar* content = xmlNodeGetContent(node);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(content));
    xmlFree(content);
    return text.trimmed();
}

// The page as the scripts read it: UTF-8 lines ending in CR LF.
QByteArray PageFileContent(const QString& page)
{
    // The order matters: CR LF first becomes LF so it is not doubled, then a lone CR becomes LF,
    // then every LF becomes CR LF. For example "a\r\nb\rc\n" becomes "a\r\nb\r\nc\r\n".
    QString text = page;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text.toUtf8();
}

// True for the name "localhost" or for a loopback address literal. Any other host name gives a
// null QHostAddress, which is not loopback.
bool IsLoopback(const QUrl& url)
{
    const QString host = url.host();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

} // namespace

// A leading UTF-8 byte-order mark is removed first. The page is then decoded strictly as UTF-8,
// and a single invalid sequence switches the whole page to Windows-1252. For example, a lone byte
// 0xE9 fails as UTF-8 and comes out as U+00E9.
QString DecodePageText(const QByteArray& bytes)
{
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(data);
    return utf8.hasError() ? FromCp1252(data) : text;
}

// ---------------------------------------------------------------------------------------------

bool TQueryMatchList::AddUnique(std::unique_ptr<TQueryMatch> match)
{
    // Returns true when a match with the same source and ID is already listed; the new match is
    // then dropped. Returns false when it was appended. Two matches from one source that both have
    // an empty ID count as duplicates.
    for (const auto& item : m_items) {
        if (item->Source == match->Source && item->ID == match->ID)
            return true;
    }
    m_items.push_back(std::move(match));
    return false;
}

void TQueryMatchList::RemoveEmptyIDs()
{
    // Removes the matches without an ID and keeps the order of the rest.
    std::erase_if(m_items, [](const auto& match) { return match->ID.isEmpty(); });
}

// ---------------------------------------------------------------------------------------------

TInfosource::TInfosource(TOnlineContext& context, const QString& scriptSuffix)
    : ScriptSuffix(scriptSuffix)
    , m_context(context)
{ }

TInfosource::~TInfosource() = default;

// Looks the key up among the source's Endpoints() and reads the value from the source's settings
// section. An empty setting, or no settings object, gives the endpoint's default. A key that is
// not among the endpoints gives an empty string.
QString TInfosource::Endpoint(const QString& key) const
{
    for (const TEndpoint& endpoint : Endpoints()) {
        if (endpoint.Key == key) {
            const QString value = m_context.Settings
                ? m_context.Settings->ReadString(SettingsSection(), key, endpoint.Default)
                : endpoint.Default;
            return value.isEmpty() ? endpoint.Default : value;
        }
    }
    return {};
}

void TInfosource::Log(const QString& text) const
{
    if (OnLog)
        OnLog(*this, text);
}

// The script name with the suffix appended and ".pl" added, inside the script folder. A
// SearchScript of "s" with the suffix "2" gives "s2.pl".
QString TInfosource::SearchScriptFile() const
{
    return QDir(m_context.ScriptFolder).filePath(SearchScript + ScriptSuffix + QStringLiteral(".pl"));
}

QString TInfosource::DetailsScriptFile() const
{
    return QDir(m_context.ScriptFolder).filePath(DetailsScript + ScriptSuffix + QStringLiteral(".pl"));
}

QUrl TInfosource::Redirected(const QUrl& url) const
{
    const auto it = m_context.EndpointOverrides.constFind(Name);
    if (it == m_context.EndpointOverrides.constEnd() || url.isEmpty())
        return url;
    QUrl result = url;
    result.setScheme(it->scheme());
    result.setHost(it->host());
    result.setPort(it->port());
    return result;
}

// The proxy and the contact are applied on every fetch because the settings can change between
// operations. A 429 answer whose Retry-After lies between 0 and kMaxRetryAfterSeconds is asked
// once more after that wait. Any other failure, or a second failure, throws EOnline carrying the
// HTTP status.
QByteArray TInfosource::Fetch(const QUrl& url)
{
    if (!m_context.Client)
        throw EOnline(QStringLiteral("No HTTP client."));
    m_context.Proxy.ApplyTo(*m_context.Client);
    if (m_context.Settings)
        m_context.Client->SetContact(
            m_context.Settings->ReadString(QStringLiteral("OnlineQuery"), QStringLiteral("Contact"), QString()));
    const QUrl target = Redirected(url);
    THttpResponse response = m_context.Client->Get(target);
    // Once only, so that a busy service never sees a storm of retries.
    if (response.Status == 429 && response.RetryAfterSeconds >= 0
        && response.RetryAfterSeconds <= kMaxRetryAfterSeconds) {
        Log(QStringLiteral("The service asks to wait %1 s; asking again then.").arg(response.RetryAfterSeconds));
        // User input is held back during this wait, so clicks are only processed once the wait has
        // ended. The second Get still keeps the client's per-service spacing.
        QEventLoop wait;
        QTimer::singleShot(response.RetryAfterSeconds * 1000, &wait, &QEventLoop::quit);
        wait.exec(QEventLoop::ExcludeUserInputEvents);
        response = m_context.Client->Get(target);
    }
    if (!response.Ok)
        throw EOnline(response.Error, response.Status);
    return std::move(response.Body);
}

QString TInfosource::FetchPage(const QUrl& url)
{
    return DecodePageText(Fetch(url));
}

// Writes the page under pageName into a fresh temporary folder, then runs Perl on the script with
// that folder as the working directory. The script must write resultName there, and the result is
// parsed before the folder is removed at return. It gives null for a missing script, a Perl that
// does not start within 10 seconds, or no result file. It throws EOnline for a write failure, a
// time-out, a crash or non-zero exit, an oversized result, or unreadable XML.
TXmlDocPtr TInfosource::RunParseScript(
    const QString& scriptFile, const QString& pageName, const QString& page, const QString& resultName)
{
    // A missing script is no error the user can act on: the source simply finds nothing.
    if (!QFileInfo(scriptFile).isFile())
        return nullptr;
    // Each run has its own folder, so two runs never read each other's pages.
    QTemporaryDir work;
    if (!work.isValid())
        throw EOnline(QStringLiteral("Cannot create a working folder: %1").arg(work.errorString()));
    QFile pageFile(work.filePath(pageName));
    const QByteArray content = PageFileContent(page);
    if (!pageFile.open(QIODevice::WriteOnly) || pageFile.write(content) != content.size())
        throw EOnline(QStringLiteral("Cannot write to file %1: %2").arg(pageFile.fileName(), pageFile.errorString()));
    pageFile.close();

    QProcess process;
    process.setProgram(m_context.Perl);
    // The absolute path is needed because the working directory becomes the temporary folder.
    process.setArguments({QFileInfo(scriptFile).absoluteFilePath()});
    process.setWorkingDirectory(work.path());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(work.filePath(QStringLiteral("stderr.txt")));
    process.start();
    if (!process.waitForStarted(10000))
        return nullptr;
    const QString scriptName = QFileInfo(scriptFile).fileName();
    if (!process.waitForFinished(m_context.ScriptTimeoutMs)) {
        process.kill();
        // After the kill, waiting up to 5 seconds lets the process end before the temporary folder
        // is removed.
        process.waitForFinished(5000);
        throw EOnline(QStringLiteral("The parse script %1 did not end within %2 seconds and was stopped.")
                          .arg(scriptName)
                          .arg(m_context.ScriptTimeoutMs / 1000.0));
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        QFile errors(work.filePath(QStringLiteral("stderr.txt")));
        QString detail;
        if (errors.open(QIODevice::ReadOnly))
            detail = QString::fromUtf8(errors.read(300)).section(QLatin1Char('\n'), 0, 0).trimmed();
        throw EOnline(QStringLiteral("The parse script %1 failed with exit code %2%3")
                          .arg(scriptName)
                          .arg(process.exitCode())
                          .arg(detail.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + detail));
    }
    const QFileInfo result(work.filePath(resultName));
    if (!result.isFile())
        return nullptr;
    if (result.size() > kMaxResultFileSize)
        throw EOnline(QStringLiteral("The result of the parse script %1 is larger than %2 bytes.")
                          .arg(scriptName)
                          .arg(kMaxResultFileSize));
    QString error;
    TXmlDocPtr doc = ParseXmlFile(result.filePath(), &error);
    if (!doc)
        throw EOnline(QStringLiteral("The result of the parse script %1 cannot be read: %2").arg(scriptName, error));
    return doc;
}

// Kinds other than result list and details are ignored. An EOnline is logged rather than thrown,
// so a failing script leaves the matches unchanged. A details page yields a single match built
// from its title and queryid.
void TInfosource::ParsePage(int kind, const QString& page, TQueryMatchList& matches)
{
    if (kind != pkResultList && kind != pkDetails)
        return;
    try {
        if (kind == pkResultList) {
            TXmlDocPtr doc = RunParseScript(
                SearchScriptFile(), QStringLiteral("searchresult.html"), page, QStringLiteral("parsedresults.xml"));
            xmlNodePtr root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
            if (!root)
                return;
            std::vector<xmlNodePtr> nodes;
            // One element more than the limit is collected only to tell that there were more hits;
            // the list is then cut back to the limit and a note is logged.
            CollectDescendants(root, "match", nodes, kMaxMatches + 1);
            if (nodes.size() > size_t(kMaxMatches)) {
                nodes.resize(kMaxMatches);
                Log(QStringLiteral("Only the first %1 hits are shown.").arg(kMaxMatches));
            }
            for (xmlNodePtr node : nodes) {
                auto match = std::make_unique<TQueryMatch>();
                match->Source = this;
                match->Description = DecodeXmlText(TextOf(FirstDescendant(node, "description")));
                match->ID = TextOf(FirstDescendant(node, "id"));
                matches.AddUnique(std::move(match));
            }
        } else {
            TXmlDocPtr doc = RunParseScript(
                DetailsScriptFile(), QStringLiteral("searchdetails.html"), page, QStringLiteral("parseddetails.xml"));
            xmlNodePtr root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
            if (!root)
                return;
            auto match = std::make_unique<TQueryMatch>();
            match->Source = this;
            match->Description = DecodeXmlText(TextOf(FirstDescendant(root, "title")));
            match->ID = TextOf(FirstDescendant(root, "queryid"));
            matches.AddUnique(std::move(match));
        }
    } catch (const EOnline& e) {
        LogError(e.Message());
    }
}

// Appends a url element holding the fully encoded page address of the match. When PageURL gives an
// empty QUrl, the element is empty.
void TInfosource::AddPageURL(const TQueryMatch& match, xmlNodePtr element)
{
    const QByteArray url = PageURL(match.ID).toString(QUrl::FullyEncoded).toUtf8();
    xmlNewTextChild(element, nullptr, BAD_CAST "url", BAD_CAST url.constData());
}

// The url element is added before ReadXML so that the book reads it with the other details. A null
// document or one without a root leaves the book untouched.
void TInfosource::MergeDetails(const TQueryMatch& match, TBook& book, xmlDocPtr doc)
{
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr;
    if (!root)
        return;
    AddPageURL(match, root);
    ReadXML(book, root, false);
}

// m_currentMatch and m_target point at the match and the book only while the details are fetched
// and parsed. They are cleared again after an EOnline or EData, both of which are logged and not
// thrown.
void TInfosource::GetDetails(TQueryMatch& match, TBook& book)
{
    m_currentMatch = &match;
    m_target = &book;
    try {
        const QString page = FetchPage(DetailsURL(match.ID));
        TXmlDocPtr doc = RunParseScript(
            DetailsScriptFile(), QStringLiteral("searchdetails.html"), page, QStringLiteral("parseddetails.xml"));
        MergeDetails(match, book, doc.get());
    } catch (const EOnline& e) {
        LogError(e.Message());
    } catch (const EData& e) {
        LogError(e.Message());
    }
    m_currentMatch = nullptr;
    m_target = nullptr;
}

// Runs when either script is missing, or when automatic updates are on and this source has not
// tried yet; MayUpdateScripts is cleared before any download. The base address gets a trailing
// slash, and a script "x.pl" is fetched as base plus "x.pl_" with its signature at base plus
// "x.pl_.sig". The signature is checked over the downloaded bytes, and the decoded text is saved
// as UTF-8 in a single commit. A thrown error skips the remaining files.
void TInfosource::UpdateScripts()
{
    const QStringList files = {SearchScriptFile(), DetailsScriptFile()};
    const bool bothExist = QFileInfo(files[0]).isFile() && QFileInfo(files[1]).isFile();
    if (bothExist && (!m_context.AutoUpdateScripts || !MayUpdateScripts))
        return;
    // Without a download location automatic script updates are simply off: nothing to report.
    if (m_context.ScriptUpdateURL.isEmpty())
        return;
    MayUpdateScripts = false;
    try {
        QString base = m_context.ScriptUpdateURL;
        if (!base.endsWith(QLatin1Char('/')))
            base += QLatin1Char('/');
        const QUrl baseUrl(base);
        // The signature protects the content; HTTPS keeps the request itself private. Only a
        // server on this computer may answer over plain HTTP.
        if (baseUrl.scheme() != QLatin1String("https") && !IsLoopback(baseUrl))
            throw EOnline(QStringLiteral("Parse scripts are downloaded over HTTPS only, not from %1.").arg(base));
        const QByteArray publicKey = QByteArray::fromBase64(m_context.ScriptPublicKey.toLatin1());
        // The key setting must decode from base64 to exactly 32 bytes; otherwise nothing is
        // downloaded.
        if (publicKey.size() != 32)
            throw EOnline(QStringLiteral("No public key to verify downloaded parse scripts is set; the scripts "
                                         "are not updated."));
        if (!m_context.Client)
            throw EOnline(QStringLiteral("No HTTP client."));
        m_context.Proxy.ApplyTo(*m_context.Client);
        for (const QString& file : files) {
            const QString name = QFileInfo(file).fileName();
            const QUrl url(base + name + QLatin1Char('_'));
            const QByteArray body = m_context.Client->GetOrThrow(url);
            if (body.isEmpty())
                continue;
            const QByteArray signature = m_context.Client->GetOrThrow(QUrl(url.toString() + QStringLiteral(".sig")));
            if (!VerifyScriptSignature(publicKey, body, signature)) {
                LogError(QStringLiteral("The downloaded parse script %1 has no valid signature; the installed "
                                        "script is kept.")
                             .arg(name));
                continue;
            }
            const QByteArray text = DecodePageText(body).toUtf8();
            QSaveFile out(file);
            if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
                throw EOnline(QStringLiteral("Cannot write to file %1: %2").arg(file, out.errorString()));
        }
    } catch (const EOnline& e) {
        LogError(e.Message());
    }
}

// ---------------------------------------------------------------------------------------------

TInfosource* TInfoSourceList::FindByName(const QString& name) const
{
    // Names are compared without case; the first source whose name matches is returned.
    for (const auto& source : m_items) {
        if (source->Name.compare(name, Qt::CaseInsensitive) == 0)
            return source.get();
    }
    return nullptr;
}

void TInfoSourceList::LoadSettings(const TRegIniFile& settings)
{
    for (const auto& source : m_items) {
        // A source is selected by default unless it is retired. A missing Sequence reads as -1,
        // which InSequence places last.
        source->Selected = settings.ReadBool(source->SettingsSection(), QStringLiteral("Selected"), !source->Retired);
        source->Sequence = settings.ReadInteger(source->SettingsSection(), QStringLiteral("Sequence"), -1);
    }
}

void TInfoSourceList::SaveSettings(TRegIniFile& settings) const
{
    for (const auto& source : m_items) {
        settings.WriteBool(source->SettingsSection(), QStringLiteral("Selected"), source->Selected);
        settings.WriteInteger(source->SettingsSection(), QStringLiteral("Sequence"), source->Sequence);
    }
}

std::vector<TInfosource*> TInfoSourceList::InSequence() const
{
    std::vector<TInfosource*> sources;
    for (const auto& source : m_items)
        sources.push_back(source.get());
    // A negative Sequence sorts as INT_MAX, and the sort is stable, so equal keys keep the list
    // order. Sequences 2, -1 and 0 give the order third, first, second.
    std::stable_sort(sources.begin(), sources.end(), [](const TInfosource* a, const TInfosource* b) {
        const auto key = [](const TInfosource* s) { return s->Sequence < 0 ? INT_MAX : s->Sequence; };
        return key(a) < key(b);
    });
    return sources;
}
