#pragma once

// Book sources that answer today: Open Library, the Library of Congress SRU service and Google
// Books. Their answers are JSON and MODS XML, read here with QJsonDocument and libxml2 rather than
// by parse scripts: a details step needs several requests (an edition, then its authors), and
// typed readers bound every value they take from the answer.

#include "online/bookdata.h"
#include "online/booksources.h"

#include <QJsonObject>

class TWebServiceBookSource : public TBookInfoSource
{
public:
    static constexpr int kMaxHits = 100; // hits kept from one answer

    using TBookInfoSource::TBookInfoSource;
    void Search(const TSearchCriteria& criteria, TQueryMatchList& matches) override;
    void GetDetails(TQueryMatch& match, TBook& book) override;
    int PageKind(const QString&) const override { return pkResultList; }

    // The values of a hit's book; throws EOnline.
    virtual bookdata::TBookValues Details(const QString& id) = 0;

protected:
    // Throws EOnline.
    virtual void SearchHits(const TBookSearchCriteria& criteria, TQueryMatchList& matches) = 0;
    QJsonObject FetchJsonObject(const QUrl& url);
    TXmlDocPtr FetchXml(const QUrl& url);
    // False once the list holds kMaxHits hits of this source.
    bool AddHit(TQueryMatchList& matches, const QString& id, const QString& description);
    // A hit whose search answer already holds all its values: its details ask for nothing more.
    void Remember(const bookdata::TBookValues& values) { m_seen.insert(values.QueryID, values); }
    const bookdata::TBookValues* Seen(const QString& id) const;

private:
    int m_hits = 0;
    QHash<QString, bookdata::TBookValues> m_seen;
};

class TOpenLibraryBookInfoSource final : public TWebServiceBookSource
{
public:
    explicit TOpenLibraryBookInfoSource(TOnlineContext& context);
    QUrl SearchURL(const TBookSearchCriteria& criteria) const override;
    QUrl DetailsURL(const QString& id) const override;
    QUrl PageURL(const QString& id) const override;
    std::vector<TEndpoint> Endpoints() const override;
    bookdata::TBookValues Details(const QString& id) override;

protected:
    void SearchHits(const TBookSearchCriteria& criteria, TQueryMatchList& matches) override;
};

class TLoCSRUBookInfoSource final : public TWebServiceBookSource
{
public:
    explicit TLoCSRUBookInfoSource(TOnlineContext& context);
    QUrl SearchURL(const TBookSearchCriteria& criteria) const override;
    QUrl DetailsURL(const QString& id) const override;
    QUrl PageURL(const QString& id) const override;
    std::vector<TEndpoint> Endpoints() const override;
    bookdata::TBookValues Details(const QString& id) override;

protected:
    void SearchHits(const TBookSearchCriteria& criteria, TQueryMatchList& matches) override;

private:
    QUrl Query(const QString& cql, int maximumRecords) const;
    // The ISBN of the last search: a record that lists several takes this one.
    QString m_wantedISBN;
};

class TGoogleBooksBookInfoSource final : public TWebServiceBookSource
{
public:
    explicit TGoogleBooksBookInfoSource(TOnlineContext& context);
    QUrl SearchURL(const TBookSearchCriteria& criteria) const override;
    QUrl DetailsURL(const QString& id) const override;
    QUrl PageURL(const QString& id) const override;
    std::vector<TEndpoint> Endpoints() const override;
    bookdata::TBookValues Details(const QString& id) override;

protected:
    void SearchHits(const TBookSearchCriteria& criteria, TQueryMatchList& matches) override;
};

// A catalogue's SRU service whose records carry every value of a book: the details step takes
// the record kept from the search, and asks the service again only for a record it has not seen.
class TSruCatalogueSource : public TWebServiceBookSource
{
public:
    using TWebServiceBookSource::TWebServiceBookSource;
    QUrl SearchURL(const TBookSearchCriteria& criteria) const override;
    QUrl DetailsURL(const QString& id) const override;
    QUrl PageURL(const QString& id) const override;
    bookdata::TBookValues Details(const QString& id) override;

protected:
    void SearchHits(const TBookSearchCriteria& criteria, TQueryMatchList& matches) override;
    // The query for a search, or for one record by its identifier (empty: the service cannot).
    virtual QString SearchQuery(const TBookSearchCriteria& criteria) const = 0;
    virtual QString RecordQuery(const QString& id) const = 0;
    virtual QUrl Query(const QString& cql, int maximumRecords) const = 0;
    // The values of one record of the answer, QueryID set to the hit's identifier.
    virtual bookdata::TBookValues Values(xmlNodePtr record) const = 0;
    virtual QUrl RecordPage(const bookdata::TBookValues& values) const = 0;

