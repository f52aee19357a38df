/*
 * Exercises the text, path and file helpers of util/helpers.h: version strings, HTML escaping and
 * unescaping, plurals, ISBN check digits, file-name cleaning, quoting, absolute paths, path
 * resolution and the replacement of a saved file. Most cases are data tables of input and expected
 * output. The file cases work in a QTemporaryDir, so each starts in an empty folder that is
 * removed afterwards, and writeFile and readFile set up and inspect the files there.
 */
#include "util/helpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // True only if the file opened and every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing file reads as "<missing>", so a comparison against expected content fails visibly
    // instead of matching empty data.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TestHelpers final : public QObject
{
    Q_OBJECT

private slots:
    void versionTextDropsZeroRelease()
    {
        // The build's version is 1.0.0.
        QCOMPARE(GetVersionText(), QStringLiteral("1.0"));
        QCOMPARE(GetApplicationTitle(), QStringLiteral("Vellumbrix Book Curatrix 1.0"));
        // The build is the fourth number of the version; the project's version has three.
        QCOMPARE(GetBuildText(), QStringLiteral("0"));
    }

    void htmlEscape_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Tom Sawyer"
                               << "Tom Sawyer";
        // Angle brackets, double quotes and the ampersand are all replaced by named entities.
        QTest::newRow("all four") << "<a href=\"x\">B&N</a>"
                                  << "&lt;a href=&quot;x&quot;&gt;B&amp;N&lt;/a&gt;";
        // The ampersand is escaped before the others, so an entity already in the text becomes
        // "&amp;lt;" rather than staying an entity.
        QTest::newRow("ampersand first, no double escape") << "&lt;"
                                                           << "&amp;lt;";
        QTest::newRow("apostrophe kept") << "O'Brien"
                                         << "O'Brien";
    }

    void htmlEscape()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(HtmlEscape(text), expected);
    }

    void htmlUnescape_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("named") << "&lt;b&gt; &quot;x&quot; A&amp;B"
                               << "<b> \"x\" A&B";
        QTest::newRow("nbsp is a space") << "a&nbsp;b"
                                         << "a b";
        // A decoded "&amp;" is not decoded again, so "&amp;lt;" ends as the text "&lt;".
        QTest::newRow("escaped entity stays text") << "&amp;lt;"
                                                   << "&lt;";
        QTest::newRow("decimal and hex") << "&#65;&#x42;&#X43;"
                                         << "ABC";
        // Numeric references above FFFF hex, such as 128214, become a surrogate pair in the
        // QString.
        QTest::newRow("non-Latin") << "&#233;t&#xE9; &#128214;" << QString::fromUtf8("été 📖");
        // Numeric decoding repeats: "&#38;#65;" first gives "&#65;", which then gives "A"; in the
        // next row the decoded "#" completes "&#66;".
        QTest::newRow("repeated until none left") << "&#38;#65;"
                                                  << "A";
        QTest::newRow("reference completed by decoded char") << "&&#35;66;"
                                                             << "B";
        // Values that are too large, zero or a lone surrogate each become a single space.
        QTest::newRow("too large is space") << "a&#9999999999;b"
                                            << "a b";
        QTest::newRow("zero is space") << "a&#0;b"
                                       << "a b";
        QTest::newRow("surrogate is space") << "a&#xD800;b"
                                            << "a b";
        // References without digits or without the closing ";" stay as written.
        QTest::newRow("not a reference") << "&#; &#x; &#12 &#abc;"
                                         << "&#; &#x; &#12 &#abc;";
        QTest::newRow("percent") << "%41%2fz"
                                 << "A/z";
        // Consecutive percent bytes are decoded together as UTF-8, and bytes that are not valid
        // UTF-8 are read as Latin-1, so "%E9" gives "é".
        QTest::newRow("percent UTF-8 run") << "caf%C3%A9" << QString::fromUtf8("café");
        QTest::newRow("percent invalid UTF-8 as Latin-1") << "%E9t%E9" << QString::fromUtf8("été");
        // Percent decoding follows reference decoding: "&#37;41" first gives "%41" and then "A".
        QTest::newRow("percent after references") << "&#37;41"
                                                  << "A";
        // A percent sign without two hex digits after it is left alone.
        QTest::newRow("lone percent") << "100% %4 %G1"
                                      << "100% %4 %G1";
    }

    void htmlUnescape()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(HtmlUnescape(text), expected);
    }

    void plural_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        // A count of 1 keeps the word and 0 takes the plural; words ending in "s" or "ch" take
        // "es", and "y" becomes "ies".
        QTest::newRow("one") << "book" << 1 << "book";
        QTest::newRow("one y") << "copy" << 1 << "copy";
        QTest::newRow("zero") << "book" << 0 << "books";
        QTest::newRow("s") << "class" << 2 << "classes";
        QTest::newRow("ch") << "church" << 3 << "churches";
        QTest::newRow("y") << "copy" << 2 << "copies";
        QTest::newRow("other") << "book" << 5 << "books";
    }

    void plural()
    {
        QFETCH(QString, word);
        QFETCH(int, count);
        QFETCH(QString, expected);
        QCOMPARE(Plural(word, count), expected);
    }

    void isbnCheckDigit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The expected digits follow the ISBN-10 rule: the nine digits weighted 10 down to 2 give
        // 0+27+0+42+24+0+24+3+10 = 130, 130 mod 11 is 9, and 11 - 9 gives check digit 2.
        QTest::newRow("digit") << "030640615"
                               << "0306406152";
        // Here the weighted sum is 199, 199 mod 11 is 1, and 11 - 1 = 10, which is written as "X".
        QTest::newRow("X") << "080442957"
                           << "080442957X";
        // A sum of 0 gives 11, which is written as the digit 0.
        QTest::newRow("zero") << "000000000"
                              << "0000000000";
        // Only exactly nine digits get a digit appended; ten digits, eight digits, a letter or
        // empty text come back unchanged.
        QTest::newRow("ten digits kept") << "0306406152"
                                         << "0306406152";
        QTest::newRow("eight digits kept") << "03064061"
                                           << "03064061";
        QTest::newRow("letter kept") << "03064061A"
                                     << "03064061A";
        QTest::newRow("empty kept") << ""
                                    << "";
    }

    void isbnCheckDigit()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(AppendISBNCheckDigit(text), expected);
    }

    void validFileName()
    {
        QCOMPARE(
            ValidFileName(QStringLiteral("a\"b*c/d:e<f>g?h\\i|j k.txt")), QStringLiteral("a_b_c_d_e_f_g_h_i_j k.txt"));
    }

    void quoteIfSpaced_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no space") << "file.vlb"
                                  << "file.vlb";
        QTest::newRow("space") << "my file.vlb"
                               << "\"my file.vlb\"";
        // Text already in quotes is not quoted again, and empty text stays empty.
        QTest::newRow("already quoted") << "\"my file.vlb\""
                                        << "\"my file.vlb\"";
        QTest::newRow("empty") << ""
                               << "";
    }

    void quoteIfSpaced()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(QuoteIfSpaced(text), expected);
    }

    void isAbsolutePath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("absolute");
        // A drive letter with either slash, a double backslash and a leading slash count as
        // absolute; "C:a.jpg" and a single leading backslash do not.
        QTest::newRow("drive") << "C:\\Books\\a.vlb" << true;
        QTest::newRow("drive forward slash") << "C:/Books/a.vlb" << true;
        QTest::newRow("UNC") << "\\\\server\\share\\a.jpg" << true;
        QTest::newRow("unix") << "/home/a.jpg" << true;
        QTest::newRow("drive relative") << "C:a.jpg" << false;
        QTest::newRow("relative backslash") << "Images\\a.jpg" << false;
        QTest::newRow("single backslash") << "\\Images\\a.jpg" << false;
        QTest::newRow("plain") << "a.jpg" << false;
        QTest::newRow("empty") << "" << false;
    }

    void isAbsolutePath()
    {
        QFETCH(QString, path);
        QFETCH(bool, absolute);
        QCOMPARE(IsAbsolutePath(path), absolute);
    }

    void resolvePath_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("expected");
        QTest::newRow("separator added") << "a.jpg"
                                         << "/data"
                                         << "/data/a.jpg";
        QTest::newRow("separator present") << "a.jpg"
                                           << "/data/"
                                           << "/data/a.jpg";
        // Backslashes of a stored relative path become forward slashes when it is joined to the
        // base.
        QTest::newRow("stored backslashes") << "Images\\covers\\a.jpg"
                                            << "/data/"
                                            << "/data/Images/covers/a.jpg";
        QTest::newRow("absolute kept") << "/other/a.jpg"
                                       << "/data"
                                       << "/other/a.jpg";
        // A drive path is returned unchanged, not joined to the base.
        QTest::newRow("drive kept") << "C:\\Images\\a.jpg"
                                    << "/data"
                                    << "C:\\Images\\a.jpg";
        QTest::newRow("empty base") << "a.jpg"
                                    << ""
                                    << "a.jpg";
        QTest::newRow("empty file") << ""
                                    << "/data"
                                    << "";
    }

    void resolvePath()
    {
        QFETCH(QString, file);
        QFETCH(QString, base);
        QFETCH(QString, expected);
        // exists starts true so the check below proves ResolvePath writes false for each file that
        // is not there.
        bool exists = true;
        QCOMPARE(ResolvePath(file, base, &exists), expected);
        QVERIFY(!exists);
    }

    void resolvePathFindsStoredWindowsRelativeFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Images")));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("Images/cover.jpg")), "jpg"));

        bool exists = false;
        // The stored Windows-style relative path is found on disk under the base folder.
        const QString resolved = ResolvePath(QStringLiteral("Images\\cover.jpg"), dir.path(), &exists);
        QVERIFY(exists);
        QCOMPARE(resolved, dir.filePath(QStringLiteral("Images/cover.jpg")));

        // A folder is no file.
        ResolvePath(QStringLiteral("Images"), dir.path(), &exists);
        QVERIFY(!exists);
    }

    void safeReplaceFileReplacesTarget()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString target = dir.filePath(QStringLiteral("books.vlb"));
        const QString newFile = dir.filePath(QStringLiteral("books.new"));
        QVERIFY(writeFile(target, "old"));
        QVERIFY(writeFile(newFile, "new"));
        // A "<name>tmp" beside it may be the only intact copy of an older save: it is left alone.
        QVERIFY(writeFile(target + QStringLiteral("tmp"), "stale"));

        QString error;
        // On failure the error text is shown as the test message.
        QVERIFY2(SafeReplaceFile(newFile, target, &error), qPrintable(error));
        QCOMPARE(readFile(target), QByteArray("new"));
        // The new file is moved into place, so it no longer exists under its own name.
        QVERIFY(!QFile::exists(newFile));
        QCOMPARE(readFile(target + QStringLiteral("tmp")), QByteArray("stale"));
    }

    void safeReplaceFileCreatesMissingTarget()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString target = dir.filePath(QStringLiteral("books.vlb"));
        const QString newFile = dir.filePath(QStringLiteral("books.new"));
        QVERIFY(writeFile(newFile, "new"));

        QVERIFY(SafeReplaceFile(newFile, target));
        QCOMPARE(readFile(target), QByteArray("new"));
    }

    void safeReplaceFileRefusesReadOnlyTarget()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString target = dir.filePath(QStringLiteral("books.vlb"));
        const QString newFile = dir.filePath(QStringLiteral("books.new"));
        QVERIFY(writeFile(target, "old"));
        QVERIFY(writeFile(newFile, "new"));
        // Tests may run as root, which ignores the mode bits; the rule looks at the bits.
        QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ReadGroup));

        QString error;
        QVERIFY(!SafeReplaceFile(newFile, target, &error));
        // The refusal names the target in a fixed message, and neither file is touched.
        QCOMPARE(error, QStringLiteral("Cannot write to file %1: file is read-only.").arg(target));
        QCOMPARE(readFile(target), QByteArray("old"));
        QCOMPARE(readFile(newFile), QByteArray("new"));
        // No "tmp" copy is left behind after the refusal.
        QVERIFY(!QFile::exists(target + QStringLiteral("tmp")));
        // Write permission is given back to the target before the temporary folder is removed.
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    void safeReplaceFileRestoresOldFileWhenMoveFails()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString target = dir.filePath(QStringLiteral("books.vlb"));
        QVERIFY(writeFile(target, "old"));

        QString error;
        // The source does not exist, so the move fails; the target keeps its old content and no
        // "tmp" copy remains.
        QVERIFY(!SafeReplaceFile(dir.filePath(QStringLiteral("does-not-exist.new")), target, &error));
        QVERIFY(error.startsWith(QStringLiteral("Cannot write to file %1").arg(target)));
        QCOMPARE(readFile(target), QByteArray("old"));
        QVERIFY(!QFile::exists(target + QStringLiteral("tmp")));
    }
};

// QTEST_GUILESS_MAIN starts a QCoreApplication, as these helpers need no widgets.
QTEST_GUILESS_MAIN(TestHelpers)
#include "testhelpers.moc"
