#pragma once

// The preferences object: every general setting of the program, read once at start and
// written once at the end, and the settings accessor that every window uses for its own keys.

#include "appearance.h"
#include "proxysettings.h"

#include <QDateTime>
#include <QString>

#include <memory>

class TRegIniFile;

class TPrefs
{
public:
    virtual ~TPrefs();
    TPrefs(const TPrefs&) = delete;
    TPrefs& operator=(const TPrefs&) = delete;

    // The settings root; the accessor's file stands for it.
    virtual QString GetKey() const = 0;
    virtual void Load() { }
    virtual void Save() { }

    TRegIniFile& RegIniFile() const { return *m_settings; }

protected:
    // Takes the accessor; the final class's Create runs Load once the object is complete.
    explicit TPrefs(std::unique_ptr<TRegIniFile> settings);

private:
    std::unique_ptr<TRegIniFile> m_settings;
};

class TCuratrixPrefs : public TPrefs
{
public:
    void Load() override;
    void Save() override;

    // Folders with a trailing '/'.
    QString DataFolder;
    QString ImageBaseFolder;
    QString BackupFolder;

    bool ShowLookupSortNames = false;
    bool AutoIncrementIndex = true;
    bool ConfirmItemRemoval = true;
    bool ConfirmItemCancel = true;
    bool ShowInCollectionIndicator = true;
    bool LookupHintShown = false;
    QDateTime LastUpdateCheck;
    int NrDaysBetweenUpdateChecks = 7;
    // The stored count plus one: 1 at the very first start.
    int Runs = 1;
    // Stores Runs at once: a first start cut short (the program killed) must not count as none.
    void SaveRuns();
    int DefaultLoanPeriod = 21;
    bool AutoUpdateScripts = true;
    QString AffiliateUrl;
    QString AffiliateName;
    bool AutoBackup = true;
    TAppearance Appearance = TAppearance::System;

    TProxySettings& ProxySettings() const { return *m_proxy; }

    // "<backup folder>/Backup of <file name>"; empty for an empty file name.
    QString BackupFileName(const QString& collectionFile) const;
    // Copies what the model obeys into ModelSettings().
    void ApplyToModel() const;

protected:
    using TPrefs::TPrefs;
    static QString DefaultDataFolder();

private:
    std::unique_ptr<TProxySettings> m_proxy = std::make_unique<TProxySettings>();
};

class TBookPrefs final : public TCuratrixPrefs
{
public:
    // Opens the preferences on the accessor and reads them.
    static std::unique_ptr<TBookPrefs> Create(std::unique_ptr<TRegIniFile> settings);

    QString GetKey() const override;
    void Load() override;
    void Save() override;

    QString CurrentDatabase;
    // 0: Enter or double-click on a book edits it; 1: shows its sections.
    int Doubleclick = 0;

private:
    using TCuratrixPrefs::TCuratrixPrefs;
};

// The program's one preferences object. The program (or a test) creates it and installs it.
TBookPrefs& Prefs();
bool HasPrefs();
void SetPrefs(TBookPrefs* prefs);
