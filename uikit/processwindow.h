#pragma once

// The progress window of long-running operations: a small stay-on-top window with one or two
// bars and Cancel (Escape cancels too).

#include "output/process.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;

class TfmProcess final : public QDialog, public IProgressView
{
    Q_OBJECT

public:
    TfmProcess(QWidget* owner, TProcess* process);

    QLabel* laMessage;
    QProgressBar* pbProcess;
    QLabel* laMessageSub;
    QProgressBar* pbProcessSub;
    QPushButton* btCancel;

    void ShowCentred() override;
    void HideView() override;
    void SetCaption(const QString& text) override;
    void SetMessage(const QString& text) override;
    void SetSubMessage(const QString& text) override;
    void SetPercent(int percent) override;
    void SetSubPercent(int percent) override;
    void ShowSubProgress(bool visible) override;

protected:
    void reject() override; // Escape cancels the operation rather than hiding the window

private:
    TProcess* m_process;
    QPointer<QWidget> m_owner;
};

// Every operation started from now on shows a TfmProcess (when a QApplication runs). Safe to
// call more than once.
void InstallProgressWindows();

// The progress window of an operation, or null.
TfmProcess* ProgressWindow(const TProcess& process);
