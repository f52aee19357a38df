// The one name splitter (model/personname.h) on the names that the online sources, the importers
// and the user give as "First Last" or "Last, First", and the persons that use it.

#include "model/book.h"
#include "model/personname.h"

#include <QTest>

class TestPersonName final : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the input and the expected first names, last name with suffix, "Last, First"
    // sort form and "First Last" display form.
    void splits_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last"); // with its suffix
        QTest::addColumn<QString>("sortName");
        QTest::addColumn<QString>("displayName");
        // Initials belong to the first names.
        QTest::newRow("initials") << "J. R. R. Tolkien" << "J. R. R." << "Tolkien" << "Tolkien, J. R. R."
                                  << "J. R. R. Tolkien";
        // With no spaces, the initials stay a single first-name word.
        QTest::newRow("initials without spaces")
            << "J.R.R. Tolkien" << "J.R.R." << "Tolkien" << "Tolkien, J.R.R." << "J.R.R. Tolkien";
        QTest::newRow("initials without stops") << "J R R Tolkien" << "J R R" << "Tolkien" << "Tolkien, J R R"
                                                << "J R R Tolkien";
        QTest::newRow("middle initial") << "Ursula K. Le Guin" << "Ursula K." << "Le Guin" << "Le Guin, Ursula K."
                                        << "Ursula K. Le Guin";
        QTest::newRow("middle name") << "Harriet Beecher Stowe" << "Harriet Beecher" << "Stowe"
                                     << "Stowe, Harriet Beecher" << "Harriet Beecher Stowe";
        // Particles stay with the last name.
        QTest::newRow("French particle")
            << "Antoine de Saint-Exupéry" << "Antoine" << "de Saint-Exupéry" << "de Saint-Exupéry, Antoine"
            << "Antoine de Saint-Exupéry";
        QTest::newRow("Dutch particles") << "Johannes van der Waals" << "Johannes" << "van der Waals"
                                         << "van der Waals, Johannes" << "Johannes van der Waals";
        // "Van" as the first word stays a first name rather than a particle, so the last name is
        // only Morrison.
        QTest::newRow("particle of a first word") << "Van Morrison" << "Van" << "Morrison" << "Morrison, Van"
                                                  << "Van Morrison";
        // Both Spanish surnames.
        QTest::newRow("Spanish surnames")
            << "Gabriel García Márquez" << "Gabriel" << "García Márquez" << "García Márquez, Gabriel"
            << "Gabriel García Márquez";
        // A hyphenated surname stays one word of the last name.
        QTest::newRow("Spanish patronymic") << "Arturo Pérez-Reverte" << "Arturo" << "Pérez-Reverte"
                                            << "Pérez-Reverte, Arturo" << "Arturo Pérez-Reverte";
        // "y" joins the two surnames into a single last name.
        QTest::newRow("Spanish surnames joined") << "José Ortega y Gasset" << "José" << "Ortega y Gasset"
                                                 << "Ortega y Gasset, José" << "José Ortega y Gasset";
        // Three words like "Gabriel García Márquez", but the middle word goes to the first names
        // here, so the table pins both outcomes.
        QTest::newRow("Spanish middle name")
            << "Juan Ramón Jiménez" << "Juan Ramón" << "Jiménez" << "Jiménez, Juan Ramón" << "Juan Ramón Jiménez";
        // Suffixes follow the last name.
        QTest::newRow("suffix") << "Martin Luther King Jr." << "Martin Luther" << "King Jr."
                                << "King Jr., Martin Luther" << "Martin Luther King Jr.";
        // The comma before the suffix is dropped, and the suffix is attached to the last name in
        // every form.
        QTest::newRow("suffix after a comma") << "Kurt Vonnegut, Jr." << "Kurt" << "Vonnegut Jr."
                                              << "Vonnegut Jr., Kurt" << "Kurt Vonnegut Jr.";
        // A third comma-separated part of the sort form is a suffix; it ends up after the last
        // name, as in the row above.
        QTest::newRow("suffix in the sort form") << "Vonnegut, Kurt, Jr." << "Kurt" << "Vonnegut Jr."
                                                 << "Vonnegut Jr., Kurt" << "Kurt Vonnegut Jr.";
        QTest::newRow("numeral suffix") << "Robert Smith III" << "Robert" << "Smith III" << "Smith III, Robert"
                                        << "Robert Smith III";
        // Single names, the sort form, groups, quoted words.
        QTest::newRow("single name") << "Plato" << "" << "Plato" << "Plato" << "Plato";
        // Surrounding blanks are trimmed before splitting.
        QTest::newRow("single name with blanks") << "  Homer " << "" << "Homer" << "Homer" << "Homer";
        QTest::newRow("sort form") << "Tolkien, J. R. R." << "J. R. R." << "Tolkien" << "Tolkien, J. R. R."
                                   << "J. R. R. Tolkien";
        QTest::newRow("sort form with a particle") << "Le Guin, Ursula K." << "Ursula K." << "Le Guin"
                                                   << "Le Guin, Ursula K." << "Ursula K. Le Guin";
        // A leading "The" moves behind a comma in the sort form, like first names would, while
        // First stays empty.
        QTest::newRow("group") << "The Larkspurs" << "" << "Larkspurs" << "Larkspurs, The" << "The Larkspurs";
        // A quoted run of words is one unit and keeps its quotes in every form.
        QTest::newRow("quoted first names") << "\"Mary Ann\" Jones" << "\"Mary Ann\"" << "Jones"
                                            << "Jones, \"Mary Ann\"" << "\"Mary Ann\" Jones";
        // Empty input gives empty parts and forms, without a stray comma.
        QTest::newRow("empty") << "" << "" << "" << "" << "";
    }

    void splits()
    {
        QFETCH(QString, name);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, sortName);
        QFETCH(QString, displayName);
        // Every check of a row goes through one call of the splitter.
        const TPersonNameParts parts = SplitPersonName(name);
        QCOMPARE(parts.First, first);
        QCOMPARE(parts.LastWithSuffix(), last);
        QCOMPARE(parts.SortName(), sortName);
        QCOMPARE(parts.DisplayName(), displayName);
        // The sort form and the display form split the same way again.
        const TPersonNameParts again = SplitPersonName(parts.SortName());
        QCOMPARE(again.First, parts.First);
        QCOMPARE(again.LastWithSuffix(), parts.LastWithSuffix());
        // The display form must also lead back to the same sort form, so converting between the
        // two forms never drifts.
        QCOMPARE(SplitPersonName(parts.DisplayName()).SortName(), sortName);
    }

    // Every place that splits a person's name splits it the same way.
    void personsUseTheSplitter()
    {
        // A name without parts from a file or an online source, or typed in the person dialog
        // ("generate the name parts").
        TPersonLookupItem tolkien;
        tolkien.SetName(QStringLiteral("J. R. R. Tolkien"));
        // Fills the first and last names from the name set above.
        tolkien.SplitDisplayName();
        QCOMPARE(tolkien.FirstName(), QStringLiteral("J. R. R."));
        // SortName() holds only the last name, while GetSortName() joins it with the first names
        // as "Last, First".
        QCOMPARE(tolkien.SortName(), QStringLiteral("Tolkien"));
        QCOMPARE(tolkien.GetSortName(), QStringLiteral("Tolkien, J. R. R."));
        TPersonLookupItem person;
        person.SetName(QStringLiteral("Ursula K. Le Guin"));
        person.SplitDisplayName();
        QCOMPARE(person.GetSortName(), QStringLiteral("Le Guin, Ursula K."));
        // An import's sort form ("Author l-f") with its display name.
        TPersonLookupItem imported;
        // The sort form comes first and the display name second; the display name is kept, and the
        // parts come from the sort form.
        imported.SetNames(QStringLiteral("García Márquez, Gabriel"), QStringLiteral("Gabriel García Márquez"));
        QCOMPARE(imported.Name(), QStringLiteral("Gabriel García Márquez"));
        QCOMPARE(imported.FirstName(), QStringLiteral("Gabriel"));
        QCOMPARE(imported.SortName(), QStringLiteral("García Márquez"));
        TPersonLookupItem king;
        // With an empty display name, the name is built from the sort form, and the suffix from
        // the third part follows the last name in both forms.
        king.SetNames(QStringLiteral("King, Martin Luther, Jr."), QString());
        QCOMPARE(king.Name(), QStringLiteral("Martin Luther King Jr."));
        QCOMPARE(king.GetSortName(), QStringLiteral("King Jr., Martin Luther"));
    }
};

// Runs these tests without a GUI as well.
QTEST_GUILESS_MAIN(TestPersonName)
#include "tst_personname.moc"
