/*
 * Holds the program's preferences: they are read from the settings accessor at creation and
 * written back in one pass. TBookPrefs::Create builds the object and runs Load through the whole
 * class chain, so the shared settings are read before the book layer's own. Each read value is
 * checked for a sane length, an existing folder or an allowed range, and falls back to its default
 * otherwise. One installed TBookPrefs is reached everywhere through Prefs(); SetPrefs installs it.
 */
#include "prefs.h"

#include "appfolders.h"

#include "model/modelsettings.h"
#include "util/helpers.h"
#include "util/regini.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

const QString kSettings = QStringLiteral("Settings");
const QString kFolders = QStringLiteral("Folders");

// A function-local static, so the pointer is null until SetPrefs runs, whatever the order of
// static initialisation.
TBookPrefs*& CurrentPrefs()
{
    static TBookPrefs* prefs = nullptr;
    return prefs;
}

// Turns backslashes into '/' and appends one '/' unless the text is empty, e.g. "C:\Data" becomes
// "C:/Data/".
QString WithSlash(QString folder)
{
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// A stored path, or the default when it is longer than any real path can be (a damaged value).
QString ReadPath(const TRegIniFile& settings, const QString& section, const QString& ident, const QString& fallback)
{
    // Any text longer than this is treated as damaged and replaced by the fallback.
    constexpr qsizetype kLongestPath = 4096;
    const QString path = settings.ReadString(section, ident, fallback);
    return path.size() > kLongestPath ? fallback : path;
}

// A stored folder with a trailing separator, or the default when it names no existing folder
// (stored Windows paths, removed drives, a value of the wrong kind).
QString ReadFolder(TRegIniFile& settings, const QString& section, const QString& ident, const QString& fallback)
{
    const QString folder = WithSlash(ReadPath(settings, section, ident, fallback));
    // The fallback is returned as given, unchecked; the defaults passed in already end in '/'.
    return QFileInfo(folder).isDir() ? folder : fallback;
}

// The bounds are inclusive and an out-of-range value yields the fallback, e.g. a stored Appearance
// of 5 with range 0 to 2 becomes 0.
int ReadInRange(TRegIniFile& settings, const QString& ident, int fallback, int low, int high)
{
    const int value = settings.ReadInteger(kSettings, ident, fallback);
    return value >= low && value <= high ? value : fallback;
}

} // namespace

TPrefs::TPrefs(std::unique_ptr<TRegIniFile> settings)
    : m_settings(std::move(settings))
{ }

TPrefs::~TPrefs() = default;

QString TCuratrixPrefs::DefaultDataFolder()
{
    return AppFolder() + QStringLiteral("Data/");
}

void TCuratrixPrefs::Load()
{
    TRegIniFile& s = RegIniFile();
    const QString app = AppFolder();
    DataFolder = ReadFolder(s, kFolders, QStringLiteral("Data"), DefaultDataFolder());
    ShowLookupSortNames = s.ReadBool(kSettings, QStringLiteral("ShowLookupSortNames"), false);
    AutoIncrementIndex = s.ReadBool(kSettings, QStringLiteral("AutoIncrementIndex"), true);
    ConfirmItemRemoval = s.ReadBool(kSettings, QStringLiteral("ConfirmItemRemoval"), true);
    ConfirmItemCancel = s.ReadBool(kSettings, QStringLiteral("ConfirmItemCancel"), true);
    ShowInCollectionIndicator = s.ReadBool(kSettings, QStringLiteral("ShowInCollectionIndicator"), true);
    LookupHintShown = s.ReadBool(kSettings, QStringLiteral("Lookup Hint Shown"), false);
    ImageBaseFolder = ReadFolder(s, kSettings, QStringLiteral("ImageBaseFolder"), app + QStringLiteral("Data/Images/"));
    // The proxy settings read their own keys from the same accessor.
    m_proxy->LoadFromRegistry(s);
    const QDateTime now = QDateTime::currentDateTime();
    // Both a missing and an unreadable date count as now.
    LastUpdateCheck = s.ReadDateTime(kSettings, QStringLiteral("LastUpdateCheck"), now);
    if (!LastUpdateCheck.isValid())
        LastUpdateCheck = now;
    NrDaysBetweenUpdateChecks = ReadInRange(s, QStringLiteral("NrDaysBetweenUpdateChecks"), 7, -1, 36500);
    // The upper bound keeps the +1 from overflowing int; a stored value out of range counts as 0,
    // so Runs becomes 1.
    Runs = ReadInRange(s, QStringLiteral("Runs"), 0, 0, 2000000000) + 1;
    DefaultLoanPeriod = ReadInRange(s, QStringLiteral("Default Loan Period"), 21, 0, 36500);
    AutoUpdateScripts = s.ReadBool(kSettings, QStringLiteral("AutoUpdateScripts"), true);
    AffiliateUrl = s.ReadString(QStringLiteral("Affiliates"), QStringLiteral("AffiliateUrl"), QString());
    AffiliateName = s.ReadString(QStringLiteral("Affiliates"), QStringLiteral("AffiliateName"), QString());
    AutoBackup = s.ReadBool(kSettings, QStringLiteral("AutoBackup"), true);
    Appearance = TAppearance(ReadInRange(s, QStringLiteral("Appearance"), 0, 0, 2));
    BackupFolder = ReadFolder(s, kFolders, QStringLiteral("Backup"), app + QStringLiteral("Data/Backup/"));
}

