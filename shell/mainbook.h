#pragma once

// The main window, book layer: the two view levels (books, and the stories and articles inside
// them), the section-level field lists and filter, the folder preset remembered for each level and
// the repair of thumbnails.

#include "mainbase.h"

class TfmMainBaseBook : public TfmMainBase
{
    Q_OBJECT

public:
    ~TfmMainBaseBook() override;

    int BookGroupFieldPreset = -1;
    int SectionGroupFieldPreset = 0;

    TColumnFieldRefList& SectionColumnFields() const { return *m_sectionColumnFields; }
    TSortFieldRefList& SectionSortFields() const { return *m_sectionSortFields; }
    TGroupFieldRefList& SectionGroupFields() const { return *m_sectionGroupFields; }
    TGroupFieldRefList& SectionCustomGroupFields() const { return *m_sectionCustomGroupFields; }
    TFilterFieldRefList& SectionFilterFields() const { return *m_sectionFilterFields; }

    // At book level a selected story stands for the book that holds it.
    TDataItem* GetCurrentItem() const override;
    TColumnFieldRefList* GetColumnFields(int mode) const override;
    TSortFieldRefList* GetSortFields(int mode) const override;
    TGroupFieldRefList* GetFolderFields(int level) const override;
    TGroupFieldRefList* GetCustomFolderFields(int level) const override;
    TFilterFieldRefList* GetFilter(int level) const override;
    void UpdateActions() override;
    std::set<int> GetFieldLevels() const override { return {lvMain, lvSection}; }

    // Book View (2) or Contents View (3); each level keeps its own folder preset.
    void SwitchViewLevel(int level);
    // Rebuilds every book's thumbnail from its front cover, after asking.
    void RepairThumbnails();

protected:
    using TfmMainBase::TfmMainBase;

    void FormCreate(const QString& fileToOpen) override;
    void FormDestroy() override;
    void LoadLayout() override;
    void SaveLayout() override;
    void RegisterCommands(TCommandRegistry& registry) override;
    void FolderPresetChanged() override;

private:
    // A preset that the field table of the level does not hold falls back to the default.
    int ValidPreset(int preset, int level, int fallback) const;

    std::unique_ptr<TColumnFieldRefList> m_sectionColumnFields;
    std::unique_ptr<TSortFieldRefList> m_sectionSortFields;
    std::unique_ptr<TGroupFieldRefList> m_sectionGroupFields;
    std::unique_ptr<TGroupFieldRefList> m_sectionCustomGroupFields;
    std::unique_ptr<TFilterFieldRefList> m_sectionFilterFields;
};
