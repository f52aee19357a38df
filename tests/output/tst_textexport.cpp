/*
 * Tests TExportAscii, which writes each item as one delimited line of the chosen fields, either to
 * a file or into PreviewLines. A scripted IReporter replaces the global reporter for every test:
 * it answers the overwrite question yes or no and logs each message, so the final count message
 * and errors can be checked. init gives each test a fresh temporary folder, collection and title,
 * ISBN and notes field list, and cleanup puts the previous reporter back. The row cases pin down
 * qualifiers, doubling of the qualifier inside values, line-break replacement and CR LF line ends.
 */
#include "model/book.h"
#include "model/fields.h"
#include "model/reporter.h"
#include "output/textexport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

namespace {

// Answers questions from a queue and keeps every text shown.
class TScriptedReporter final : public IReporter
{
public:
    void ShowInfo(const QString& text) override { log << text; }
    void ShowError(const QString& text) override { log << QStringLiteral("error: ") + text; }
    bool AskYesNo(const QString& text) override
    {
        log << text;
        return answerYes;
    }
    // Three-way questions always get Cancel.
    Answer AskYesNoCancel(const QString&) override { return Cancel; }
    QStringList log;
    // Answer to the overwrite question, no by default; tests set it to reach the replace path.
    bool answerYes = false;
};

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Cancels while the given item is written, as a click on Cancel during that item would.
class TCancellingExport final : public TExportAscii
{
public:
    // Value of Count at which Cancel is called, checked after each item the base class writes.
    int cancelAfter = -1;
    void WriteItem(const TDataItem& item) override
    {
        TExportAscii::WriteItem(item);
        // Cancel comes after the base write, so the item that brings Count to cancelAfter is still
        // in the file: three of ten lines remain.
        if (Count == cancelAfter)
            Cancel();
    }
};

} // namespace

