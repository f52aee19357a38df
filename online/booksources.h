#pragma once

// The book sources: each fixes its name, its parse scripts, its requests and the markers that
// tell a result list from a details page. Every address is a setting in the source's section
// with the real address as default.

#include "online/infosource.h"

class TBookInfoSource : public TInfosource
{
public:
    using TInfosource::TInfosource;

    void Search(const TSearchCriteria& criteria, TQueryMatchList& matches) override;
    // The request of a search; query values are percent-encoded.
    virtual QUrl SearchURL(const TBookSearchCriteria& criteria) const = 0;
    // Result list, details page or unknown, by the page's markers.
    virtual int PageKind(const QString& page) const = 0;
};

class TAmazonUSBookInfoSource : public TBookInfoSource
{
public:
    TAmazonUSBookInfoSource(TOnlineContext& context, const QString& scriptSuffix = {});
    QUrl DetailsURL(const QString& id) const override;
    QUrl PageURL(const QString& id) const override;
    QUrl SearchURL(const TBookSearchCriteria& criteria) const override;
    int PageKind(const QString&) const override { return pkResultList; }
    std::vector<TEndpoint> Endpoints() const override;

protected:
    virtual QString SearchMode() const { return QStringLiteral("books"); }
    virtual QString Locale() const { return {}; }
    virtual QString DefaultWebService() const { return QStringLiteral("http://xml.amazon.com/onca/xml2"); }
    virtual QString DefaultStore() const { return QStringLiteral("http://www.amazon.com"); }
};

class TAmazonUKBookInfoSource final : public TAmazonUSBookInfoSource
{
public:
    explicit TAmazonUKBookInfoSource(TOnlineContext& context);

protected:
    QString SearchMode() const override { return QStringLiteral("books-uk"); }
    QString Locale() const override { return QStringLiteral("uk"); }
    QString DefaultWebService() const override { return QStringLiteral("http://xml-eu.amazon.com/onca/xml2"); }
    QString DefaultStore() const override { return QStringLiteral("http://www.amazon.co.uk"); }
};

// The French and German stores' own web pages.
class TAmazonStoreBookInfoSource : public TBookInfoSource
{
public:
    using TBookInfoSource::TBookInfoSource;
    QUrl DetailsURL(const QString& id) const override;
    QUrl SearchURL(const TBookSearchCriteria& criteria) const override;

protected:
    virtual QString Index() const = 0;
};

class TAmazonFRBookInfoSource final : public TAmazonStoreBookInfoSource
{
public:
    explicit TAmazonFRBookInfoSource(TOnlineContext& context);
    int PageKind(const QString& page) const override;
    std::vector<TEndpoint> Endpoints() const override;

protected:
    QString Index() const override { return QStringLiteral("books-fr"); }
};

class TAmazonDEBookInfoSource final : public TAmazonStoreBookInfoSource
{
public:
    explicit TAmazonDEBookInfoSource(TOnlineContext& context);
    int PageKind(const QString& page) const override;
    std::vector<TEndpoint> Endpoints() const override;

protected:
    QString Index() const override { return QStringLiteral("books-de"); }
};

class TBoeknetBookInfoSource final : public TBookInfoSource
{
public:
    explicit TBoeknetBookInfoSource(TOnlineContext& context);
    void Search(const TSearchCriteria& criteria, TQueryMatchList& matches) override;
    QUrl DetailsURL(const QString& id) const override;
    QUrl SearchURL(const TBookSearchCriteria& criteria) const override;
    int PageKind(const QString& page) const override;
    std::vector<TEndpoint> Endpoints() const override;
};

// The Library of Congress catalogue through its Z39.50 web gateway. The gateway's session
// identifier is kept for the whole run and shared by every instance.
class TLoCBookInfoSource final : public TBookInfoSource
{
public:
    explicit TLoCBookInfoSource(TOnlineContext& context);
    void Search(const TSearchCriteria& criteria, TQueryMatchList& matches) override;
    QUrl DetailsURL(const QString& id) const override;
    QUrl PageURL(const QString&) const override { return {}; }
    QUrl SearchURL(const TBookSearchCriteria& criteria) const override;
    int PageKind(const QString& page) const override;
    std::vector<TEndpoint> Endpoints() const override;

    void EstablishSession();
    static QString SessionID();
    static void ClearSession();
};

// Every book source in the order of the source list.
void AddBookInfoSources(TInfoSourceList& list, TOnlineContext& context);
