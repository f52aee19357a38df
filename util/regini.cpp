/*
 * Wraps one owned QSettings in INI format and maps this code's backslash-separated sections and
 * free-form idents onto its slash-separated keys, escaping '%', '/' and '\\' inside each name so
 * that they stay within a single part. Each read builds the key with keyPath, falls back to the
 * caller's default when the value is missing or does not parse as the asked type, and writes store
 * plain text or numbers. Dates travel as day numbers through DateTimeToDouble and
 * DoubleToDateTime. The section queries open a group with beginGroup and always close it with
 * endGroup before returning, so later keys stay relative to the root.
 */
#include "util/regini.h"

#include <QSettings>

#include <cmath>
#include <optional>

namespace {

// Day zero of the numeric date format: 0.0 is midnight at the start of this day.
const QDate kDayZero(1899, 12, 30);
constexpr qint64 kMsecsPerDay = 24 * 60 * 60 * 1000;

// QSettings reads '/' (and in INI files '\\') as group separators, so those characters,
// and '%' itself, are kept as %XX inside a single name.
QString escapeName(const QString& name)
{
    QString result;
    result.reserve(name.size());
    for (QChar ch : name) {
        if (ch == u'%')
            result += QLatin1String("%25");
        else if (ch == u'/')
            result += QLatin1String("%2F");
        else if (ch == u'\\')
            result += QLatin1String("%5C");
        else
            result += ch;
    }
    return result;
}

// '%25' is replaced last, so an escaped percent sign followed by "2F" is not read as a slash: the
// ident "%2F" is stored as "%252F" and comes back as "%2F".
QString unescapeName(const QString& name)
{
    if (!name.contains(u'%'))
        return name;
    QString result = name;
    result.replace(QLatin1String("%2F"), QLatin1String("/"));
    result.replace(QLatin1String("%5C"), QLatin1String("\\"));
    result.replace(QLatin1String("%25"), QLatin1String("%"));
    return result;
}

// "fmMain\\tbFile" -> "fmMain/tbFile"; empty parts (leading or doubled backslashes) are dropped.
QString groupPath(const QString& section)
{
    // Splitting with SkipEmptyParts means "\\fmMain\\\\tbFile" and "fmMain\\tbFile" both give
    // "fmMain/tbFile", and a section of only backslashes gives an empty group.
    const QStringList parts = section.split(u'\\', Qt::SkipEmptyParts);
    QStringList escaped;
    escaped.reserve(parts.size());
    for (const QString& part : parts)
        escaped << escapeName(part);
    return escaped.join(u'/');
}

QString keyPath(const QString& section, const QString& ident)
{
    const QString group = groupPath(section);
    const QString name = escapeName(ident);
    // With an empty section the value sits at the top level of the file, outside any group.
    return group.isEmpty() ? name : group + u'/' + name;
}

// The stored value when it can be read as a number. Text "12" counts; "12abc" does not.
std::optional<double> readNumber(const QSettings& settings, const QString& key)
{
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return std::nullopt;
    bool ok = false;
    // The value goes through its text form, so a number QSettings stored as text and one stored as
    // a number parse the same way.
    const double number = value.toString().trimmed().toDouble(&ok);
    // Text such as "inf" or "nan" parses but is rejected here, so ReadFloat and ReadDateTime
    // return their default for it.
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

} // namespace

double DateTimeToDouble(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return 0.0;
    // Whole days relative to day zero; a date before it gives a negative count.
    const double days = static_cast<double>(kDayZero.daysTo(dateTime.date()));
    const double fraction = static_cast<double>(dateTime.time().msecsSinceStartOfDay()) / kMsecsPerDay;
    // Before day zero the fraction is subtracted, so 1899-12-29 06:00 gives days -1 and fraction
    // 0.25, hence -1.25, which DoubleToDateTime reads back as the same moment.
    return days < 0 ? days - fraction : days + fraction;
}

QDateTime DoubleToDateTime(double value)
{
    if (!std::isfinite(value))
        return {};
    double dayPart = 0.0;
    // modf keeps the sign on both parts; the fraction is taken as its absolute value because it
    // always counts forward from midnight: -1.25 gives day -1 and 0.25 of a day, which is 06:00.
    const double fraction = std::fabs(std::modf(value, &dayPart));
    qint64 days = static_cast<qint64>(dayPart);
    qint64 msecs = std::llround(fraction * kMsecsPerDay);
    // For example, 0.99999999999 rounds to 86400000 ms, which becomes day 1 at 00:00.
    if (msecs >= kMsecsPerDay) {
        // Rounding reached the next midnight; it belongs to the following day.
        msecs = 0;
        days += value < 0 ? -1 : 1;
    }
    return QDateTime(kDayZero.addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs)));
}

TRegIniFile::TRegIniFile(const QString& fileName)
    : TRegIniFile(std::make_unique<QSettings>(fileName, QSettings::IniFormat))
{ }

TRegIniFile::TRegIniFile(std::unique_ptr<QSettings> settings)
    : m_settings(std::move(settings))
{ }

TRegIniFile::~TRegIniFile() = default;

