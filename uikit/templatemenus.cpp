/*
 * Fills a combo box or a menu with the templates that list.Matching returns for one item type,
 * template type and product, in the order it gives them.
 */
#include "uikit/templatemenus.h"

#include "output/templates.h"

#include <QActionGroup>
#include <QComboBox>
#include <QMenu>

void FillTemplateCombo(const TTemplateList& list, QComboBox* combo, const QString& selectedInfoFile, int itemType,
    const QString& templateType, const QString& product)
{
    combo->clear();
    // Stays -1 when no template has selectedInfoFile, so the combo then shows no current entry.
    int selected = -1;
    for (TTemplate* item : list.Matching(itemType, templateType, product)) {
        // The data is the template's index in the whole list, not the combo row, since only
        // matching templates appear.
        combo->addItem(item->Description, list.IndexOf(item));
        if (item->InfoFileName == selectedInfoFile)
            selected = combo->count() - 1;
    }
    combo->setCurrentIndex(selected);
}

void FillTemplateMenu(const TTemplateList& list, QMenu* menu, const TTemplate* checked, int itemType,
    const QString& templateType, const QString& product)
{
    menu->clear();
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    for (TTemplate* item : list.Matching(itemType, templateType, product)) {
        QAction* action = menu->addAction(item->Description);
        action->setCheckable(true);
        // Only the entry whose template is checked starts checked; with a null checked, all
        // entries start unchecked.
        action->setChecked(item == checked);
        action->setData(list.IndexOf(item));
        group->addAction(action);
    }
}
