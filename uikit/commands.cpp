/*
 * Turns the command registry into Qt objects. Features register TCommand and TMenuDescription
 * records. CreateCommandActions makes one QAction per command under the owner widget, with the
 * command's name as its object name. BuildCommandContainers then places those actions and the
 * submenus into menus and toolbars that the caller's callbacks look up by name.
 * UpdateCommandStates reapplies each command's enabled, checked, visible and caption rules to the
 * actions it is given. Feature makers live in one process-wide list that every window reads.
 */
#include "uikit/commands.h"

#include "uikit/mainimages.h"

#include <QAction>
#include <QActionGroup>
#include <QHash>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

#include <algorithm>

// A replacement keeps the command's original position in the list. The returned reference stays
// valid only until a new name is added, because push_back may move the vector's elements.
TCommand& TCommandRegistry::AddCommand(TCommand command)
{
    if (TCommand* existing = Find(command.Name)) {
        *existing = std::move(command);
        return *existing;
    }
    m_commands.push_back(std::move(command));
    return m_commands.back();
}

void TCommandRegistry::AddMenu(TMenuDescription menu)
{
    m_menus.push_back(std::move(menu));
}

TCommand* TCommandRegistry::Find(const QString& name)
{
    // Linear search by exact name. AddCommand keeps names unique, so at most one command matches.
    const auto found
        = std::find_if(m_commands.begin(), m_commands.end(), [&](const TCommand& c) { return c.Name == name; });
    return found == m_commands.end() ? nullptr : &*found;
}

namespace {

std::vector<TFeatureMaker>& Makers()
{
    // Function-local static, so the list is built on first use whatever the order of static
    // initialisation.
    static std::vector<TFeatureMaker> makers;
    return makers;
}

} // namespace

void AddFeatureMaker(TFeatureMaker maker)
{
    Makers().push_back(std::move(maker));
}

void ClearFeatureMakers()
{
    Makers().clear();
}

const std::vector<TFeatureMaker>& FeatureMakers()
{
    return Makers();
}

void CreateCommandActions(const TCommandRegistry& registry, QWidget* owner)
{
    // One QActionGroup per distinct ExclusiveGroup name, created the first time that name appears
    // and owned by owner.
    QHash<QString, QActionGroup*> groups;
    for (const TCommand& command : registry.Commands()) {
        auto* action = new QAction(command.Caption, owner);
        action->setObjectName(command.Name);
        // When there is no Hint, the tool tip is the caption with mnemonic markers removed:
        // "&Save" gives "Save".
        action->setToolTip(command.Hint.isEmpty() ? QString(command.Caption).remove(QLatin1Char('&')) : command.Hint);
        action->setStatusTip(command.Hint);
        action->setShortcut(command.Shortcut);
        action->setCheckable(command.Checkable);
        if (!command.Icon.isEmpty())
            action->setIcon(ThemeIcon(command.Icon));
        if (!command.ExclusiveGroup.isEmpty()) {
            QActionGroup*& group = groups[command.ExclusiveGroup];
            if (!group)
                group = new QActionGroup(owner);
            group->addAction(action);
        }
        if (command.Run) {
            // The function is copied into the lambda, which then does not refer into the registry.
            // The connection ends when owner is destroyed.
            const auto run = command.Run;
            QObject::connect(action, &QAction::triggered, owner, [run](bool checked) { run(checked); });
        }
        owner->addAction(action);
    }
}

namespace {

// One entry of a container: a command in a place, or a submenu.
struct TEntry
{
    // Sort key inside its container. Command and Place are set for a command entry; Menu is set
    // for a submenu entry; the other pointers are null.
    int Order;
    const TCommand* Command;
    const TCommandPlace* Place;
    const TMenuDescription* Menu;
};

} // namespace