std::unique_ptr<TRegIniFile> TRegIniFile::OpenUserSettings()
{
    return std::unique_ptr<TRegIniFile>(new TRegIniFile(std::make_unique<QSettings>(
        QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Vellumbrix"), QStringLiteral("Book"))));
}

QString TRegIniFile::FileName() const
{
    return m_settings->fileName();
}

QString TRegIniFile::ReadString(const QString& section, const QString& ident, const QString& defaultValue) const
{
    const QVariant value = m_settings->value(keyPath(section, ident));
    if (!value.isValid())
        return defaultValue;
    // A text containing commas may come back from the INI reader as a list; it is joined again
    // with ", ", so the spacing around the commas can differ from what was written.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1String(", "));
    return value.toString();
}

void TRegIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    m_settings->setValue(keyPath(section, ident), value);
}

int TRegIniFile::ReadInteger(const QString& section, const QString& ident, int defaultValue) const
{
    const QVariant value = m_settings->value(keyPath(section, ident));
    if (!value.isValid())
        return defaultValue;
    bool ok = false;
    // Only whole numbers count: "12.5", "true" or an empty text give the default.
    const int number = value.toString().trimmed().toInt(&ok);
    return ok ? number : defaultValue;
}

void TRegIniFile::WriteInteger(const QString& section, const QString& ident, int value)
{
    m_settings->setValue(keyPath(section, ident), value);
}

bool TRegIniFile::ReadBool(const QString& section, const QString& ident, bool defaultValue) const
{
    // Goes through ReadInteger, so a stored "true" or "false" is no integer and yields the
    // default.
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TRegIniFile::WriteBool(const QString& section, const QString& ident, bool value)
{
    WriteInteger(section, ident, value ? 1 : 0);
}

double TRegIniFile::ReadFloat(const QString& section, const QString& ident, double defaultValue) const
{
    return readNumber(*m_settings, keyPath(section, ident)).value_or(defaultValue);
}

void TRegIniFile::WriteFloat(const QString& section, const QString& ident, double value)
{
    // Shortest text that reads back as the same double, independent of the locale.
    m_settings->setValue(keyPath(section, ident), QString::number(value, 'g', QLocale::FloatingPointShortest));
}

QDateTime TRegIniFile::ReadDateTime(const QString& section, const QString& ident, const QDateTime& defaultValue) const
{
    const auto number = readNumber(*m_settings, keyPath(section, ident));
    return number ? DoubleToDateTime(*number) : defaultValue;
}

void TRegIniFile::WriteDateTime(const QString& section, const QString& ident, const QDateTime& value)
{
    WriteFloat(section, ident, DateTimeToDouble(value));
}

QByteArray TRegIniFile::ReadBinary(const QString& section, const QString& ident, const QByteArray& defaultValue) const
{
    const QVariant value = m_settings->value(keyPath(section, ident));
    // Only a value QSettings hands back as a byte array counts; one that reads back as text gives
    // the default.
    if (!value.isValid() || value.typeId() != QMetaType::QByteArray)
        return defaultValue;
    return value.toByteArray();
}

void TRegIniFile::WriteBinary(const QString& section, const QString& ident, const QByteArray& value)
{
    m_settings->setValue(keyPath(section, ident), value);
}

bool TRegIniFile::ValueExists(const QString& section, const QString& ident) const
{
    return m_settings->contains(keyPath(section, ident));
}

bool TRegIniFile::SectionExists(const QString& section) const
{
    // beginGroup and endGroup must stay paired here, even in these const methods, or every later
    // key would be taken relative to this group.
    m_settings->beginGroup(groupPath(section));
    const bool exists = !m_settings->childKeys().isEmpty() || !m_settings->childGroups().isEmpty();
    m_settings->endGroup();
    return exists;
}

QStringList TRegIniFile::ReadSection(const QString& section) const
{
    m_settings->beginGroup(groupPath(section));
    // childKeys lists only this group's own values, not those of its subgroups.
    QStringList idents = m_settings->childKeys();
    m_settings->endGroup();
    for (QString& ident : idents)
        ident = unescapeName(ident);
    return idents;
}

QStringList TRegIniFile::ReadSubSections(const QString& section) const
{
    m_settings->beginGroup(groupPath(section));
    QStringList sections = m_settings->childGroups();
    m_settings->endGroup();
    for (QString& name : sections)
        name = unescapeName(name);
    return sections;
}

void TRegIniFile::EraseSection(const QString& section)
{
    const QString group = groupPath(section);
    // An empty path would name the whole file.
    if (!group.isEmpty())
        m_settings->remove(group);
}

void TRegIniFile::DeleteKey(const QString& section, const QString& ident)
{
    const QString key = keyPath(section, ident);
    // QSettings::remove() also drops a subsection of the same name; a value and a
    // subsection are separate things here, so the subsection is written back.
    m_settings->beginGroup(key);
    const QStringList below = m_settings->allKeys();
    m_settings->endGroup();
    QList<std::pair<QString, QVariant>> kept;
    kept.reserve(below.size());
    // Every value below the key is read before remove() runs, since afterwards it could no longer
    // be read.
    for (const QString& sub : below)
        kept.emplaceBack(key + u'/' + sub, m_settings->value(key + u'/' + sub));
    m_settings->remove(key);
    for (const auto& [subKey, value] : kept)
        m_settings->setValue(subKey, value);
}

bool TRegIniFile::Sync()
{
    m_settings->sync();
    // A failed write shows only in status() after sync(), which is why the result is checked here.
    return m_settings->status() == QSettings::NoError;
}
