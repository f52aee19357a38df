#pragma once

// Long-running operations on the GUI thread with a small progress window. Every progress or
// message update lets pending events through, so the Cancel button works while the loop runs.

#include <QDialog>
#include <QPointer>
#include <QString>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class TProcess;

class TfmProcess final : public QDialog
{
    Q_OBJECT

public:
    TfmProcess(QWidget* owner, TProcess* process);

    QLabel* laMessage;
    QProgressBar* pbProcess;
    QLabel* laMessageSub;
    QProgressBar* pbProcessSub;
    QPushButton* btCancel;

protected:
    void reject() override; // Escape cancels the operation rather than hiding the window

private:
    TProcess* m_process;
};

class TProcess
{
public:
    explicit TProcess(QWidget* ownerForm = nullptr);
    virtual ~TProcess();

    TProcess(const TProcess&) = delete;
    TProcess& operator=(const TProcess&) = delete;

    bool Cancelled = false;
    bool Aborted = false;
    // False: no progress window and no event pumping (command-line tool, previews, tests).
    bool ShowWindow = true;
    int Max = 0;
    int SubMax = 0;

    QWidget* OwnerForm() const { return m_owner; }
    int Position() const { return m_position; }
    int SubPosition() const { return m_subPosition; }
    // What the bars show, in percent; kept also without a window.
    int MainPercent() const { return m_mainPercent; }
    int SubPercent() const { return m_subPercent; }
    QString Message() const { return m_message; }
    QString SubMessage() const { return m_subMessage; }
    QString Caption() const { return m_caption; }
    // The progress window, null when none is shown (no window wanted, or no widgets available).
    TfmProcess* Window() const { return m_window.get(); }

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

private:
    void EnsureWindow();

    QPointer<QWidget> m_owner;
    int m_position = 0;
    int m_subPosition = 0;
    int m_mainPercent = 0;
    int m_subPercent = 0;
    bool m_subVisible = false;
    QString m_message = QStringLiteral("Working...");
    QString m_subMessage;
    QString m_caption = QStringLiteral("Process");
    std::unique_ptr<TfmProcess> m_window;
};
