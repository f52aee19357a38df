#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>

class QSettings;

// Day number since 1899-12-30 with the time of day as fraction, in local time.
// Before that day the fraction still counts forward from midnight (-1.25 is 1899-12-29 06:00).
double DateTimeToDouble(const QDateTime& dateTime);
QDateTime DoubleToDateTime(double value);

// INI-style settings accessor. A section is a key path whose parts are separated by
// backslashes ("fmMain\\tbFile"); an ident is a value name and may hold any character.
// Reading a missing value, or one that cannot be read as the asked type, gives the default.
class TRegIniFile final
{
public:
    // Settings kept in the given INI file (tests pass a file in a temporary folder).
    explicit TRegIniFile(const QString& fileName);
    ~TRegIniFile();

    TRegIniFile(const TRegIniFile&) = delete;
    TRegIniFile& operator=(const TRegIniFile&) = delete;

    // The user's settings: ~/.config/Vellumbrix/Book.ini.
    static std::unique_ptr<TRegIniFile> OpenUserSettings();

    QString FileName() const;

    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) const;
    void WriteString(const QString& section, const QString& ident, const QString& value);

    int ReadInteger(const QString& section, const QString& ident, int defaultValue) const;
    void WriteInteger(const QString& section, const QString& ident, int value);

    // Stored as the integer 0 or 1; any other integer reads as true.
    bool ReadBool(const QString& section, const QString& ident, bool defaultValue) const;
    void WriteBool(const QString& section, const QString& ident, bool value);

    double ReadFloat(const QString& section, const QString& ident, double defaultValue) const;
    void WriteFloat(const QString& section, const QString& ident, double value);

    // Stored as DateTimeToDouble.
    QDateTime ReadDateTime(const QString& section, const QString& ident, const QDateTime& defaultValue) const;
    void WriteDateTime(const QString& section, const QString& ident, const QDateTime& value);

    QByteArray ReadBinary(const QString& section, const QString& ident, const QByteArray& defaultValue = {}) const;
    void WriteBinary(const QString& section, const QString& ident, const QByteArray& value);

    bool ValueExists(const QString& section, const QString& ident) const;
    // True when the section holds a value or a subsection.
    bool SectionExists(const QString& section) const;
    // The idents of the section's own values.
    QStringList ReadSection(const QString& section) const;
    // The names of the section's direct subsections.
    QStringList ReadSubSections(const QString& section) const;
    // Removes the section with its values and all its subsections.
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& ident);

    // Writes pending changes to the file; false when the file cannot be written.
    bool Sync();

private:
    explicit TRegIniFile(std::unique_ptr<QSettings> settings);

    std::unique_ptr<QSettings> m_settings;
};
