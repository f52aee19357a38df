// The one name splitter (model/personname.h) on the names that the online sources, the importers
// and the user give as "First Last" or "Last, First", and the persons that use it.

#include "model/book.h"
#include "model/personname.h"

#include <QTest>

class TestPersonName final : public QObject
{
    Q_OBJECT

private slots:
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
        QTest::newRow("particle of a first word") << "Van Morrison" << "Van" << "Morrison" << "Morrison, Van"
                                                  << "Van Morrison";
        // Both Spanish surnames.
        QTest::newRow("Spanish surnames")
            << "Gabriel García Márquez" << "Gabriel" << "García Márquez" << "García Márquez, Gabriel"
            << "Gabriel García Márquez";
        QTest::newRow("Spanish patronymic") << "Arturo Pérez-Reverte" << "Arturo" << "Pérez-Reverte"
                                            << "Pérez-Reverte, Arturo" << "Arturo Pérez-Reverte";
        QTest::newRow("Spanish surnames joined") << "José Ortega y Gasset" << "José" << "Ortega y Gasset"
                                                 << "Ortega y Gasset, José" << "José Ortega y Gasset";
        QTest::newRow("Spanish middle name")
            << "Juan Ramón Jiménez" << "Juan Ramón" << "Jiménez" << "Jiménez, Juan Ramón" << "Juan Ramón Jiménez";
        // Suffixes follow the last name.
        QTest::newRow("suffix") << "Martin Luther King Jr." << "Martin Luther" << "King Jr."
                                << "King Jr., Martin Luther" << "Martin Luther King Jr.";
        QTest::newRow("suffix after a comma") << "Kurt Vonnegut, Jr." << "Kurt" << "Vonnegut Jr."
                                              << "Vonnegut Jr., Kurt" << "Kurt Vonnegut Jr.";
        QTest::newRow("suffix in the sort form") << "Vonnegut, Kurt, Jr." << "Kurt" << "Vonnegut Jr."
                                                 << "Vonnegut Jr., Kurt" << "Kurt Vonnegut Jr.";
        QTest::newRow("numeral suffix") << "Robert Smith III" << "Robert" << "Smith III" << "Smith III, Robert"
                                        << "Robert Smith III";
        // Single names, the sort form, groups, quoted words.
        QTest::newRow("single name") << "Plato" << "" << "Plato" << "Plato" << "Plato";
        QTest::newRow("single name with blanks") << "  Homer " << "" << "Homer" << "Homer" << "Homer";
        QTest::newRow("sort form") << "Tolkien, J. R. R." << "J. R. R." << "Tolkien" << "Tolkien, J. R. R."
                                   << "J. R. R. Tolkien";
        QTest::newRow("sort form with a particle") << "Le Guin, Ursula K." << "Ursula K." << "Le Guin"
                                                   << "Le Guin, Ursula K." << "Ursula K. Le Guin";
        QTest::newRow("group") << "The Larkspurs" << "" << "Larkspurs" << "Larkspurs, The" << "The Larkspurs";
        QTest::newRow("quoted first names") << "\"Mary Ann\" Jones" << "\"Mary Ann\"" << "Jones"
                                            << "Jones, \"Mary Ann\"" << "\"Mary Ann\" Jones";
        QTest::newRow("empty") << "" << "" << "" << "" << "";
    }

    void splits()
    {
        QFETCH(QString, name);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, sortName);
        QFETCH(QString, displayName);
        const TPersonNameParts parts = SplitPersonName(name);
        QCOMPARE(parts.First, first);
        QCOMPARE(parts.LastWithSuffix(), last);
        QCOMPARE(parts.SortName(), sortName);
        QCOMPARE(parts.DisplayName(), displayName);
        // The sort form and the display form split the same way again.
        const TPersonNameParts again = SplitPersonName(parts.SortName());
        QCOMPARE(again.First, parts.First);
        QCOMPARE(again.LastWithSuffix(), parts.LastWithSuffix());
        QCOMPARE(SplitPersonName(parts.DisplayName()).SortName(), sortName);
    }

    // Every way a person enters the collection splits the same way.
    void personsUseTheSplitter()
    {
        TBookRoot root;
        TLookupList* authors = root.LookupListForFieldID(fidAuthor);
        QVERIFY(authors);
        // Typed in the book dialog (a lookup combo adds it by its text).
        auto* typed = dynamic_cast<TPersonLookupItem*>(authors->FindOrAdd(QStringLiteral("J. R. R. Tolkien")));
        QVERIFY(typed);
        QCOMPARE(typed->Name(), QStringLiteral("J. R. R. Tolkien"));
        QCOMPARE(typed->FirstName(), QStringLiteral("J. R. R."));
        QCOMPARE(typed->SortName(), QStringLiteral("Tolkien"));
        QCOMPARE(typed->GetSortName(), QStringLiteral("Tolkien, J. R. R."));
        // The same person typed in the sort form is found, not added again.
        QCOMPARE(authors->FindOrAdd(QStringLiteral("Tolkien, J. R. R.")), typed);
        auto* spanish
            = dynamic_cast<TPersonLookupItem*>(authors->FindOrAdd(QStringLiteral("Gabriel García Márquez")));
        QCOMPARE(spanish->GetSortName(), QStringLiteral("García Márquez, Gabriel"));

        // A name without parts from a file or an online source.
        TPersonLookupItem person;
        person.SetName(QStringLiteral("Ursula K. Le Guin"));
        person.SplitDisplayName();
        QCOMPARE(person.GetSortName(), QStringLiteral("Le Guin, Ursula K."));
        TPersonLookupItem king;
        king.SetNames(QStringLiteral("King, Martin Luther, Jr."), QString());
        QCOMPARE(king.Name(), QStringLiteral("Martin Luther King Jr."));
        QCOMPARE(king.GetSortName(), QStringLiteral("King Jr., Martin Luther"));
    }
};

QTEST_GUILESS_MAIN(TestPersonName)
#include "tst_personname.moc"
