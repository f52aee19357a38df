/*
 * Holds the progress of a long operation and mirrors each change into an optional view from the
 * process-wide maker. Start resets the position and stop flags and shows the view. The Set calls
 * pump pending events, so a Cancel click can reach Cancelled while the loop runs. Finish hides the
 * view but keeps it for the next Start. RunAside runs work on a worker thread while this thread
 * pumps events and polls the stop flags.
 */
#include "output/process.h"

#include <QCoreApplication>
#include <QThread>

#include <exception>

namespace {

TProgressViewMaker& ViewMaker()
{
    static TProgressViewMaker maker;
    return maker;
}

} // namespace

void SetProgressViewMaker(TProgressViewMaker maker)
{
    ViewMaker() = std::move(maker);
}

TProcess::TProcess(QObject* ownerForm)
    : m_owner(ownerForm)
{ }

TProcess::~TProcess() = default;

void TProcess::EnsureView()
{
    // The view is made at most once per process object; a maker that returns null leaves m_view
    // empty, and it is asked again at the next Start.
    if (m_view || !ShowWindow || !ViewMaker())
        return;
    m_view = ViewMaker()(*this, m_owner);
}

void TProcess::ProcessMessages()
{
    if (ShowWindow && QCoreApplication::instance())
        QCoreApplication::processEvents();
}

bool TProcess::RunsAside() const
{
    return ShowWindow && QCoreApplication::instance();
}

void TProcess::RunAside(
    const std::function<void()>& work, const std::function<void()>& onStop, const std::function<void()>& onTick)
{
    if (!RunsAside()) {
        work();
        return;
    }
    std::exception_ptr failure;
    // A QThread, not a bare thread: objects made in the work (a text layout) may start timers.
    const std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            work();
        } catch (...) {
            // The exception is carried over to the calling thread and rethrown there once the
            // worker is done.
            failure = std::current_exception();
        }
    }));
    worker->start();
    bool told = false;
    while (!worker->isFinished()) {
        if (onTick)
            onTick();
        ProcessMessages();
        if (IsStopped() && !told) {
            told = true;
            if (onStop)
                onStop();
        }
        // Waits at most 5 ms, so ticks and event pumping repeat about every 5 ms until the worker
        // ends.
        worker->wait(5);
    }
    // The worker has finished here, so the last tick shows the final state of the work.
    worker->wait();
    if (onTick)
        onTick();
    if (failure)
        std::rethrow_exception(failure);
}

void TProcess::Start()
{
    m_position = 0;
    Cancelled = false;
    Aborted = false;
    if (!ShowWindow)
        return;
    EnsureView();
    if (m_view)
        m_view->ShowCentred();
}

void TProcess::Finish()
{
    if (ShowWindow && m_view)
        m_view->HideView();
}

void TProcess::SetPosition(int value)
{
    m_position = value;
    if (Max != 0) {
        // Position wraps at Max: with Max 10, a value of 25 gives position 5 and 50 percent. The
        // view is told only when the percent changes.
        m_position = value % Max;
        const int percent = int(qint64(m_position) * 100 / Max);
        if (percent != m_mainPercent) {
            m_mainPercent = percent;
            if (ShowWindow && m_view)
                m_view->SetPercent(percent);
        }
    }
    ProcessMessages();
}

void TProcess::SetSubPosition(int value)
{
    m_subPosition = value;
    if (SubMax == 0)
        return;
    const int percent = int(qint64(value) * 100 / SubMax);
    if (percent == m_subPercent)
        return;
    m_subPercent = percent;
    if (m_view)
        m_view->SetSubPercent(qBound(0, percent, 100));
    ProcessMessages();
}

void TProcess::SetMessage(const QString& text)
{
    if (!ShowWindow)
        return;
    m_message = text;
    if (m_view)
        m_view->SetMessage(text);
    ProcessMessages();
}

void TProcess::SetSubMessage(const QString& text)
{
    m_subMessage = text;
    if (m_view)
        m_view->SetSubMessage(text);
    ProcessMessages();
}

void TProcess::SetCaption(const QString& text)
{
    m_caption = text;
    if (m_view)
        m_view->SetCaption(text);
}

void TProcess::ShowSubProgress(bool visible)
{
    m_subVisible = visible;
    if (m_view)
        m_view->ShowSubProgress(visible);
}