    // The ISBN of the last search: a record that lists several takes this one.
    QString m_wantedISBN;

private:
    QHash<QString, QUrl> m_pages;
};

// The Deutsche Nationalbibliothek's SRU service, MARC 21 records.
class TDnbBookInfoSource final : public TSruCatalogueSource
{
public:
    explicit TDnbBookInfoSource(TOnlineContext& context);
    std::vector<TEndpoint> Endpoints() const override;

protected:
    QString SearchQuery(const TBookSearchCriteria& criteria) const override;
    QString RecordQuery(const QString& id) const override;
    QUrl Query(const QString& cql, int maximumRecords) const override;
    bookdata::TBookValues Values(xmlNodePtr record) const override;
    QUrl RecordPage(const bookdata::TBookValues& values) const override;
};

// The Bibliothèque nationale de France's catalogue SRU service, UNIMARC records.
class TBnfBookInfoSource final : public TSruCatalogueSource
{
public:
    explicit TBnfBookInfoSource(TOnlineContext& context);
    std::vector<TEndpoint> Endpoints() const override;

protected:
    QString SearchQuery(const TBookSearchCriteria& criteria) const override;
    QString RecordQuery(const QString& id) const override;
    QUrl Query(const QString& cql, int maximumRecords) const override;
    bookdata::TBookValues Values(xmlNodePtr record) const override;
    QUrl RecordPage(const bookdata::TBookValues& values) const override;
};

// Jisc Library Hub Discover, the union catalogue of British and Irish libraries, MODS records.
class TLibraryHubBookInfoSource final : public TSruCatalogueSource
{
public:
    explicit TLibraryHubBookInfoSource(TOnlineContext& context);
    std::vector<TEndpoint> Endpoints() const override;

protected:
    QString SearchQuery(const TBookSearchCriteria& criteria) const override;
    QString RecordQuery(const QString&) const override { return {}; }
    QUrl Query(const QString& cql, int maximumRecords) const override;
    bookdata::TBookValues Values(xmlNodePtr record) const override;
    QUrl RecordPage(const bookdata::TBookValues& values) const override;
};

// The Internet Speculative Fiction Database's publication lookup by ISBN: one XML record per
// publication (Latin-1, as its prolog declares). It has no search by title or author.
class TIsfdbBookInfoSource final : public TWebServiceBookSource
{
public:
    explicit TIsfdbBookInfoSource(TOnlineContext& context);
    QUrl SearchURL(const TBookSearchCriteria& criteria) const override;
    QUrl DetailsURL(const QString& id) const override;
    QUrl PageURL(const QString& id) const override;
    std::vector<TEndpoint> Endpoints() const override;
    bookdata::TBookValues Details(const QString& id) override;

protected:
    void SearchHits(const TBookSearchCriteria& criteria, TQueryMatchList& matches) override;

private:
    bookdata::TBookValues Values(xmlNodePtr publication) const;
};

// Wikidata's SPARQL service: editions by ISBN with their work, authors, and the series with the
// book's number in it and the series' length. Its values are merged after those of the other
// sources, so it fills what they left empty (most often Series and Issue Nr).
class TWikidataBookInfoSource final : public TWebServiceBookSource
{
public:
    explicit TWikidataBookInfoSource(TOnlineContext& context);
    QUrl SearchURL(const TBookSearchCriteria& criteria) const override;
    QUrl DetailsURL(const QString& id) const override;
    QUrl PageURL(const QString& id) const override;
    std::vector<TEndpoint> Endpoints() const override;
    bookdata::TBookValues Details(const QString& id) override;

    // Every way Wikidata may write the ISBN (ISBN-13 and ISBN-10, with and without hyphens), for
    // a clean ISBN; empty for anything but digits (and a final X) of an ISBN's length.
    static QStringList IsbnForms(const QString& cleanISBN);
    // The SPARQL text of a search by these ISBN forms or of one edition; only checked digits and
    // identifiers enter it.
    QString IsbnQuery(const QStringList& forms) const;
    QString EditionQuery(const QString& id) const;

protected:
    void SearchHits(const TBookSearchCriteria& criteria, TQueryMatchList& matches) override;

private:
    QUrl Query(const QString& sparql) const;
    // The whole query around the lines that choose the editions.
    QString Sparql(const QString& editions) const;
    // The editions of an answer, each with every value its rows give.
    std::vector<bookdata::TBookValues> Editions(const QJsonObject& answer) const;
    QString LabelLanguages() const;
};
