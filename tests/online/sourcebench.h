#pragma once

// The program's book sources, those a test names pointed at a loopback server that answers with
// recorded replies, and what the sources logged.

#include "model/lookup.h"
#include "online/httpclient.h"
#include "online/webservicesources.h"
#include "support/loopbackserver.h"

#include <QNetworkProxy>
#include <QStringList>
#include <QTest>

#include <memory>

namespace testsupport {

// A recorded reply from tests/data/online; without a type, JSON or XML by the file's extension.
inline TRecordedResponse Recorded(const QString& name, const QByteArray& type = {})
{
    const QByteArray kind = !type.isEmpty()     ? type
        : name.endsWith(QLatin1String(".json")) ? QByteArray("application/json")
                                                : QByteArray("text/xml");
    return TRecordedResponse::FromFile(QStringLiteral(VB_TEST_DATA_DIR "/online/") + name, kind);
}

inline QString Name(const TLookupItem* item)
{
    return item ? item->Name() : QString();
}

class TSourceBench
{
protected:
    TLoopbackHttpServer m_server;
    std::unique_ptr<THttpClient> m_client;
    TOnlineContext m_context;
    TInfoSourceList m_sources;
    QStringList m_log;

    // Starts the server and points the named sources at it; requests are not spaced a second
    // apart (the test of the spacing turns it on itself).
    void StartSources(const QStringList& served)
    {
        THttpClient::SetServiceSpacing(0);
        QVERIFY(m_server.Start());
        m_client = std::make_unique<THttpClient>();
        m_client->SetProxy(QNetworkProxy::NoProxy);
        m_context.Client = m_client.get();
        AddBookInfoSources(m_sources, m_context);
        for (int i = 0; i < m_sources.Count(); ++i)
            m_sources.Item(i)->OnLog = [this](const TInfosource&, const QString& text) { m_log << text; };
        for (const QString& name : served)
            m_context.EndpointOverrides.insert(name, QUrl(m_server.BaseUrl()));
    }

    // Before each test: no log, no requests, the usual time limit.
    void ResetSources()
    {
        m_log.clear();
        m_server.ClearRequests();
        m_client->SetTimeout(5000);
    }

    TWebServiceBookSource* Source(const QString& name)
    {
        return dynamic_cast<TWebServiceBookSource*>(m_sources.FindByName(name));
    }

    TQueryMatchList Search(
        const QString& source, const QString& isbn, const QString& title = {}, const QString& author = {})
    {
        TBookSearchCriteria criteria;
        criteria.ISBN = isbn;
        criteria.Title = title;
        criteria.Author = author;
        TQueryMatchList matches;
        Source(source)->Search(criteria, matches);
        return matches;
    }
};

} // namespace testsupport
