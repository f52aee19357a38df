#pragma once

// Cleaning of book data as web services deliver it, and the book document of the details step
// built from clean values. Catalogue records write names, dates, page counts and ISBNs in many
// forms; these turn them into what a collection holds.

#include "model/xmldocument.h"

#include <QString>
#include <QStringList>

#include <vector>

class TBook;

namespace bookdata {

// "Tolkien, J. R. R. (John Ronald Reuel), 1892-1973." -> "J. R. R. Tolkien"; dates, expanded forms
// in brackets and a trailing full stop after a full word are removed, "Last, First" is turned round.
QString PersonName(const QString& text);
// Letters only, lower case, of PersonName: "J.R.R. Tolkien" and "Tolkien, J. R. R., 1892-1973"
// give the same key.
QString PersonKey(const QString& text);

// A relator code (MARC "trl", UNIMARC "730", or either as an address) or the role term a German,
// French or English catalogue writes beside a name, as a credit role; empty when unknown.
QString CreditRole(QString term);

struct TDate
{
    QString Year;
    int Month = 0;
    int Day = 0;
};
// "1954", "c1954", "[1954?]", "July 29, 1954", "29 July 1954", "1954-07-29", "1954-07".
TDate PartialDate(const QString& text);

// "xii, 423 p.", "423 pages", "1 v. (423 p.)" -> 423; 0 when none.
int PageCount(const QString& text);

// The amount of a price as written ("$4.99", "£3.50", "EUR 22,00", "DM 9.80") in the form the
// book reader takes ("4.99"); empty when the text holds no amount.
QString PriceAmount(const QString& text);

// The first ISBN-10 or ISBN-13 in the text, digits (and X) only; empty when none.
QString IsbnIn(const QString& text);

// Markup removed, line breaks for paragraphs and breaks, entities decoded, spaces collapsed.
QString HtmlToText(const QString& html);

// Text of at most maxLength characters without control characters.
QString Bounded(const QString& text, int maxLength = 2000);

struct TCredit
{
    QString Role; // "Author", "Editor", "Illustrator", "Translator"
    QString Name;
};

// One story of an anthology or a collection.
struct TSectionValues
{
    QString Title;
    std::vector<TCredit> Credits;
    int StartPage = 0;
};

// One entry of a contents note, "Title / Responsibility" or "Title / by A and B", into a story
// whose responsible persons are its authors.
TSectionValues ContentsEntry(const QString& text);
// A whole contents note as catalogues write it in one text, entries separated by " -- ".
std::vector<TSectionValues> ContentsNote(const QString& text);

// The values of one book; Document() builds the element vocabulary of the book reader.
struct TBookValues
{
    QString QueryID, Title, SubTitle, ISBN, Publisher, Format, Language, Edition, Dewey, Notes, Cover, URL;
    // The Library of Congress classification ("PS3558.E63 D8 1990", MARC 050), which goes to
    // the book's "LoC Classification" field. The control number (LCCN, "90158034") is an
    // identifier of the record only: it names a hit, and is stored nowhere in the book.
    QString LCClassification;
    QString LCCN;
    TDate Date;
    int Pages = 0;
    QStringList Genres;
    std::vector<TCredit> Credits;
    QString Series;
    int IssueNr = -1; // none when negative
    // How many volumes the series has, when the source knows it; 0 when not. Fills the series'
    // "Number of Issues" when that is empty.
    int SeriesTotal = 0;
    QString Price; // as PriceAmount gives it
    std::vector<TSectionValues> Sections;

    // Credits of the same person (by PersonKey and role) are kept once; a person that the
    // collection already knows under another spelling is named as the collection names it.
    TXmlDocPtr Document(const TBook* target) const;
};

} // namespace bookdata
