// The one rule for books already in a collection: ISBN-10 and ISBN-13 as one, title and first
// author without case, accents, leading articles and punctuation; the list search and the index
// give the same answers.

#include "model/book.h"
#include "model/duplicates.h"

#include <QTest>

namespace {

// An author credit and a volume are added only when given, so empty strings leave the book without
// them. The issue number is always set, 0 by default.
TBook* AddBook(TBookRoot& root, const QString& isbn, const QString& title, const QString& author, int issueNr = 0,
    const QString& volume = {})
{
    TBook* book = root.AddBook();
    book->ISBN = isbn;
    book->MainSection().Title = title;
    if (!author.isEmpty())
        book->MainSection().Credits().AddCredit(fidAuthor, root.LookupListForFieldID(fidAuthor)->FindOrAdd(author));
    book->IssueNr = issueNr;
    if (!volume.isEmpty())
        book->SetOwnLookupItem(fidVolume, root.LookupListForFieldID(fidVolume)->FindOrAdd(volume));
    return book;
}

} // namespace

class TestDuplicates final : public QObject
{
    Q_OBJECT

private slots:
    void isbn10AndIsbn13AreTheSameBook_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("same");
        QTest::newRow("10 and 13") << "0345339681"
                                   << "9780345339683" << true;
        QTest::newRow("hyphens") << "0-345-33968-1"
                                 << "978-0-345-33968-3" << true;
        QTest::newRow("spaces") << "0 345 33968 1"
                                << "978 0 345 33968 3" << true;
        // An X check digit in the ISBN-10 still maps to the same key as the ISBN-13.
        QTest::newRow("check X") << "0-8044-2957-X"
                                 << "9780804429573" << true;
        QTest::newRow("small x") << "080442957x"
                                 << "080442957X" << true;
        QTest::newRow("13 and 13") << "9780441172719"
                                   << "978-0441172719" << true;
        QTest::newRow("other book") << "0345339681"
                                    << "9780345339690" << false;
        // A 979 ISBN-13 has no ISBN-10 form, so its key differs from the ten digits that follow
        // the prefix.
        QTest::newRow("979 has no 10") << "9791034567890"
                                       << "1034567890" << false;
        // Strings that are not ISBNs still get distinct keys.
        QTest::newRow("not an isbn") << "12345"
                                     << "9780000012345" << false;
    }
    void isbn10AndIsbn13AreTheSameBook()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, same);
        QCOMPARE(DuplicateISBNKey(first) == DuplicateISBNKey(second), same);
        // The key is never empty for any first value in these rows.
        QVERIFY(!DuplicateISBNKey(first).isEmpty());
    }

    void titleKeyIgnoresCaseAccentsArticlesAndPunctuation_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("same");
        QTest::newRow("case") << "The Hobbit"
                              << "THE HOBBIT" << true;
        QTest::newRow("article") << "The Hobbit"
                                 << "Hobbit" << true;
        QTest::newRow("french article") << "L'Étranger"
                                        << "etranger" << true;
        QTest::newRow("accents") << "Čerstvé Ñoño"
                                 << "cerstve nono" << true;
        QTest::newRow("punctuation") << "Good Omens: The Nice"
                                     << "Good Omens - the nice!" << true;
        // "A" alone is not stripped as an article, so its key differs from an empty title's.
        QTest::newRow("a alone stays") << "A"
                                       << "" << false;
        QTest::newRow("another title") << "Dune"
                                       << "Dune Messiah" << false;
    }
    void titleKeyIgnoresCaseAccentsArticlesAndPunctuation()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, same);
        QCOMPARE(DuplicateTitleKey(first) == DuplicateTitleKey(second), same);
    }

    void listSearchAndIndexAgree_data()
    {
        QTest::addColumn<QString>("isbn");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("author");
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("found");
        QTest::addColumn<int>("issueNr");
        QTest::addColumn<QString>("volume");
        const int none = int(TDuplicateReason::None);
        const int isbn = int(TDuplicateReason::ISBN);
        const int title = int(TDuplicateReason::Title);
        QTest::newRow("isbn-10 of a stored 13") << "0-345-33968-1"
                                                << "Other"
                                                << "" << isbn << "The Hobbit" << 0 << "";
        // An author written surname first, with spaced initials, counts as the same first author
        // as "J.R.R. Tolkien".
        QTest::newRow("no isbn, same title and author") << ""
                                                        << "hobbit"
                                                        << "Tolkien, J. R. R." << title << "The Hobbit" << 0 << "";
        // The stored book has no ISBN, so title and author decide. Its accented author matches the
        // unaccented one given here.
        QTest::newRow("stored book without isbn")
            << "9781111111113"
            << "LE PETIT PRINCE!"
            << "Antoine de Saint-Exupery" << title << "Le Petit Prince" << 0 << "";
        // When both books have ISBNs and they differ, matching title and author give no match.
        QTest::newRow("both isbn, differ") << "9780000000002"
                                           << "Dune"
                                           << "Frank Herbert" << none << "" << 0 << "";
        QTest::newRow("other author") << ""
                                      << "Dune"
                                      << "Brian Herbert" << none << "" << 0 << "";
        // A matching ISBN is enough, whatever the title.
        QTest::newRow("same isbn other title") << "9780441172719"
                                               << "Whatever"
                                               << "" << isbn << "Dune" << 0 << "";
        QTest::newRow("nothing alike") << ""
                                       << "Neuromancer"
                                       << "William Gibson" << none << "" << 0 << "";
        // Issues of a magazine share title and author: the issue number and volume tell them apart.
        const QString magazine = QStringLiteral("National Geographic");
        QTest::newRow("same issue and volume") << "" << magazine << "" << title << magazine << 3 << "Vol. 245";
        QTest::newRow("another issue") << "" << magazine << "" << none << "" << 4 << "Vol. 245";
        QTest::newRow("same issue, another volume") << "" << magazine << "" << none << "" << 3 << "Vol. 246";
        QTest::newRow("no issue number") << "" << magazine << "" << none << "" << 0 << "";
        // An issue number on one side only keeps two books apart.
        QTest::newRow("a book with an issue number") << ""
                                                     << "Dune"
                                                     << "Frank Herbert" << none << "" << 1 << "";
    }
    void listSearchAndIndexAgree()
    {
        QFETCH(QString, isbn);
        QFETCH(QString, title);
        QFETCH(QString, author);
        QFETCH(int, reason);
        QFETCH(QString, found);
        QFETCH(int, issueNr);
        QFETCH(QString, volume);
        TBookRoot root;
        AddBook(root, QStringLiteral("9780345339683"), QStringLiteral("The Hobbit"), QStringLiteral("J.R.R. Tolkien"));
        AddBook(root, QString(), QStringLiteral("Le Petit Prince"), QStringLiteral("Antoine de Saint-Exupéry"));
        AddBook(root, QStringLiteral("0441172717"), QStringLiteral("Dune"), QStringLiteral("Frank Herbert"));
        AddBook(root, QString(), QStringLiteral("National Geographic"), QString(), 3, QStringLiteral("Vol. 245"));
        // The index is built before the candidate is added, so it cannot find the candidate
        // itself.
        const TDuplicateIndex index(root.Items());
        TBook* candidate = AddBook(root, isbn, title, author, issueNr, volume);

        // The candidate is passed as the book to skip, so the two list searches do not match it
        // against itself. All three searches must give the same reason and book.
        for (const TDuplicateMatch& match : {FindDuplicateBookByScan(root.Items(), *candidate, candidate),
                 FindDuplicateBook(root.Items(), *candidate, candidate), index.Find(*candidate)}) {
            QCOMPARE(int(match.Reason), reason);
            QCOMPARE(match.Book ? match.Book->MainSection().Title : QString(), found);
        }
    }

    void keptKeysFollowTheListAsItChanges()
    {
        TBookRoot root;
        AddBook(root, QStringLiteral("9780345339683"), QStringLiteral("The Hobbit"), QStringLiteral("J.R.R. Tolkien"));
        // This candidate is never added to the list, so searches run without a book to skip.
        TBook candidate(&root.Books(), &root.Books());
        candidate.MainSection().Title = QStringLiteral("Dune");
        candidate.ISBN = QStringLiteral("0441172717");
        // The match tests false when nothing was found.
        QVERIFY(!FindDuplicateBook(root.Items(), candidate));
        // A book added at the end, then one put in the place of another (as an edit does).
        TBook* dune = AddBook(root, QStringLiteral("9780441172719"), QStringLiteral("Dune"), QString());
        QCOMPARE(FindDuplicateBook(root.Items(), candidate).Book, dune);
        // A freed book is no longer found.
        root.Books().FreeItem(dune);
        QVERIFY(!FindDuplicateBook(root.Items(), candidate));
        TBook* again = AddBook(root, QString(), QStringLiteral("DUNE"), QString());
        candidate.ISBN.clear();
        // With the candidate's ISBN cleared, the stored "DUNE" is found by title key.
        QCOMPARE(FindDuplicateBook(root.Items(), candidate).Book, again);
        // Another collection at all.
        TBookRoot other;
        // An empty collection finds nothing.
        QVERIFY(!FindDuplicateBook(other.Items(), candidate));
    }

    void questionNamesWhatMatched()
    {
        // The question's wording follows the reason alone. No book needs to be set.
        TDuplicateMatch match;
        match.Reason = TDuplicateReason::ISBN;
        QCOMPARE(DuplicateQuestion(match),
            QStringLiteral("A book with this ISBN is already in the collection: add it anyway?"));
        match.Reason = TDuplicateReason::Title;
        QCOMPARE(DuplicateQuestion(match),
            QStringLiteral("A book with this title is already in the collection: add it anyway?"));
    }
};

QTEST_GUILESS_MAIN(TestDuplicates)
#include "tst_duplicates.moc"
