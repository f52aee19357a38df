// Peak memory of whole runs, each in a process of its own: an import of a 200,000-entry Tellico
// file (91 MB) and of a 200,000-row delimited file (95 MB) into an empty collection by the command-line tool, and the
// HTML export with detail pages of the collection. Prints "<name>: <peak> MB".

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The peak resident memory of the command in MB, -1 when it could not run or failed.
long PeakMb(const QStringList& command)
{
    std::vector<QByteArray> words;
    for (const QString& word : command)
        words.push_back(QFile::encodeName(word));
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // The figures are read from the child's own accounting; its output would only clutter.
        if (!freopen("/dev/null", "w", stdout))
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed (status %d)\n", argv[0], status);
        return -1;
    }
    return usage.ru_maxrss / 1024;
}

void Report(const char* name, long mb)
{
    if (mb >= 0)
        std::printf("%s: %ld MB peak\n", name, mb);
    std::fflush(stdout);
}

// Entries much like those of a real Tellico book collection (about 455 bytes each).
bool WriteTellico(const QString& path, int entries)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tellico PUBLIC \"-//Robby Stephenson/DTD "
              "Tellico V11.0//EN\" \"http://periapsis.org/tellico/dtd/v11/tellico.dtd\">\n"
              "<tellico xmlns=\"http://periapsis.org/tellico/\" syntaxVersion=\"11\">\n"
              " <collection title=\"My Books\" type=\"2\">\n");
    for (int i = 1; i <= entries; ++i) {
        const QString entry = QStringLiteral(
            "  <entry id=\"%1\">\n   <title>Imported Book Number %1</title>\n   <authors>\n"
            "    <author>First%2 Last%2</author>\n   </authors>\n   <publisher>Publisher %3</publisher>\n"
            "   <pub_year>%4</pub_year>\n   <isbn>979%5</isbn>\n   <pages>%6</pages>\n   <genres>\n"
            "    <genre>Genre %7</genre>\n   </genres>\n   <binding>Paperback</binding>\n"
            "   <read>true</read>\n   <comments>A note of some length on book %1, as collectors write "
            "them.</comments>\n  </entry>\n")
                                  .arg(i)
                                  .arg(i % 5000)
                                  .arg(i % 400)
                                  .arg(1950 + i % 70)
                                  .arg(i, 10, 10, QLatin1Char('0'))
                                  .arg(100 + i % 500)
                                  .arg(i % 40);
        out.write(entry.toUtf8());
    }
    out.write(" </collection>\n</tellico>\n");
    return out.error() == QFileDevice::NoError;
}

// A spreadsheet export of the same books: the imported columns hold what the Tellico entries
// hold, the others (not imported) what such exports carry besides, about 475 bytes a row.
bool WriteDelimited(const QString& path, int rows)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write("Title,Author,Publisher,Year,ISBN,Pages,Genre,Notes,Shelf Positions,Catalogue Address,Added By\n");
    for (int i = 1; i <= rows; ++i) {
        const QString line = QStringLiteral("\"Imported Book Number %1\",First%2 Last%2,Publisher %3,%4,979%5,%6,"
                                            "Genre %7,\"A note of some length on book %1, as collectors write them.\","
                                            "\"%8\",https://catalogue.example.org/records/%5?view=full&amp;"
                                            "lang=en&amp;format=marc,%9\n")
                                 .arg(i)
                                 .arg(i % 5000)
                                 .arg(i % 400)
                                 .arg(1950 + i % 70)
                                 .arg(i, 10, 10, QLatin1Char('0'))
                                 .arg(100 + i % 500)
                                 .arg(i % 40)
                                 .arg(QStringLiteral("shelf-%1 (#%2), ").arg(i % 97).arg(i % 13).repeated(10))
                                 .arg(QStringLiteral("Collector of the house"));
        out.write(line.toUtf8());
    }
    return out.error() == QFileDevice::NoError;
}

QString Arg(const QStringList& args, const char* name)
{
    const int at = args.indexOf(QLatin1String(name));
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString cli = Arg(args, "--cli");
    const QString exporter = Arg(args, "--export");
    const QString collection = Arg(args, "--file");
    if (cli.isEmpty() || exporter.isEmpty() || collection.isEmpty()) {
        std::fprintf(stderr, "Usage: vb-bench-memory --cli CLI --export VB-BENCH-EXPORT --file COLLECTION\n");
        return 2;
    }
    QTemporaryDir temp;
    // "--keep DIR" leaves the import files there, for a profiler.
    const QString keep = Arg(args, "--keep");
    const QDir folder(keep.isEmpty() ? temp.path() : keep);
    const QString tellico = folder.filePath(QStringLiteral("tellico.xml"));
    const QString delimited = folder.filePath(QStringLiteral("books.csv"));
    if (!WriteTellico(tellico, 200000) || !WriteDelimited(delimited, 200000))
        return 1;
    std::printf("import files: tellico.xml %lld MB, books.csv %lld MB\n", QFile(tellico).size() / 1000000,
        QFile(delimited).size() / 1000000);
    Report("import tellico 200k memory",
        PeakMb({cli, QStringLiteral("import"), temp.filePath(QStringLiteral("a.vlb")), tellico}));
    if (!keep.isEmpty())
        return 0;
    Report("import csv 200k memory",
        PeakMb({cli, QStringLiteral("import"), temp.filePath(QStringLiteral("b.vlb")), delimited,
            QStringLiteral("--format"), QStringLiteral("csv")}));
    Report("export html details memory",
        PeakMb({exporter, QStringLiteral("--file"), collection, QStringLiteral("--only"), QStringLiteral("details"),
            QStringLiteral("--runs"), QStringLiteral("1")}));
    return 0;
}
