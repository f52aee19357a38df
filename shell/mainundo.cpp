// Edit > Undo and Redo of the main window: every change committed to the collection is a step of
// its history; undoing one is a change too, saved at once through the same save.

#include "mainbase.h"

#include "model/rootitem.h"
#include "model/undohistory.h"
#include "uikit/commands.h"

#include <QAction>

void TfmMainBase::RegisterUndoCommands(TCommandRegistry& r)
{
    const auto caption = [this](bool redo) {
        const QString verb = redo ? QStringLiteral("&Redo") : QStringLiteral("&Undo");
        if (!m_history)
            return verb;
        if (!redo && !m_history->CanUndo() && !m_history->LostStepName().isEmpty())
            return QStringLiteral("Cannot Undo %1").arg(m_history->LostStepName());
        const QString name = redo ? m_history->RedoName() : m_history->UndoName();
        return name.isEmpty() ? verb : verb + QLatin1Char(' ') + name;
    };
    r.AddCommand({.Name = "acUndo",
        .Caption = "&Undo",
        .Hint = "Undo the last change",
        .Icon = "edit-undo",
        .Shortcut = QKeySequence(Qt::CTRL | Qt::Key_Z),
        .Places = {{"miEdit", 10}, {"tbEdit", 170}},
        .Run = [this](bool) { UndoStep(false); },
        .Enabled = [this] { return m_history && m_history->CanUndo(); },
        .DynamicCaption = [caption] { return caption(false); }});
    r.AddCommand({.Name = "acRedo",
        .Caption = "&Redo",
        .Hint = "Redo the change undone last",
        .Icon = "edit-redo",
        .Shortcut = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
        .Places = {{"miEdit", 20}, {"tbEdit", 180}},
        .Run = [this](bool) { UndoStep(true); },
        .Enabled = [this] { return m_history && m_history->CanRedo(); },
        .DynamicCaption = [caption] { return caption(true); }});
}

void TfmMainBase::UndoStep(bool redo)
{
    if (!m_history || !(redo ? m_history->CanRedo() : m_history->CanUndo()))
        return;
    // The step frees and makes books and list entries: nothing shown may point at them meanwhile.
    BeginCollectionChange();
    const bool done = redo ? m_history->Redo(*m_root) : m_history->Undo(*m_root);
    if (!done)
        ResetHistory(); // the collection was read again meanwhile; the step belongs to no state here
    TDataItem* select = nullptr;
    if (done) {
        for (int id : m_history->LastBooks()) {
            if ((select = m_root->Items().FindByID(id)))
                break;
        }
    }
    if (done && m_history->LastChangedFieldNames())
        FieldNamesChanged();
    m_undoing = true;
    CommitChange(select);
    m_undoing = false;
}

void TfmMainBase::RecordChange()
{
    if (m_undoing || m_changeGroup > 0 || !m_history || !m_root)
        return;
    m_history->Record(*m_root, m_nextChangeName);
    m_nextChangeName.clear();
}

void TfmMainBase::ResetHistory()
{
    if (!m_history || !m_root)
        return;
    m_history->Reset(*m_root);
    m_nextChangeName.clear();
}

void TfmMainBase::NameNextChange(const QString& name)
{
    if (m_changeGroup == 0)
        m_nextChangeName = name;
}

void TfmMainBase::BeginChangeGroup(const QString& name)
{
    if (m_changeGroup++ == 0)
        m_groupName = name;
}

void TfmMainBase::EndChangeGroup()
{
    if (m_changeGroup == 0 || --m_changeGroup > 0)
        return;
    m_nextChangeName = m_groupName;
    RecordChange();
    UpdateActions();
}

bool TfmMainBase::CanUndoChangeOf(int books) const
{
    return !m_history || m_history->CanKeepChangeOf(books);
}
