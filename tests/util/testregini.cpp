/*
 * Round-trips values through TRegIniFile and checks what comes back. init gives each test a fresh
 * temporary folder and a settings file in it, and cleanup removes them again. Tests write through
 * m_ini and then usually call reopen, which syncs and destroys that accessor and opens a new one,
 * so the checks read what actually reached the file. The cases cover awkward strings, typed
 * values, defaults for missing or unreadable values, section and key names with special
 * characters, subsections, erasing and deleting, and the day-number form of date-times.
 */
#include "util/regini.h"

#include "support/testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace {

// A fresh accessor on the same file, so that values are checked after a real write and read.
std::unique_ptr<TRegIniFile> reopen(std::unique_ptr<TRegIniFile>& ini)
{
    // The file name is taken before the accessor is destroyed.
    const QString file = ini->FileName();
    // A failed sync returns null, so the caller's QVERIFY(ini) fails instead of reading whatever
    // is on disk.
    if (!ini->Sync())
        return nullptr;
    // The old accessor is destroyed before the new one opens the file, and the caller's pointer is
    // left empty.
    ini.reset();
    return std::make_unique<TRegIniFile>(file);
}

} // namespace

class TestRegIniFile final : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // emplace replaces any earlier folder with a new QTemporaryDir; isValid checks that it was
        // actually created.
        QVERIFY(m_dir.emplace().isValid());
        m_ini = std::make_unique<TRegIniFile>(testsupport::settingsIn(*m_dir));
    }

    void cleanup()
    {
        // The accessor goes before the folder it writes into.
        m_ini.reset();
        m_dir.reset();
    }

    void stringsRoundTrip_data()
    {
        QTest::addColumn<QString>("value");
        // Each row carries characters that INI syntax or QSettings give meaning to, such as
        // commas, "@", ";", "=", quotes, outer spaces and line breaks.
        QTest::newRow("plain") << "C:\\Books\\demo.vlb";
        QTest::newRow("empty") << "";
        QTest::newRow("comma") << "Smith, John";
        QTest::newRow("at sign") << "@ByteArray(x)";
        QTest::newRow("semicolon and equals") << "a=b; c";
        QTest::newRow("quotes") << "\"quoted\"";
        QTest::newRow("outer spaces") << "  padded  ";
        QTest::newRow("line break") << "line\r\nbreak";
        QTest::newRow("unicode") << QString::fromUtf8("Ünïcødé ✓ 本");
        // "007" must come back as text with its leading zeros.
        QTest::newRow("number-like") << "007";
    }

    void stringsRoundTrip()
    {
        QFETCH(QString, value);
        m_ini->WriteString("Settings", "Value", value);
        auto ini = reopen(m_ini);
        QVERIFY(ini);
        QCOMPARE(ini->ReadString("Settings", "Value", "default"), value);
    }

    void typedValuesRoundTrip()
    {
        const QDateTime when(QDate(2024, 2, 29), QTime(13, 45, 30, 250));
        // The length is given explicitly because the bytes contain zeros, at which the plain char
        // pointer constructor would stop.
        const QByteArray placement("\x2c\x00\x00\x00\x01\xff\x7f", 7);
        m_ini->WriteInteger("Settings", "Runs", -42);
        m_ini->WriteBool("Settings", "AutoBackup", false);
        m_ini->WriteBool("Settings", "ConfirmItemRemoval", true);
        m_ini->WriteFloat("Settings", "Rate", 0.1);
        m_ini->WriteFloat("Settings", "Big", 1.5e300);
        m_ini->WriteDateTime("Settings", "LastUpdateCheck", when);
        m_ini->WriteBinary("fmMain", "Placement", placement);

        auto ini = reopen(m_ini);
        QVERIFY(ini);
        QCOMPARE(ini->ReadInteger("Settings", "Runs", 0), -42);
        QCOMPARE(ini->ReadBool("Settings", "AutoBackup", true), false);
        QCOMPARE(ini->ReadBool("Settings", "ConfirmItemRemoval", false), true);
        // Both floats are compared exactly, so they must be stored without losing precision.
        QCOMPARE(ini->ReadFloat("Settings", "Rate", 0), 0.1);
        QCOMPARE(ini->ReadFloat("Settings", "Big", 0), 1.5e300);
        QCOMPARE(ini->ReadDateTime("Settings", "LastUpdateCheck", {}), when);
        QCOMPARE(ini->ReadBinary("fmMain", "Placement"), placement);
        // Booleans are kept as the integers 0 and 1.
        QCOMPARE(ini->ReadInteger("Settings", "ConfirmItemRemoval", -1), 1);
    }

    void missingValuesGiveDefaults()
    {
        const QDateTime fallback(QDate(2001, 1, 1), QTime(0, 0));
        QCOMPARE(m_ini->ReadString("Nope", "Value", "dflt"), QStringLiteral("dflt"));
        QCOMPARE(m_ini->ReadInteger("Nope", "Value", 21), 21);
        QCOMPARE(m_ini->ReadBool("Nope", "Value", true), true);
        QCOMPARE(m_ini->ReadFloat("Nope", "Value", 2.5), 2.5);
        QCOMPARE(m_ini->ReadDateTime("Nope", "Value", fallback), fallback);
        // ReadBinary also falls back to the default it is given.
        QCOMPARE(m_ini->ReadBinary("Nope", "Value", "xy"), QByteArray("xy"));
        QVERIFY(!m_ini->ValueExists("Nope", "Value"));
        QVERIFY(!m_ini->SectionExists("Nope"));
    }

    void unreadableValuesGiveDefaults()
    {
        m_ini->WriteString("Settings", "Text", "abc");
        m_ini->WriteString("Settings", "Fraction", "2.5");
        m_ini->WriteString("Settings", "List", "1, 2");
        m_ini->WriteString("Settings", "Trailing", "12abc");
        auto ini = reopen(m_ini);
        QVERIFY(ini);
        // Any text that is not a whole integer gives the default: letters, "2.5", "1, 2" and
        // "12abc" alike.
        QCOMPARE(ini->ReadInteger("Settings", "Text", 7), 7);
        QCOMPARE(ini->ReadInteger("Settings", "Fraction", 7), 7);
        QCOMPARE(ini->ReadInteger("Settings", "List", 7), 7);
        QCOMPARE(ini->ReadInteger("Settings", "Trailing", 7), 7);
        QCOMPARE(ini->ReadBool("Settings", "Text", true), true);
        QCOMPARE(ini->ReadFloat("Settings", "Text", 1.25), 1.25);
        QCOMPARE(ini->ReadDateTime("Settings", "Text", {}), QDateTime());
        QCOMPARE(ini->ReadBinary("Settings", "Text", "dflt"), QByteArray("dflt"));
        // "2.5" is unreadable as an integer but valid as a float.
        QCOMPARE(ini->ReadFloat("Settings", "Fraction", 0), 2.5);
    }

    void namesRoundTrip_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("ident");
        // Rows cover spaces, backslashes as subsection separators, slash, backslash and percent
        // inside a key, QSettings' own "General" section name, and INI symbols.
        QTest::newRow("spaces") << "Version info"
                                << "Lookup Hint Shown";
        QTest::newRow("subsection") << "fmMain\\pnTree"
                                    << "Width";
        QTest::newRow("numbered subsection") << "ItemColumnFields\\0"
                                             << "Field";
        QTest::newRow("slash in ident") << "Proxy"
                                        << "http/https";
        QTest::newRow("backslash in ident") << "Settings"
                                            << "a\\b";
        QTest::newRow("percent in ident") << "Settings"
                                          << "100%2F";
        QTest::newRow("general") << "General"
                                 << "Value";
        QTest::newRow("symbols") << "Settings"
                                 << "x=y;[z] #1";
    }

    void namesRoundTrip()
    {
        QFETCH(QString, section);
        QFETCH(QString, ident);
        m_ini->WriteInteger(section, ident, 190);
        auto ini = reopen(m_ini);
        QVERIFY(ini);
        QCOMPARE(ini->ReadInteger(section, ident, 0), 190);
        QVERIFY(ini->ValueExists(section, ident));
        // The section lists just that key, read back under its original name.
        QCOMPARE(ini->ReadSection(section), QStringList {ident});
    }

    void sectionsListValuesAndSubsectionsSeparately()
    {
        m_ini->WriteInteger("ItemColumnFields", "Count", 2);
        m_ini->WriteInteger("ItemColumnFields\\0", "Field", 1);
        m_ini->WriteInteger("ItemColumnFields\\0", "Width", 100);
        m_ini->WriteInteger("ItemColumnFields\\1", "Field", 4);
        m_ini->WriteInteger("ItemColumnFields\\1\\Deep", "X", 1);
        auto ini = reopen(m_ini);
        QVERIFY(ini);

        // ReadSection returns only the values of a section, never its subsections.
        QCOMPARE(ini->ReadSection("ItemColumnFields"), QStringList {"Count"});
        // The lists are sorted before comparing because their order is not fixed.
        QStringList fields = ini->ReadSection("ItemColumnFields\\0");
        fields.sort();
        QCOMPARE(fields, (QStringList {"Field", "Width"}));
        QStringList subsections = ini->ReadSubSections("ItemColumnFields");
        subsections.sort();
        QCOMPARE(subsections, (QStringList {"0", "1"}));
        // ReadSubSections goes one level down only, so "ItemColumnFields\1" shows "Deep" but not
        // "X".
        QCOMPARE(ini->ReadSubSections("ItemColumnFields\\1"), QStringList {"Deep"});
        QVERIFY(ini->SectionExists("ItemColumnFields\\1"));
        // An empty name lists the top-level sections.
        QCOMPARE(ini->ReadSubSections(""), QStringList {"ItemColumnFields"});
        // Redundant backslashes name the same section.
        QCOMPARE(ini->ReadInteger("\\ItemColumnFields\\\\1\\", "Field", 0), 4);
    }

    void eraseSectionRemovesSubsectionsOnly()
    {
        m_ini->WriteInteger("ItemSortFields", "Count", 1);
        m_ini->WriteInteger("ItemSortFields\\0", "Field", 3);
        m_ini->WriteInteger("ItemSortFields\\0\\Deep", "X", 1);
        m_ini->WriteInteger("ItemSortFieldsOther", "Count", 5);
        m_ini->WriteInteger("Settings", "Runs", 9);

        // Erasing removes the section and everything below it, but not "ItemSortFieldsOther",
        // which only shares the prefix.
        m_ini->EraseSection("ItemSortFields");
        auto ini = reopen(m_ini);
        QVERIFY(ini);
        QVERIFY(!ini->SectionExists("ItemSortFields"));
        QVERIFY(!ini->SectionExists("ItemSortFields\\0"));
        QVERIFY(!ini->ValueExists("ItemSortFields\\0\\Deep", "X"));
        QCOMPARE(ini->ReadInteger("ItemSortFieldsOther", "Count", 0), 5);
        QCOMPARE(ini->ReadInteger("Settings", "Runs", 0), 9);

        // An empty section name does not wipe the file.
        ini->EraseSection("");
        QCOMPARE(ini->ReadInteger("Settings", "Runs", 0), 9);
    }

    void deleteKeyKeepsSubsectionOfSameName()
    {
        m_ini->WriteInteger("fmMain", "pnTree", 1);
        m_ini->WriteInteger("fmMain", "Other", 2);
        m_ini->WriteInteger("fmMain\\pnTree", "Width", 190);

        // Deleting the key "pnTree" leaves the subsection of the same name intact.
        m_ini->DeleteKey("fmMain", "pnTree");
        auto ini = reopen(m_ini);
        QVERIFY(ini);
        QVERIFY(!ini->ValueExists("fmMain", "pnTree"));
        QCOMPARE(ini->ReadInteger("fmMain", "Other", 0), 2);
        QCOMPARE(ini->ReadInteger("fmMain\\pnTree", "Width", 0), 190);
    }

    void dateTimeAsDayNumber_data()
    {
        QTest::addColumn<QDateTime>("dateTime");
        QTest::addColumn<double>("days");
        // The whole part counts days from day zero and the fraction is the time of day, so noon
        // one day later is 1.5 and six in the morning is 0.25.
        QTest::newRow("day zero") << QDateTime(QDate(1899, 12, 30), QTime(0, 0)) << 0.0;
        QTest::newRow("noon") << QDateTime(QDate(1899, 12, 31), QTime(12, 0)) << 1.5;
        QTest::newRow("modern") << QDateTime(QDate(2000, 1, 1), QTime(6, 0)) << 36526.25;
        // Before day zero the whole part counts days back while the fraction is still the time
        // after midnight, so one day back at six in the morning is -1.25, not -0.75.
        QTest::newRow("before day zero") << QDateTime(QDate(1899, 12, 29), QTime(6, 0)) << -1.25;
    }

    void dateTimeAsDayNumber()
    {
        QFETCH(QDateTime, dateTime);
        QFETCH(double, days);
        QCOMPARE(DateTimeToDouble(dateTime), days);
        QCOMPARE(DoubleToDateTime(days), dateTime);
    }

    void dayNumberRoundingToMidnightGoesToNextDay()
    {
        // 0.9999999999 of a day is less than a thousandth of a millisecond short of a whole day,
        // so it rounds to midnight of the next day rather than the last moment of the first.
        QCOMPARE(DoubleToDateTime(1.9999999999), QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
    }

private:
    // Declared before m_ini, so even without cleanup the accessor is destroyed before its folder.
    std::optional<QTemporaryDir> m_dir;
    std::unique_ptr<TRegIniFile> m_ini;
};

QTEST_GUILESS_MAIN(TestRegIniFile)
#include "testregini.moc"
