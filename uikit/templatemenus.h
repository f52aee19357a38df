#pragma once

// Template choices in combo boxes and menus. Each entry carries the template's position in the
// list (combo: item data; menu: action data); TTemplateList::TemplateOfEntry answers it.

#include <QString>

class QComboBox;
class QMenu;
class TTemplate;
class TTemplateList;

// The templates of this product, type and level; the entry of selectedInfoFile is current.
void FillTemplateCombo(const TTemplateList& list, QComboBox* combo, const QString& selectedInfoFile, int itemType,
    const QString& templateType, const QString& product);
// Checkable entries, one of them checked, exclusive.
void FillTemplateMenu(const TTemplateList& list, QMenu* menu, const TTemplate* checked, int itemType,
    const QString& templateType, const QString& product);
