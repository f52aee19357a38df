// The lookup command: the online sources without the window, to try a source or test one
// against a local server.

#include "commands.h"

#include "model/book.h"
#include "model/xmldocument.h"
#include "online/booksources.h"
#include "output/render.h"
#include "util/regini.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace cli {

// Searches the chosen online sources for the criteria and prints each hit as a numbered,
// tab-separated line. With --details N it instead fetches hit N and writes it as collection XML to
// standard output.
int Lookup(const QStringList& args)
{
    const QString usage = QStringLiteral(
        "Usage: vellumbrix-book-cli lookup --isbn X [--title T] [--author A] [--source NAME] [--endpoint NAME=URL] "
        "[--scripts DIR] [--details N] [--timeout SECONDS]");
    TBookSearchCriteria criteria;
    QString sourceName;
    QString scripts;
    QHash<QString, QUrl> overrides;
    int details = 0;
    int timeout = 30;
    // Every option takes a value, so each pass consumes two arguments. An option at the end with
    // no value, or any bare word, is a usage error.
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (i + 1 >= args.size())
            return UsageError(usage);
        const QString value = args.at(++i);
        bool ok = true;
        if (arg == QLatin1String("--isbn")) {
            criteria.ISBN = value;
        } else if (arg == QLatin1String("--title")) {
            criteria.Title = value;
        } else if (arg == QLatin1String("--author")) {
            criteria.Author = value;
        } else if (arg == QLatin1String("--source")) {
            sourceName = value;
        } else if (arg == QLatin1String("--scripts")) {
            scripts = value;
        } else if (arg == QLatin1String("--details")) {
            // Both --details and --timeout need a positive whole number, so "0" or "abc" is
            // refused.
            details = value.toInt(&ok);
            ok = ok && details > 0;
        } else if (arg == QLatin1String("--timeout")) {
            timeout = value.toInt(&ok);
            ok = ok && timeout > 0;
        } else if (arg == QLatin1String("--endpoint")) {
            const qsizetype equals = value.indexOf(QLatin1Char('='));
            const QUrl url(equals > 0 ? value.mid(equals + 1) : QString(), QUrl::StrictMode);
            ok = equals > 0 && url.isValid() && !url.host().isEmpty()
                && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
            // The pair is stored before the check, but a rejected value returns just below.
            overrides.insert(value.left(equals), url);
        } else {
            ok = false;
        }
        if (!ok)
            return UsageError(usage);
    }
    // At least one of ISBN, title or author must be given.
    if (criteria.ISBN.isEmpty() && criteria.Title.isEmpty() && criteria.Author.isEmpty())
        return UsageError(usage);
    if (scripts.isEmpty() && !ShippedDataFolder().isEmpty())
        scripts = ShippedDataFolder() + QStringLiteral("/Scripts");

    THttpClient client;
    // The timeout is given in seconds and stored in milliseconds, so the default 30 becomes 30000.
    client.SetTimeout(timeout * 1000);
    std::unique_ptr<TRegIniFile> settings = TRegIniFile::OpenUserSettings();
    TOnlineContext context;
    context.Client = &client;
    context.ScriptFolder = scripts;
    context.Settings = settings.get();
    TInfoSourceList sources;
    AddBookInfoSources(sources, context);
    // Overrides can only be checked against real source names once the sources exist. Each is
    // stored under the Name of the source that FindByName returned.
    for (auto it = overrides.constBegin(); it != overrides.constEnd(); ++it) {
        TInfosource* source = sources.FindByName(it.key());
        if (!source)
            return UsageError(QStringLiteral("No source named \"%1\".").arg(it.key()));
        context.EndpointOverrides.insert(source->Name, it.value());
    }
    // --source narrows the search to one source; otherwise every source is searched in list order.
    std::vector<TInfosource*> chosen;
    if (!sourceName.isEmpty()) {
        TInfosource* source = sources.FindByName(sourceName);
        if (!source)
            return UsageError(QStringLiteral("No source named \"%1\".").arg(sourceName));
        chosen.push_back(source);
    } else {
        for (int i = 0; i < sources.Count(); ++i)
            chosen.push_back(sources.Item(i));
    }

    bool errors = false;
    for (TInfosource* source : chosen) {
        // Each log line is printed with its source's name in front. A line starting with "Error
        // occurred" sets errors, which the lambda holds by reference.
        source->OnLog = [&errors](const TInfosource& from, const QString& text) {
            errors = errors || text.startsWith(QLatin1String("Error occurred"));
            PrintError(from.Name + QStringLiteral(": ") + text);
        };
    }
    TQueryMatchList matches;
    for (TInfosource* source : chosen)
        source->Search(criteria, matches);
    // Empty IDs are removed before numbering, so the numbers printed here are the ones --details
    // takes.
    matches.RemoveEmptyIDs();

    if (details == 0) {
        for (int i = 0; i < matches.Count(); ++i) {
            const TQueryMatch* match = matches.Item(i);
            std::printf("%d\t%s\t%s\t%s\n", i + 1, qPrintable(match->Source->Name), qPrintable(match->ID),
                qPrintable(match->Description));
        }
        if (matches.Count() == 0)
            PrintError(QStringLiteral("No hits."));
        return matches.Count() > 0 ? 0 : 1;
    }
    if (details > matches.Count()) {
        PrintError(QStringLiteral("There are %1 hits; hit %2 does not exist.").arg(matches.Count()).arg(details));
        return 1;
    }
    // --details counts from 1, so --details 1 reads Item(0).
    TQueryMatch* match = matches.Item(details - 1);
    TBookRoot root;
    TBook* book = root.AddBook();
    // errors is reset so that only messages logged while fetching details fail this run; errors
    // during the search do not.
    errors = false;
    match->Source->GetDetails(*match, *book);
    if (errors)
        return 1;
    TXmlDocPtr doc = NewXmlDocument();
    BuildXMLDocument(doc.get(), root, *book);
    const QByteArray xml = XmlToBytes(doc.get());
    // The XML bytes are written as they are with fwrite rather than through a format string.
    std::fwrite(xml.constData(), 1, size_t(xml.size()), stdout);
    // The collection document names only cover files that exist; the address comes from the web.
    if (!book->FrontCoverFile.isEmpty())
        PrintError(QStringLiteral("Cover picture: %1").arg(book->FrontCoverFile));
    return 0;
}

} // namespace cli
