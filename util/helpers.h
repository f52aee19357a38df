#pragma once

#include <QString>

// Program version as "major.minor", or "major.minor.release" when the release is not 0.
QString GetVersionText();
// Build number: the fourth number of the program version, in decimal ("0" when it has none).
QString GetBuildText();

// "Vellumbrix Book Curatrix " followed by the version: the caption of every message box.
QString GetApplicationTitle();

// The text in double quotes when it holds a space and no double quote; otherwise unchanged.
QString QuoteIfSpaced(const QString& text);

// True for "X:\..." (or "X:/..."), for "\\server\..." and for a leading '/'.
bool IsAbsolutePath(const QString& path);

// An absolute path is kept as it is; a relative one gets baseFolder in front, with a
// separator added when baseFolder has none at its end. Backslashes of a relative path
// (paths stored on Windows) become '/'. When exists is given it tells whether the result
// names an existing file (not a folder).
QString ResolvePath(const QString& file, const QString& baseFolder, bool* exists = nullptr);

// Replaces target by newFile in one rename, so target names the old file or the new one at
// every moment; newFile must be in the target's folder (WriteFileSafely in util/savefile.h
// writes one there). A symbolic link is followed and kept. A folder is refused with
// "Cannot write to file %s", a read-only target with "Cannot write to file %s: file is
// read-only."; both are left untouched. On failure returns false and sets *error (when given).
bool SafeReplaceFile(const QString& newFile, const QString& target, QString* error = nullptr);

// Each of " * / : < > ? \ | becomes an underscore.
QString ValidFileName(const QString& text);

// & < > " become &amp; &lt; &gt; &quot;.
QString HtmlEscape(const QString& text);

// Replaces &lt; &gt; &quot; &nbsp; (as a plain space) and &amp;, then every numeric reference
// (&#65; or &#x41;) by its character, a space when the number is no valid character, until
// none is left, then every %XX by its byte (runs of bytes that form UTF-8 are read as UTF-8).
QString HtmlUnescape(const QString& text);

// The word for count 1; otherwise with "es" after a final "s" or "ch", "ies" for a final "y", else "s".
QString Plural(const QString& word, int count);

// The check digit an ISBN of 10 or 13 digits (hyphens and blanks allowed) should end in; a null
// character for any other text, which is not judged.
QChar ExpectedISBNCheckDigit(const QString& text);
// True when text is a 10- or 13-digit ISBN whose last digit is not its check digit; expected then
// receives the right one.
bool HasWrongISBNCheckDigit(const QString& text, QChar* expected = nullptr);

// Nine digits get their ISBN-10 check digit ('X' for 10); any other text is returned unchanged.
QString AppendISBNCheckDigit(const QString& text);
