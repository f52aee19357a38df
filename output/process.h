#pragma once

// Long-running operations that report progress and can be cancelled. The operation runs inside
// the command that started it; every progress or message update lets pending events through, so
// a Cancel button of the progress view works while the loop runs. Without an installed view
// maker (command-line tool, tests, previews) an operation runs headless.

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QObject;
class TProcess;

// What the user sees of an operation; the window program's progress window implements it.
class IProgressView
{
public:
    virtual ~IProgressView() = default;
    virtual void ShowCentred() = 0;
    virtual void HideView() = 0;
    virtual void SetCaption(const QString& text) = 0;
    virtual void SetMessage(const QString& text) = 0;
    virtual void SetSubMessage(const QString& text) = 0;
    virtual void SetPercent(int percent) = 0;
    virtual void SetSubPercent(int percent) = 0;
    virtual void ShowSubProgress(bool visible) = 0;
};

// Makes the view of an operation (owner: the window it belongs to, may be null); returns null
// when no view can be shown. Installed once by the window program.
using TProgressViewMaker = std::function<std::unique_ptr<IProgressView>(TProcess& process, QObject* owner)>;
void SetProgressViewMaker(TProgressViewMaker maker);

class TProcess
{
public:
    explicit TProcess(QObject* ownerForm = nullptr);
    virtual ~TProcess();

    TProcess(const TProcess&) = delete;
    TProcess& operator=(const TProcess&) = delete;

    bool Cancelled = false;
    bool Aborted = false;
    // False: no progress view and no event pumping (command-line tool, previews, tests).
    bool ShowWindow = true;
    int Max = 0;
    int SubMax = 0;

    QObject* OwnerForm() const { return m_owner; }
    int Position() const { return m_position; }
    int SubPosition() const { return m_subPosition; }
    // What the bars show, in percent; kept also without a view.
    int MainPercent() const { return m_mainPercent; }
    int SubPercent() const { return m_subPercent; }
    QString Message() const { return m_message; }
    QString SubMessage() const { return m_subMessage; }
    QString Caption() const { return m_caption; }
    bool SubProgressVisible() const { return m_subVisible; }
    // The progress view, null when none is shown (none wanted, or none can be made).
    IProgressView* View() const { return m_view.get(); }

    void Start();
    void Finish();
    void SetPosition(int value);
    void StepIt() { SetPosition(m_position + 1); }
    void SetSubPosition(int value);
    void SetMessage(const QString& text);
    void SetSubMessage(const QString& text);
    void SetCaption(const QString& text);
    void ShowSubProgress(bool visible);
    void Abort() { Aborted = true; }
    void Cancel() { Cancelled = true; }
    bool IsStopped() const { return Cancelled || Aborted; }

protected:
    void ProcessMessages();
    // Runs work on a worker thread while the progress view stays alive, so that Cancel is
    // taken at once; on this thread onStop is told once when Cancel or Abort comes meanwhile,
    // and onTick is called every few milliseconds (to show what the work got to). Without a
    // view the work runs here (RunsAside is false). The work must not touch widgets.
    void RunAside(const std::function<void()>& work, const std::function<void()>& onStop = {},
        const std::function<void()>& onTick = {});
    bool RunsAside() const;

private:
    void EnsureView();

    QPointer<QObject> m_owner;
    int m_position = 0;
    int m_subPosition = 0;
    int m_mainPercent = 0;
    int m_subPercent = 0;
    bool m_subVisible = false;
    QString m_message = QStringLiteral("Working...");
    QString m_subMessage;
    QString m_caption = QStringLiteral("Process");
    std::unique_ptr<IProgressView> m_view;
};
