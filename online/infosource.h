#pragma once

// Online info sources: a search turns criteria into hits, a details step merges one hit into a
// book. Web pages are parsed by Perl scripts: the page goes to a file, the script writes a small
// XML file, the program reads it back. This file holds the machinery shared by every source.

#include "model/xmldocument.h"
#include "online/httpclient.h"

#include <QHash>
#include <QString>
#include <QUrl>

#include <libxml/tree.h>

#include <functional>
#include <memory>
#include <vector>

class TBook;
class TInfosource;
class TRegIniFile;
class TInfoSourceList;

class TSearchCriteria
{
public:
    virtual ~TSearchCriteria() = default;
};

// Empty text: the criterion is not given.
class TBookSearchCriteria : public TSearchCriteria
{
public:
    QString Title;
    QString ISBN;
    QString Author;
};

struct TQueryMatch
{
    QString Description;
    QString ID; // passed back to the source for the details
    bool Selected = false;
    TInfosource* Source = nullptr; // not owned
};

// The hits of a search; owns them.
class TQueryMatchList
{
public:
    // Appends the match unless one with the same source and ID is there already; answers true
    // (and drops the match) for such a duplicate.
    bool AddUnique(std::unique_ptr<TQueryMatch> match);
    void RemoveEmptyIDs();
    int Count() const { return int(m_items.size()); }
    TQueryMatch* Item(int index) const { return m_items[size_t(index)].get(); }
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TQueryMatch>> m_items;
};

// What the sources get from the program: the client, the proxy values, the script folder and the
// settings. Plain values, so the command-line tool and tests fill it without the window.
struct TOnlineContext
{
    THttpClient* Client = nullptr; // not owned
    TProxyConfig Proxy;
    QString ScriptFolder;
    QString Perl = QStringLiteral("perl");
    int ScriptTimeoutMs = 30000;
    // Scripts are code: an update replaces a script only when its detached Ed25519 signature
    // verifies with this public key (raw 32 bytes, base64). Without a key nothing is replaced.
    bool AutoUpdateScripts = false;
    QString ScriptUpdateURL;
    QString ScriptPublicKey;
    TRegIniFile* Settings = nullptr; // endpoints, selection and sequence; may be null
    // Source name -> address whose scheme, host and port replace those of every request of that
    // source (tests and the command-line tool point a source at a local server this way).
    QHash<QString, QUrl> EndpointOverrides;
};

// Page text from the bytes of an answer: UTF-8 (with or without a byte-order mark) when the bytes
// are valid UTF-8, otherwise Windows-1252, the code page of the sites' older pages.
QString DecodePageText(const QByteArray& bytes);

enum TPageKind { pkUnknown = 0, pkResultList = 1, pkDetails = 2 };

class TInfosource
{
public:
    using TLogHandler = std::function<void(const TInfosource& source, const QString& text)>;
    struct TEndpoint
    {
        QString Key; // value name in the source's settings section
        QString Default;
    };

    static constexpr int kMaxMatches = 500; // hits kept from one page
    // A rate limit asking for at most this long is waited out once; a longer one fails the search.
    static constexpr int kMaxRetryAfterSeconds = 30;
    static constexpr qint64 kMaxResultFileSize = 8 * 1024 * 1024;

    TInfosource(TOnlineContext& context, const QString& scriptSuffix);
    virtual ~TInfosource();
    TInfosource(const TInfosource&) = delete;
    TInfosource& operator=(const TInfosource&) = delete;

    QString SearchScript;
    QString DetailsScript;
    QString Name;
    bool Selected = true;
    // The service is gone: unchecked unless the user checked it.
    bool Retired = false;
    // Its details are merged after those of every other source, so they only fill what the
    // others left empty, whatever the order of the list.
    bool MergedLast = false;
    bool MayUpdateScripts = true;
    QString ScriptSuffix;
    int Sequence = -1;
    TLogHandler OnLog;

    virtual QUrl DetailsURL(const QString& id) const = 0;
    virtual QUrl PageURL(const QString& id) const { return DetailsURL(id); }
    // Errors are logged, never thrown.
    virtual void Search(const TSearchCriteria& criteria, TQueryMatchList& matches) = 0;
    virtual void GetDetails(TQueryMatch& match, TBook& book);
    virtual void AddPageURL(const TQueryMatch& match, xmlNodePtr element);

    // The addresses this source talks to, each a setting with the real address as default.
    virtual std::vector<TEndpoint> Endpoints() const { return {}; }
    QString Endpoint(const QString& key) const;
    // Section of this source's settings.
    QString SettingsSection() const { return QStringLiteral("OnlineQuery\\") + Name; }

    void Log(const QString& text) const;
    void LogError(const QString& message) const { Log(QStringLiteral("Error occurred: %1").arg(message)); }

    QString SearchScriptFile() const;
    QString DetailsScriptFile() const;

    void UpdateScripts();
    void ParsePage(int kind, const QString& page, TQueryMatchList& matches);

    const TQueryMatch* CurrentMatch() const { return m_currentMatch; }
    TBook* Target() const { return m_target; }

protected:
    // Applies the proxy and this source's endpoint override, GETs, and decodes the page text.
    // Throws EOnline.
    QString FetchPage(const QUrl& url);
    QByteArray Fetch(const QUrl& url);
    QUrl Redirected(const QUrl& url) const;
    // Runs the script on the page in a private working folder and answers the document of the
    // result file, or null when the script is missing, fails or leaves no readable result.
    TXmlDocPtr RunParseScript(
        const QString& scriptFile, const QString& pageName, const QString& page, const QString& resultName);
    // Adds the page address and lets the book read the document element without overwriting.
    void MergeDetails(const TQueryMatch& match, TBook& book, xmlDocPtr doc);

    TOnlineContext& m_context;

private:
    const TQueryMatch* m_currentMatch = nullptr;
    TBook* m_target = nullptr;
};

// The sources of the online query, owned, in the order they were added.
class TInfoSourceList
{
public:
    void Add(std::unique_ptr<TInfosource> source) { m_items.push_back(std::move(source)); }
    int Count() const { return int(m_items.size()); }
    TInfosource* Item(int index) const { return m_items[size_t(index)].get(); }
    TInfosource* FindByName(const QString& name) const;

    // "Selected" (default true, false for a retired source) and "Sequence" (default -1) per
    // source in "OnlineQuery\<Name>".
    void LoadSettings(const TRegIniFile& settings);
    void SaveSettings(TRegIniFile& settings) const;
    // Sources by Sequence; those without one (-1) after them in the order they were added.
    std::vector<TInfosource*> InSequence() const;

private:
    std::vector<std::unique_ptr<TInfosource>> m_items;
};