void BuildCommandContainers(const TCommandRegistry& registry, const TCommandContainers& containers)
{
    QHash<QString, std::vector<TEntry>> entries;
    for (const TCommand& command : registry.Commands()) {
        // A command with several places yields one entry per container. The pointers stay valid
        // because the registry is not changed during the build.
        for (const TCommandPlace& place : command.Places)
            entries[place.Container].push_back({place.Order, &command, &place, nullptr});
    }
    for (const TMenuDescription& menu : registry.Menus())
        entries[menu.Container].push_back({menu.Order, nullptr, nullptr, &menu});
    // stable_sort keeps registration order among entries with equal Order.
    for (auto& list : entries)
        std::stable_sort(list.begin(), list.end(), [](const TEntry& a, const TEntry& b) { return a.Order < b.Order; });

    // Menus of the menu bar first, then every container in turn; a submenu becomes a container
    // as soon as it exists, so nesting works at any depth.
    QHash<QString, QWidget*> created;
    // Submenus created during this build are found first. Other names go to the caller's
    // ContainerOf, and null means the container is absent.
    auto containerOf = [&](const QString& name) -> QWidget* {
        if (QWidget* menu = created.value(name))
            return menu;
        return containers.ContainerOf ? containers.ContainerOf(name) : nullptr;
    };
    // The empty container name stands for the menu bar. Only menu descriptions are used there;
    // commands placed with an empty container are not added anywhere.
    for (const TEntry& entry : entries.value(QString())) {
        if (entry.Menu && containers.AddMenuBarMenu) {
            QMenu* menu = containers.AddMenuBarMenu(*entry.Menu);
            menu->setObjectName(entry.Menu->Name);
            created.insert(entry.Menu->Name, menu);
        }
    }

    std::vector<QString> pending;
    // Every named container is queued, including submenus that do not exist yet.
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        if (!it.key().isEmpty())
            pending.push_back(it.key());
    }
    // Containers are filled parents first: a submenu is created while its parent is filled.
    bool progress = true;
    // Each pass fills every container that can be found now and removes it from pending. A pass
    // that fills none ends the loop, so a container that never appears is left out instead of
    // looping forever. Example: pmList holds submenu miSub. If miSub comes first, it is skipped;
    // pmList is filled and creates miSub; the next pass fills miSub.
    while (!pending.empty() && progress) {
        progress = false;
        for (auto it = pending.begin(); it != pending.end();) {
            QWidget* container = containerOf(*it);
            if (!container) {
                ++it;
                continue;
            }
            auto* menu = qobject_cast<QMenu*>(container);
            auto* bar = qobject_cast<QToolBar*>(container);
            bool first = true;
            int previousGroup = 0;
            for (const TEntry& entry : entries.value(*it)) {
                // Orders 110 and 150 are both in group 1, and 210 starts group 2, so one separator
                // goes between 150 and 210. The first entry added in this build gets no separator
                // in front of it, even when the container already holds items.
                const int group = entry.Order / 100;
                if (!first && group != previousGroup) {
                    // A container that is neither a QMenu nor a QToolBar gets no separator.
                    QAction* separator = menu ? menu->addSeparator() : bar ? bar->addSeparator() : nullptr;
                    // Only a command entry can name its separator. A submenu entry has no Place,
                    // so the separator in front of it stays unnamed.
                    if (separator && entry.Place && !entry.Place->SeparatorName.isEmpty()) {
                        separator->setObjectName(entry.Place->SeparatorName);
                        // Gives the separator SeparatorOwner as its QObject parent, so a search by
                        // name under that object finds it.
                        if (containers.SeparatorOwner)
                            separator->setParent(containers.SeparatorOwner);
                    }
                }
                first = false;
                previousGroup = group;
                if (entry.Menu) {
                    // Submenus are built only inside a QMenu; anywhere else the entry is passed
                    // over.
                    if (!menu)
                        continue;
                    const QIcon icon = ThemeIcon(entry.Menu->Icon);
                    QMenu* sub = menu->addMenu(icon, entry.Menu->Caption);
                    sub->setObjectName(entry.Menu->Name);
                    if (!entry.Menu->Hint.isEmpty()) {
                        sub->menuAction()->setStatusTip(entry.Menu->Hint);
                        sub->menuAction()->setToolTip(entry.Menu->Hint);
                    }
                    // Registering the submenu lets it be filled later in this pass or in the next
                    // one.
                    created.insert(entry.Menu->Name, sub);
                    continue;
                }
                // A command whose action cannot be found is passed over in this container.
                QAction* action = containers.ActionOf ? containers.ActionOf(entry.Command->Name) : nullptr;
                if (!action)
                    continue;
                // A menu place with its own caption gets a proxy from AddProxy instead of the
                // shared action. Without AddProxy, the shared action is added with its normal
                // caption.
                if (menu && !entry.Place->Caption.isEmpty() && containers.AddProxy) {
                    containers.AddProxy(menu, action, entry.Place->Caption);
                    continue;
                }
                // The same QAction can be added to several containers.
                container->addAction(action);
                if (!bar)
                    continue;
                // A toolbar's caption is the button's short text; a main action shows it beside its picture.
                if (!entry.Place->Caption.isEmpty())
                    action->setIconText(entry.Place->Caption);
                // widgetForAction returns the button the toolbar created for this action. Only
                // commands marked ToolbarText switch it to text beside the picture.
                if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
                    button && entry.Command->ToolbarText)
                    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            }
            it = pending.erase(it);
            progress = true;
        }
    }
}

void UpdateCommandStates(const TCommandRegistry& registry, const std::function<QAction*(const QString&)>& actionOf)
{
    for (const TCommand& command : registry.Commands()) {
        // Commands that have no rule at all are not looked up.
        if (!command.Enabled && !command.Checked && !command.Visible && !command.DynamicCaption)
            continue;
        QAction* action = actionOf(command.Name);
        if (!action)
            continue;
        // Each rule is applied on its own; a missing rule leaves that property as it is.
        if (command.Enabled)
            action->setEnabled(command.Enabled());
        if (command.Checked)
            action->setChecked(command.Checked());
        if (command.Visible)
            action->setVisible(command.Visible());
        if (command.DynamicCaption)
            action->setText(command.DynamicCaption());
    }
}
