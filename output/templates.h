#pragma once

// The XSL templates of the template folder, described by ".cti" files, the remembered details
// template, and custom list templates generated from the chosen fields.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

class TColumnFieldRefList;
class TRegIniFile;
class TRootItem;

// A details template that failed (an error, or a time or memory limit stopped it) is remembered
// in the settings ("XSL", "Failed Template"), so that the next start falls back to the default
// template instead of running it again at once. templateName is the remembered ".cti" name.
void RememberTemplateFailure(TRegIniFile& settings, const QString& templateName);
bool TemplateFailedBefore(const TRegIniFile& settings, const QString& templateName);
// When the user chooses a template again, it gets another chance.
void ForgetTemplateFailure(TRegIniFile& settings);

class TTemplate
{
public:
    QString Product;
    QString Description;
    QString XslFileName;
    QString InfoFileName;
    QString TemplateType;
    quint8 ItemType = 2;
    bool SupportsThumbnails = false;
    bool SupportsImages = false;

    // Reads a ".cti" file; false (with *error set for a parse error) when the file is not
    // usable for the product.
    bool ReadInfoFile(const QString& path, const QString& product, QString* error);
};

class TTemplateList
{
public:
    // Settings and root are not owned; the root supplies the field table for generation.
    TTemplateList(TRegIniFile* settings, TRootItem* root);
    ~TTemplateList();

    TTemplateList(const TTemplateList&) = delete;
    TTemplateList& operator=(const TTemplateList&) = delete;

    // Rebuilds the list from the ".cti" files of the folder, then LoadCurrent. Files that
    // cannot be parsed are skipped; their messages are kept in ScanErrors.
    void LoadFromFolder(const QString& product, const QString& folder);
    QString TemplateFolder() const { return m_folder; }
    // Where the base files of custom templates are read; the template folder unless set.
    void SetBaseFolder(const QString& folder) { m_baseFolder = folder; }
    QString BaseFolder() const { return m_baseFolder.isEmpty() ? m_folder : m_baseFolder; }
    const QStringList& ScanErrors() const { return m_scanErrors; }

    const std::vector<std::unique_ptr<TTemplate>>& Templates() const { return m_templates; }
    int Count() const { return int(m_templates.size()); }
    TTemplate* At(int position) const { return m_templates[size_t(position)].get(); }
    int IndexOf(const TTemplate* item) const;
    TTemplate* FindByInfoFile(const QString& name) const;
    // The templates of exactly this product, type and item level, in list order.
    std::vector<TTemplate*> Matching(int itemType, const QString& templateType, const QString& product) const;

    // The template a menu or combo entry stands for: entries carry the template's position in
    // the list (see uikit/templatemenus.h).
    TTemplate* TemplateOfEntry(const QVariant& data) const;

    TTemplate* CurrentDetailsTemplate() const { return m_current; }
    void SelectByIndex(int position);
    void LoadCurrent();
    void SaveCurrent();
    QString CurrentXslPath() const;

    QString CustomTemplateFileName(int itemType, const QString& templateType) const;
    // The custom list template, generated first when its file is missing; null when that failed.
    TTemplate* GetCustomTemplate(int itemType, const QString& templateType, QString* error = nullptr);
    void LoadGenerationSettings(int itemType, const QString& templateType);
    // False, with the error naming the file, when a base file is missing or a file cannot be written.
    bool GenerateCustomTemplate(int itemType, const QString& templateType, bool saveToList, QString* error = nullptr);

    TColumnFieldRefList* GenerationFields() const { return m_generationFields.get(); }
    QString ReportTitle;
    QString FontName;
    bool IncludeReportDate = true;
    bool RowShading = true;
    bool OverwriteExisting = false;
    QString TemplateDescription;
    QString TemplateFileName;

private:
    QString ItemTypeName(int itemType) const;
    // Throws std::runtime_error naming the file; GenerateCustomTemplate turns it into its error.
    void WriteCustomTemplate(int itemType, const QString& templateType, bool saveToList);

    TRegIniFile* m_settings;
    TRootItem* m_root;
    QString m_product = QStringLiteral("Book");
    QString m_folder;
    QString m_baseFolder;
    QStringList m_scanErrors;
    std::vector<std::unique_ptr<TTemplate>> m_templates;
    TTemplate* m_current = nullptr;
    TTemplate m_custom;
    std::unique_ptr<TColumnFieldRefList> m_generationFields;
};
