// The layout flags of every file version, as one table: a changed rule shows here first.

#include "model/fileversion.h"

#include <QStringList>
#include <QTest>

namespace {

// The names of the flags that are set.
QStringList setFlags(const TFileVersion& v)
{
    // The table's order fixes the order of the returned names, so each expected string in the data
    // rows lists its flags in this order. A flag left out of this table is never checked by any
    // row.
    const std::pair<const char*, bool> flags[] = {
        {"scrambledStrings", v.scrambledStrings},
        {"scrambleKey121", v.scrambleKey121},
        {"nextIDAfterHeader", v.nextIDAfterHeader},
        {"ignoredBlock", v.ignoredBlock},
        {"nextIDAfterItems", v.nextIDAfterItems},
        {"nextIndexStored", v.nextIndexStored},
        {"loansStored", v.loansStored},
        {"thumbnailStrip", v.thumbnailStrip},
        {"bookBitmaps", v.bookBitmaps},
        {"lookupIndexStored", v.lookupIndexStored},
        {"oldLookupStrings", v.oldLookupStrings},
        {"textAndDisplayName", v.textAndDisplayName},
        {"oldSortStrings", v.oldSortStrings},
        {"lookupURLStored", v.lookupURLStored},
        {"firstNameStored", v.firstNameStored},
    };
    QStringList names;
    // Only set flags are added, so a version with no flag set yields an empty list and an empty
    // joined string.
    for (const auto& [name, set] : flags) {
        if (set)
            names.append(QString::fromLatin1(name));
    }
    return names;
}

} // namespace

class TestFileVersion final : public QObject
{
    Q_OBJECT

private slots:
    void layoutFlagsPerVersion_data();
    void layoutFlagsPerVersion();
};

// Each row gives a file version, a data version, the expected set flags joined by single spaces,
// and the expected ignoredBlockIntegers.
void TestFileVersion::layoutFlagsPerVersion_data()
{
    QTest::addColumn<int>("file");
    QTest::addColumn<int>("data");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<int>("ignoredIntegers");

    const QString old = QStringLiteral("scrambledStrings nextIDAfterHeader ignoredBlock bookBitmaps lookupIndexStored "
                                       "oldLookupStrings oldSortStrings");
    // Version 99 differs from 100 only in lacking lookupIndexStored.
    QTest::newRow("99") << 99 << 100
                        << QStringLiteral(
                               "scrambledStrings nextIDAfterHeader ignoredBlock bookBitmaps oldLookupStrings "
                               "oldSortStrings")
                        << 1;
    QTest::newRow("100") << 100 << 100 << old << 1;
    // With file 100, a data version of 300 adds textAndDisplayName, so the data version can change
    // the flags. At 120 the same data version changes nothing, as the row with data 300 below
    // shows.
    QTest::newRow("100, data 300") << 100 << 300
                                   << QStringLiteral("scrambledStrings nextIDAfterHeader ignoredBlock bookBitmaps "
                                                     "lookupIndexStored oldLookupStrings textAndDisplayName "
                                                     "oldSortStrings")
                                   << 1;
    // From 110, nextIDAfterItems takes the place of nextIDAfterHeader and the ignored integer
    // count goes from 1 to 2.
    QTest::newRow("110") << 110 << 100
                         << QStringLiteral("scrambledStrings ignoredBlock nextIDAfterItems nextIndexStored bookBitmaps "
                                           "lookupIndexStored oldLookupStrings oldSortStrings")
                         << 2;
    // 111 drops ignoredBlock, nextIDAfterItems and oldSortStrings yet still expects 2 ignored
    // integers, so the count is checked apart from the flag.
    QTest::newRow("111") << 111 << 100
                         << QStringLiteral("scrambledStrings nextIndexStored bookBitmaps lookupIndexStored "
                                           "oldLookupStrings")
                         << 2;
    // 120 brings ignoredBlock and nextIDAfterItems back, drops both old string flags and adds
    // firstNameStored.
    QTest::newRow("120") << 120 << 100
                         << QStringLiteral("scrambledStrings ignoredBlock nextIDAfterItems nextIndexStored bookBitmaps "
                                           "lookupIndexStored firstNameStored")
                         << 2;
    QTest::newRow("120, data 300") << 120 << 300
                                   << QStringLiteral("scrambledStrings ignoredBlock nextIDAfterItems nextIndexStored "
                                                     "bookBitmaps lookupIndexStored firstNameStored")
                                   << 2;
    // 121 adds scrambleKey121 and again drops ignoredBlock and nextIDAfterItems.
    QTest::newRow("121") << 121 << 100
                         << QStringLiteral("scrambledStrings scrambleKey121 nextIndexStored bookBitmaps "
                                           "lookupIndexStored firstNameStored")
                         << 2;
    QTest::newRow("130") << 130 << 200
                         << QStringLiteral("scrambledStrings scrambleKey121 nextIndexStored loansStored bookBitmaps "
                                           "lookupIndexStored lookupURLStored firstNameStored")
                         << 2;
    // 140 is the first version in the table without scrambled strings.
    QTest::newRow("140") << 140 << 200
                         << QStringLiteral("nextIndexStored loansStored bookBitmaps lookupIndexStored lookupURLStored "
                                           "firstNameStored")
                         << 2;
    // The current layout differs from 140 only by thumbnailStrip in place of bookBitmaps.
    const QString current = QStringLiteral("nextIndexStored loansStored thumbnailStrip lookupIndexStored "
                                           "lookupURLStored firstNameStored");
    QTest::newRow("150") << 150 << 210 << current << 2;
    // A negative file version gives the current flags and, by the check on version.file below,
    // reports kCurrentFileVersion as its file.
    QTest::newRow("no header read") << -1 << 210 << current << 2;
}

void TestFileVersion::layoutFlagsPerVersion()
{
    QFETCH(int, file);
    QFETCH(int, data);
    QFETCH(QString, flags);
    QFETCH(int, ignoredIntegers);

    const TFileVersion version = FileVersionOf(file, data);
    // Comparing joined strings checks both which flags are set and their order.
    QCOMPARE(setFlags(version).join(u' '), flags);
    QCOMPARE(version.ignoredBlockIntegers, ignoredIntegers);
    QCOMPARE(version.file, file < 0 ? kCurrentFileVersion : file);
    QCOMPARE(version.data, data);
    // This check does not depend on the row: a default TFileVersion must carry the same flags as
    // the one-argument FileVersionOf for the current version.
    QCOMPARE(setFlags(TFileVersion()), setFlags(FileVersionOf(kCurrentFileVersion)));
}

QTEST_GUILESS_MAIN(TestFileVersion)
#include "tst_fileversion.moc"