void TCuratrixPrefs::SaveRuns()
{
    RegIniFile().WriteInteger(kSettings, QStringLiteral("Runs"), Runs);
    RegIniFile().Sync();
}

void TCuratrixPrefs::Save()
{
    TRegIniFile& s = RegIniFile();
    // Only the folders are written here; TBookPrefs::Save writes everything else, and Sync happens
    // there.
    s.WriteString(kFolders, QStringLiteral("Data"), DataFolder);
    s.WriteString(kFolders, QStringLiteral("App"), AppFolder());
}

QString TCuratrixPrefs::BackupFileName(const QString& collectionFile) const
{
    if (collectionFile.isEmpty())
        return {};
    // Every trailing '/' is cut so the join adds exactly one, e.g. "/b/Backup/" and "x/books.vlb"
    // give "/b/Backup/Backup of books.vlb".
    QString folder = BackupFolder;
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return QStringLiteral("%1/Backup of %2").arg(folder, QFileInfo(collectionFile).fileName());
}

void TCuratrixPrefs::ApplyToModel() const
{
    TModelSettings& model = ModelSettings();
    model.ShowLookupSortNames = ShowLookupSortNames;
    model.AutoIncrementIndex = AutoIncrementIndex;
    model.ShowInCollectionIndicator = ShowInCollectionIndicator;
    model.ImageFolder = ImageBaseFolder;
    model.BackupFolder = BackupFolder;
}

std::unique_ptr<TBookPrefs> TBookPrefs::Create(std::unique_ptr<TRegIniFile> settings)
{
    // Load runs only once the object is fully built, so the virtual call reaches TBookPrefs::Load
    // rather than a base version.
    std::unique_ptr<TBookPrefs> prefs(new TBookPrefs(std::move(settings)));
    prefs->Load();
    return prefs;
}

QString TBookPrefs::GetKey() const
{
    return QStringLiteral("\\Software\\Vellumbrix\\Book");
}

void TBookPrefs::Load()
{
    // The base must load first: the default database path below is built from DataFolder.
    TCuratrixPrefs::Load();
    CurrentDatabase = ReadPath(RegIniFile(),
        QStringLiteral("Databases"), QStringLiteral("CurrentDatabase"), DataFolder + QStringLiteral("demo.vlb"));
    // Only 0 and 1 are accepted; anything else reads as 0.
    Doubleclick = ReadInRange(RegIniFile(), QStringLiteral("Doubleclick"), 0, 0, 1);
}

void TBookPrefs::Save()
{
    // One pass in the stored order; the layers' parts interleave, so the book layer writes all.
    TRegIniFile& s = RegIniFile();
    // The base layer's folder keys come first in the written order.
    TCuratrixPrefs::Save();
    s.WriteString(QStringLiteral("Databases"), QStringLiteral("CurrentDatabase"), CurrentDatabase);
    s.WriteString(kSettings, QStringLiteral("ImageBaseFolder"), ImageBaseFolder);
    s.WriteBool(kSettings, QStringLiteral("ShowLookupSortNames"), ShowLookupSortNames);
    s.WriteBool(kSettings, QStringLiteral("AutoIncrementIndex"), AutoIncrementIndex);
    s.WriteBool(kSettings, QStringLiteral("ConfirmItemRemoval"), ConfirmItemRemoval);
    s.WriteBool(kSettings, QStringLiteral("ConfirmItemCancel"), ConfirmItemCancel);
    s.WriteBool(kSettings, QStringLiteral("ShowInCollectionIndicator"), ShowInCollectionIndicator);
    s.WriteBool(kSettings, QStringLiteral("Lookup Hint Shown"), LookupHintShown);
    s.WriteString(QStringLiteral("Version info"), QStringLiteral("Version"), GetVersionText());
    s.WriteDateTime(kSettings, QStringLiteral("LastUpdateCheck"), LastUpdateCheck);
    s.WriteInteger(kSettings, QStringLiteral("NrDaysBetweenUpdateChecks"), NrDaysBetweenUpdateChecks);
    s.WriteInteger(kSettings, QStringLiteral("Runs"), Runs);
    s.WriteInteger(kSettings, QStringLiteral("Default Loan Period"), DefaultLoanPeriod);
    s.WriteBool(kSettings, QStringLiteral("AutoUpdateScripts"), AutoUpdateScripts);
    ProxySettings().SaveToRegistry(s);
    s.WriteBool(kSettings, QStringLiteral("AutoBackup"), AutoBackup);
    s.WriteInteger(kSettings, QStringLiteral("Appearance"), int(Appearance));
    s.WriteString(kFolders, QStringLiteral("Backup"), BackupFolder);
    s.WriteInteger(kSettings, QStringLiteral("Doubleclick"), Doubleclick);
    s.Sync();
}

TBookPrefs& Prefs()
{
    // Precondition: SetPrefs has installed a non-null object.
    Q_ASSERT(CurrentPrefs());
    return *CurrentPrefs();
}

bool HasPrefs()
{
    return CurrentPrefs() != nullptr;
}

void SetPrefs(TBookPrefs* prefs)
{
    // Only the pointer is kept; the caller keeps the object alive while Prefs() is in use and may
    // pass null to uninstall it.
    CurrentPrefs() = prefs;
}
