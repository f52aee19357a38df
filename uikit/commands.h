#pragma once

// Commands described as data. The window and every feature register their commands here; the
// window turns the table into actions and builds its menus, popup menus and toolbars from it, so
// that a feature adds commands without the window knowing them.

#include <QKeySequence>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class IMainWindowServices;
class QAction;
class QMenu;
class QObject;
class QWidget;

// Where an entry stands: a menu, popup menu or toolbar named by its object name ("miEdit",
// "pmList", "tbEdit"). Entries of a container are ordered by Order; a separator stands between
// two entries whose Order differs in the hundreds.
struct TCommandPlace
{
    QString Container;
    int Order = 0;
    // Another caption in this place ("&New" for "&New..."): in a menu the entry is then a proxy that
    // runs the command and follows its state; on a toolbar it is the button's text.
    QString Caption = {};
    // Names the separator in front of this entry, so that the window can show or hide it.
    QString SeparatorName = {};
};

struct TCommand
{
    QString Name; // object name of the action: "acLoanItem"
    QString Caption;
    QString Hint; // status tip and tool tip; the caption without "&" when empty
    // Its picture by freedesktop icon name ("document-save"); a bundled picture stands behind each.
    QString Icon = {};
    QKeySequence Shortcut = {};
    std::vector<TCommandPlace> Places = {};
    // One of the few main actions: a toolbar shows its caption beside its picture.
    bool ToolbarText = false;
    bool Checkable = false;
    // Checkable commands of one group exclude each other.
    QString ExclusiveGroup = {};
    // Runs the command; checked is the new state of a checkable command.
    std::function<void(bool checked)> Run = {};
    // The command's update rule, asked at every update of the window's actions; none: left alone.
    std::function<bool()> Enabled = {};
    std::function<bool()> Checked = {};
    // Shown or hidden (every entry of the command), and the caption, at every update; none: left alone.
    std::function<bool()> Visible = {};
    std::function<QString()> DynamicCaption = {};
};

// A menu of the menu bar (Container empty) or a submenu placed like an entry.
struct TMenuDescription
{
    QString Name; // object name: "miLists"
    QString Caption;
    QString Container = {};
    int Order = 0;
    QString Icon = {}; // freedesktop icon name, none when empty
    QString Hint = {};
};

// A toolbar a feature brings. The window creates it like its own (22-pixel pictures), adds its
// show command to the toolbar menus, and keeps its visibility and place with the others; the
// feature places its commands in it by Name.
struct TToolbarDescription
{
    QString Name; // object name: "tbLoan"
    QString Title;
    QString ShowCommand; // "acShowLoanBar"
    QString ShowCaption;
    int ShowOrder = 0; // order of the show command in "miToolbar" and "pmToolbar"
    bool ShownByDefault = true;
};

class TCommandRegistry
{
public:
    // A later command of the same name replaces the earlier one.
    TCommand& AddCommand(TCommand command);
    void AddMenu(TMenuDescription menu);
    void AddToolbar(TToolbarDescription toolbar) { m_toolbars.push_back(std::move(toolbar)); }
    TCommand* Find(const QString& name);
    const std::vector<TCommand>& Commands() const { return m_commands; }
    const std::vector<TMenuDescription>& Menus() const { return m_menus; }
    const std::vector<TToolbarDescription>& Toolbars() const { return m_toolbars; }

private:
    std::vector<TCommand> m_commands;
    std::vector<TMenuDescription> m_menus;
    std::vector<TToolbarDescription> m_toolbars;
};

// A feature library's entry point into the window.
class ICommandFeature
{
public:
    virtual ~ICommandFeature() = default;
    virtual void RegisterCommands(TCommandRegistry& registry, IMainWindowServices& services) = 0;
    // After every update of the window's commands (a change, a new selection, another file).
    virtual void CommandsUpdated() { }
    // Once, when the window is idle for the first time after it was shown (checks at start).
    virtual void FirstIdle() { }
};

// Makers of the features the main window starts with. The window program adds them before the
// window is created; every window asks each maker for its own feature object.
using TFeatureMaker = std::function<std::unique_ptr<ICommandFeature>()>;
void AddFeatureMaker(TFeatureMaker maker);
void ClearFeatureMakers();
const std::vector<TFeatureMaker>& FeatureMakers();

// Creates an action (child of owner) for every command of the registry, with its picture.
void CreateCommandActions(const TCommandRegistry& registry, QWidget* owner);

// Fills the containers that ContainerOf answers (QMenu or QToolBar; null: not present) with the
// registry's commands and submenus, appending to what they hold. Menus of the menu bar are
// created through AddMenuBarMenu, submenus here, each named by its description; ActionOf finds
// the action of a command.
struct TCommandContainers
{
    std::function<QWidget*(const QString& name)> ContainerOf;
    std::function<QAction*(const QString& name)> ActionOf;
    std::function<QMenu*(const TMenuDescription& menu)> AddMenuBarMenu;
    std::function<QAction*(QMenu* menu, QAction* action, const QString& caption)> AddProxy;
    // The owner of named separators (so that they can be found by name).
    QObject* SeparatorOwner = nullptr;
};
void BuildCommandContainers(const TCommandRegistry& registry, const TCommandContainers& containers);

// Applies the update rules of the registered commands.
void UpdateCommandStates(const TCommandRegistry& registry, const std::function<QAction*(const QString&)>& actionOf);
