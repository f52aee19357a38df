#pragma once

// The "Field Defaults" dialog: the values every newly added book receives, edited in the
// collection root's defaults object, and the feature that brings its command.

#include "uikit/commands.h"

#include <QDialog>

#include <memory>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QSlider;
class TBookItemDefaults;
class TLookupCombo;
class TLookupListModel;
class TRegIniFile;
class TRootItem;

class TfmFieldDefaultsBase : public QDialog
{
    Q_OBJECT

public:
    TfmFieldDefaultsBase(TRootItem& root, TRegIniFile* settings, QWidget* owner);
    ~TfmFieldDefaultsBase() override;

protected:
    virtual void ApplyFieldNames() { }
    virtual void FillLookupLists() { }
    virtual void LoadValues() { }
    virtual void StoreValues() { }
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

    TRootItem& m_root;
    TRegIniFile* m_settings;
    bool m_shown = false;
};

class TfmFieldDefaults final : public TfmFieldDefaultsBase
{
    Q_OBJECT

public:
    TfmFieldDefaults(TRootItem& root, TRegIniFile* settings, QWidget* owner);
    ~TfmFieldDefaults() override;

    // True on OK; the defaults are then written to the settings as well.
    static bool Execute(TRootItem& root, TRegIniFile* settings, QWidget* owner);

protected:
    void ApplyFieldNames() override;
    void FillLookupLists() override;
    void LoadValues() override;
    void StoreValues() override;

private:
    struct TComboRow
    {
        TLookupCombo* Combo;
        QLabel* Label;
        int FieldID;
        QString TBookItemDefaults::*Value;
    };
    TBookItemDefaults* Defaults() const;

    std::vector<TComboRow> m_combos;
    QGroupBox* gbMyRating = nullptr;
    QSlider* tbMyRating = nullptr;
    QCheckBox* cbNoRating = nullptr;
    QGroupBox* rgInCollection = nullptr;
    QRadioButton* rbInCollectionYes = nullptr;
    QRadioButton* rbInCollectionNo = nullptr;
    QGroupBox* rgReadIt = nullptr;
    QRadioButton* rbReadItYes = nullptr;
    QRadioButton* rbReadItNo = nullptr;
    QCheckBox* ckTodayReadingDate = nullptr;
    QCheckBox* ckTodayPurchaseDate = nullptr;
};

// "&Field Defaults..." in the Settings menu.
class TFieldDefaultsFeature final : public ICommandFeature
{
public:
    void RegisterCommands(TCommandRegistry& registry, IMainWindowServices& services) override;

private:
    IMainWindowServices* m_services = nullptr;
};
