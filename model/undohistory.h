#pragma once

// The steps a collection went through since it was opened, each kept as the records it changed
// (their bytes before and after), so that a step is undone and redone in place: the books, list
// entries and loans of the step are put back from their bytes, while everything else, list
// entries above all (books point at them), stays the same object.

#include <QByteArray>
#include <QString>

#include <deque>
#include <memory>
#include <vector>

class TRootItem;

class TUndoHistory
{
public:
    // The records of a collection at one moment, back to back in one buffer.
    struct TImage;
    struct TStep;

    // Held steps are dropped, oldest first, above either bound; a single step above StepLimit()
    // cannot be kept at all.
    static constexpr int kMaxSteps = 1000;
    static constexpr qsizetype kDefaultStepLimit = 24 * 1024 * 1024;
    static qsizetype StepLimit();
    // A smaller bound lets a small collection reach it; 0 brings back the default.
    static void SetStepLimit(qsizetype bytes);

    TUndoHistory();
    ~TUndoHistory();
    TUndoHistory(const TUndoHistory&) = delete;
    TUndoHistory& operator=(const TUndoHistory&) = delete;

    // Forgets every step and takes the collection as it is now as the start (after a collection
    // was opened, read again or replaced by a new one).
    void Reset(TRootItem& root);
    // Keeps what changed since the last step (or Reset) as one step named name (with no name one
    // is made from what changed); false when nothing changed. Drops the steps that could be
    // redone. A collection read again since then (FileReads) cannot be compared: the history
    // starts anew instead.
    bool Record(TRootItem& root, const QString& name = {});

    bool CanUndo() const { return m_done > 0; }
    bool CanRedo() const { return m_done < m_steps.size(); }
    QString UndoName() const;
    QString RedoName() const;
    // The last step that was too large to keep (and so ended the history), until the next one
    // is kept or the history starts anew.
    const QString& LostStepName() const { return m_lostStep; }
    // Puts the collection back as before the last step (after the last undone step); the caller
    // saves it. False when there was nothing to do.
    bool Undo(TRootItem& root);
    bool Redo(TRootItem& root);

    int StepCount() const { return int(m_steps.size()); }
    // The books the last undo or redo put back or changed (IDs), for the window to show.
    const std::vector<int>& LastBooks() const { return m_lastBooks; }
    // Whether the last undo or redo changed the field names (the window's columns show them).
    bool LastChangedFieldNames() const { return m_lastFieldNames; }
    // Bytes held: the image of the collection compared with at the next step, and the steps.
    qsizetype MemoryUsed() const;
    // Whether a change that writes about this many books could be kept as a step (an estimate
    // from the collection's average record, asked before a large import or update starts).
    bool CanKeepChangeOf(qsizetype books) const;

private:
    void Apply(TRootItem& root, const TStep& step, bool forward);

    std::unique_ptr<TImage> m_image;
    std::deque<std::unique_ptr<TStep>> m_steps;
    size_t m_done = 0;
    qsizetype m_stepBytes = 0;
    int m_fileReads = -1;
    QString m_lostStep;
    std::vector<int> m_lastBooks;
    bool m_lastFieldNames = false;
};
