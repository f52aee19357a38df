#pragma once

// The one rule that splits a person's name into first names and last name. Every place that
// takes a name written "First Last" (or "Last, First") asks it: the person lookup items (names
// typed by the user, names from online sources and from collection XML), and the importers.
// QtCore only, so the model, the command-line tool and the importers share it.
//
// The rule:
// - "Last, First" (a comma) is taken as it stands; a suffix after a further comma ("King,
//   Martin Luther, Jr.") or at the end ("Martin Luther King, Jr.") is the suffix.
// - Otherwise the last word is the last name, together with the particles before it (van, de,
//   Le, della, ...: "Ursula K. Le Guin", "Antoine de Saint-Exupéry") and, for Spanish names, the
//   paternal surname before it ("Gabriel García Márquez", "José Ortega y Gasset"). Every word
//   before that, initials and middle names included, is the first name ("J. R. R. Tolkien",
//   "Harriet Beecher Stowe").
// - "Jr.", "Sr.", "II", "III", "IV" at the end are the suffix, kept after the last name.
// - A leading "The" (a group: "The Larkspurs") is the article, not a first name.
// - Words in double quotation marks stay together ("\"Mary Ann\" Jones").
// - One word is a last name alone ("Plato").

#include <QString>

struct TPersonNameParts
{
    QString First; // "J. R. R.", "Ursula K.", "Antoine", "Martin Luther"
    QString Last; // "Tolkien", "Le Guin", "de Saint-Exupéry", "García Márquez"
    QString Suffix; // "Jr."
    QString The; // "The" of "The Larkspurs"

    // The last-name field of a person: the last name and its suffix ("King Jr.").
    QString LastWithSuffix() const;
    // "Tolkien, J. R. R.", "King Jr., Martin Luther", "Larkspurs, The", "Plato".
    QString SortName() const;
    // "J. R. R. Tolkien", "The Larkspurs".
    QString DisplayName() const;
};

TPersonNameParts SplitPersonName(const QString& name);