class TestTextExport final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TBookRoot> m_root;
    std::unique_ptr<TColumnFieldRefList> m_fields;
    TScriptedReporter m_reporter;
    // Reporter that was active before init, put back in cleanup.
    IReporter* m_previous = nullptr;

    TBook* AddBook(const QString& title, const QString& isbn, const QString& notes = {})
    {
        TBook* book = m_root->AddBook();
        book->MainSection().Title = title;
        book->ISBN = isbn;
        book->MainSection().Notes = notes;
        return book;
    }

    QString Path(const QString& name) const { return m_dir->filePath(name); }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_root = std::make_unique<TBookRoot>();
        // Field list at item level 2 over the collection's meta info. Title, ISBN and notes, in
        // that order, give the three values of every expected line.
        m_fields = std::make_unique<TColumnFieldRefList>(nullptr, 2, &m_root->MetaInfo());
        for (int id : {fidTitle, fidISBN, fidNotes})
            m_fields->AddColumnField(m_root->MetaInfo().FieldByID(id), 100);
        // The reporter object lives across tests, so its log and answer are reset here.
        m_reporter = {};
        // SetReporter returns the reporter it replaces, which cleanup restores.
        m_previous = SetReporter(&m_reporter);
    }
    void cleanup() { SetReporter(m_previous); }

    void lineFormat_data()
    {
        // Each row gives delimiter, qualifier, line-break replacement, title and notes, and the
        // ISBN is always 1. With an empty qualifier values are written bare, so quotes stay single
        // and a comma in a value adds a column.
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<QString>("qualifier");
        QTest::addColumn<QString>("lineBreak");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("expected");
        const QString q = QStringLiteral("\"");
        QTest::newRow("comma, double quote") << "," << q << " "
                                             << "Dune"
                                             << "n"
                                             << "\"Dune\",\"1\",\"n\"";
        QTest::newRow("semicolon, apostrophe") << ";"
                                               << "'"
                                               << " "
                                               << "Dune"
                                               << ""
                                               << "'Dune';'1';''";
        QTest::newRow("tab, none") << "\t"
                                   << ""
                                   << " "
                                   << "Dune"
                                   << ""
                                   << "Dune\t1\t";
        QTest::newRow("space, none") << " "
                                     << ""
                                     << " "
                                     << "Dune"
                                     << "x"
                                     << "Dune 1 x";
        QTest::newRow("none: a comma makes an extra column") << ","
                                                             << ""
                                                             << " "
                                                             << "Dune, Book 1"
                                                             << ""
                                                             << "Dune, Book 1,1,";
        QTest::newRow("qualifier inside a value is doubled") << "," << q << " "
                                                             << "Say \"Hi\""
                                                             << ""
                                                             << "\"Say \"\"Hi\"\"\",\"1\",\"\"";
        QTest::newRow("apostrophe doubled") << ","
                                            << "'"
                                            << " "
                                            << "O'Brien"
                                            << ""
                                            << "'O''Brien','1',''";
        QTest::newRow("none keeps the quote") << ","
                                              << ""
                                              << " "
                                              << "Say \"Hi\""
                                              << ""
                                              << "Say \"Hi\",1,";
        QTest::newRow("CR LF to space") << "," << q << " "
                                        << "A"
                                        << "one\r\ntwo"
                                        << "\"A\",\"1\",\"one two\"";
        // Input a CR b LF c CR LF d with the two-character marker gives a, b, c, d joined by one
        // marker each, so CR LF counts as a single break.
        QTest::newRow("lone CR and LF to marker, once per break") << "," << q << "\\n"
                                                                  << "A"
                                                                  << "a\rb\nc\r\nd"
                                                                  << "\"A\",\"1\",\"a\\nb\\nc\\nd\"";
        QTest::newRow("LF kept as CR LF") << "," << q << "\r\n"
                                          << "A"
                                          << "a\nb"
                                          << "\"A\",\"1\",\"a\r\nb\"";
        QTest::newRow("tabs and delimiters stay inside qualifiers") << "," << q << " "
                                                                    << "a\tb,c"
                                                                    << ""
                                                                    << "\"a\tb,c\",\"1\",\"\"";
        QTest::newRow("non-Latin text as UTF-8") << "," << q << " "
                                                 << "Война и мир ✓"
                                                 << ""
                                                 << "\"Война и мир ✓\",\"1\",\"\"";
    }
    void lineFormat()
    {
        QFETCH(QString, delimiter);
        QFETCH(QString, qualifier);
        QFETCH(QString, lineBreak);
        QFETCH(QString, title);
        QFETCH(QString, notes);
        QFETCH(QString, expected);
        AddBook(title, QStringLiteral("1"), notes);
        TExportAscii exporter;
        exporter.Items = &m_root->Books();
        exporter.Fields = m_fields.get();
        exporter.FileName = Path(QStringLiteral("out.txt"));
        exporter.Delimiter = delimiter;
        exporter.Qualifier = qualifier;
        exporter.LineBreak = lineBreak;
        // The int maximum as item limit exports every item; ttFile writes to FileName.
        QVERIFY(exporter.Run(std::numeric_limits<int>::max(), TExport::ttFile));
        // Every line ends in CR LF, including the last one.
        QCOMPARE(QString::fromUtf8(ReadBytes(exporter.FileName)), expected + QStringLiteral("\r\n"));
        // The closing message counts the items and quotes the file name.
        QCOMPARE(m_reporter.log.last(), QStringLiteral("1 Items exported to \"%1\"").arg(exporter.FileName));
    }

    void fieldNamesRowAndByteOrderMark()
    {
        for (int i = 0; i < 10; ++i)
            AddBook(QStringLiteral("Book %1").arg(i), QString::number(i));
        // A label with quotes checks that the header row is escaped like values: My ""Notes""
        // inside qualifiers.
        m_root->MetaInfo().FieldByID(fidNotes)->SetLabel(QStringLiteral("My \"Notes\""));
        TExportAscii exporter;
        exporter.Items = &m_root->Books();
        exporter.Fields = m_fields.get();
        exporter.FileName = Path(QStringLiteral("names.csv"));
        exporter.IncludeFieldNames = true;
        exporter.ByteOrderMark = true;
        QVERIFY(exporter.Run(std::numeric_limits<int>::max(), TExport::ttFile));
        const QByteArray bytes = ReadBytes(exporter.FileName);
        // The UTF-8 byte order mark comes first, then the header row. Eleven CR LF pairs are one
        // header plus ten items.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF\"Title\",\"ISBN\",\"My \"\"Notes\"\"\"\r\n"));
        QCOMPARE(bytes.count("\r\n"), 11);
        QCOMPARE(m_reporter.log.last(), QStringLiteral("10 Items exported to \"%1\"").arg(exporter.FileName));
    }

    void previewShowsAtMostTwentyFiveLines()
    {
        for (int i = 0; i < 30; ++i)
            AddBook(QStringLiteral("Book %1").arg(i), QString::number(i));
        TExportAscii exporter;
        exporter.Items = &m_root->Books();
        exporter.Fields = m_fields.get();
        exporter.IncludeFieldNames = true;
        // A limit of 25 with the header gives 26 preview lines, the last being Book 24. No message
        // is shown, and View returns false.
        QVERIFY(exporter.Run(25, TExport::ttPreview));
        QCOMPARE(exporter.PreviewLines.size(), 26);
        QCOMPARE(exporter.PreviewLines.last(), QStringLiteral("\"Book 24\",\"24\",\"\""));
        QVERIFY(!exporter.View());
        QVERIFY(m_reporter.log.isEmpty());
    }

    void cancelAfterThreeOfTenKeepsThreeLines()
    {
        for (int i = 0; i < 10; ++i)
            AddBook(QStringLiteral("Book %1").arg(i), QString::number(i));
        TColumnFieldRefList fields(nullptr, 2, &m_root->MetaInfo());
        // A single title column, so each line is just a quoted title.
        fields.AddColumnField(m_root->MetaInfo().FieldByID(fidTitle), 100);
        TCancellingExport exporter;
        exporter.Items = &m_root->Books();
        exporter.Fields = &fields;
        exporter.FileName = Path(QStringLiteral("cancel.txt"));
        exporter.cancelAfter = 3;
        // A cancelled export still counts as a successful run and reports the three items it
        // wrote.
        QVERIFY(exporter.Run(std::numeric_limits<int>::max(), TExport::ttFile));
        QVERIFY(exporter.Cancelled);
        QCOMPARE(exporter.Count, 3);
        QCOMPARE(ReadBytes(exporter.FileName), QByteArray("\"Book 0\"\r\n\"Book 1\"\r\n\"Book 2\"\r\n"));
        QCOMPARE(m_reporter.log.last(), QStringLiteral("3 Items exported to \"%1\"").arg(exporter.FileName));
    }

    void existingFileIsReplacedOnlyWhenAnsweredYes()
    {
        AddBook(QStringLiteral("New"), QStringLiteral("1"));
        const QString path = Path(QStringLiteral("old.txt"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old contents");
        old.close();
        TExportAscii exporter;
        exporter.Items = &m_root->Books();
        exporter.Fields = m_fields.get();
        exporter.FileName = path;
        // The reporter answers no, so Run fails after asking and the old contents stay. The second
        // run, answered yes, replaces them.
        QVERIFY(!exporter.Run(std::numeric_limits<int>::max(), TExport::ttFile));
        QCOMPARE(
            m_reporter.log.first(), QStringLiteral("File %1 already exists, do you want to overwrite it?").arg(path));
        QCOMPARE(ReadBytes(path), QByteArray("old contents"));
        m_reporter.answerYes = true;
        QVERIFY(exporter.Run(std::numeric_limits<int>::max(), TExport::ttFile));
        QCOMPARE(ReadBytes(path), QByteArray("\"New\",\"1\",\"\"\r\n"));
    }

    void unwritableTargetsGiveTheMessageAndNoFile_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("a folder") << QStringLiteral("folder");
        QTest::newRow("missing folder") << QStringLiteral("missing/out.txt");
        QTest::newRow("read-only folder") << QStringLiteral("readonly/out.txt");
    }
    // Three targets that cannot be opened for writing: an existing folder, a file in a folder that
    // does not exist, and a file in a folder without write permission. Run must fail with the
    // error message and leave no file.
    void unwritableTargetsGiveTheMessageAndNoFile()
    {
        QFETCH(QString, target);
        QDir(m_dir->path()).mkpath(QStringLiteral("folder"));
        QDir(m_dir->path()).mkpath(QStringLiteral("readonly"));
        QFile::setPermissions(Path(QStringLiteral("readonly")), QFile::ReadOwner | QFile::ExeOwner);
        // With rights that ignore folder permissions the read-only row would succeed, so only that
        // row is skipped.
        if (QFileInfo(Path(QStringLiteral("readonly"))).isWritable() && target.startsWith(QLatin1String("readonly")))
            QSKIP("running with rights that ignore folder permissions");
        AddBook(QStringLiteral("A"), QStringLiteral("1"));
        m_reporter.answerYes = true;
        TExportAscii exporter;
        exporter.Items = &m_root->Books();
        exporter.Fields = m_fields.get();
        exporter.FileName = Path(target);
        QVERIFY(!exporter.Run(std::numeric_limits<int>::max(), TExport::ttFile));
        QVERIFY(m_reporter.log.last().startsWith(
            QStringLiteral("error: Could not create export file: \"%1\"").arg(exporter.FileName)));
        QVERIFY(!QFileInfo(exporter.FileName).isFile());
        // Write permission is given back so the temporary folder can be removed.
        QFile::setPermissions(Path(QStringLiteral("readonly")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void longValuesAreWrittenWhole()
    {
        // Ten thousand x characters followed by a quote, an LF and a comma. With default settings
        // the quote doubles, the LF becomes a space and the comma stays inside the qualifiers, and
        // nothing is cut off.
        const QString longText = QString(10000, QLatin1Char('x')) + QStringLiteral("\"\n,");
        AddBook(longText, QStringLiteral("1"), longText);
        TExportAscii exporter;
        exporter.Items = &m_root->Books();
        exporter.Fields = m_fields.get();
        exporter.FileName = Path(QStringLiteral("long.txt"));
        QVERIFY(exporter.Run(std::numeric_limits<int>::max(), TExport::ttFile));
        const QString formatted = QString(10000, QLatin1Char('x')) + QStringLiteral("\"\" ,");
        QCOMPARE(
            QString::fromUtf8(ReadBytes(exporter.FileName)), QStringLiteral("\"%1\",\"1\",\"%1\"\r\n").arg(formatted));
    }
};

QTEST_GUILESS_MAIN(TestTextExport)
#include "tst_textexport.moc"
