#include "output/process.h"

#include <QCoreApplication>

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
    if (m_view || !ShowWindow || !ViewMaker())
        return;
    m_view = ViewMaker()(*this, m_owner);
}

void TProcess::ProcessMessages()
{
    if (ShowWindow && QCoreApplication::instance())
        QCoreApplication::processEvents();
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
