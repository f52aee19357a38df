#include "output/xmlprocess.h"

#include "model/dataobject.h"
#include "model/rootitem.h"
#include "util/helpers.h"

#include <exception>

TXmlProcess::TXmlProcess(TRootItem* root, QObject* ownerForm)
    : TProcess(ownerForm)
    , m_root(root)
    , m_doc(NewXmlDocument())
{
    // Printing and exports run over the whole list, with Cancel at hand (TXslTransform::Cancel).
    m_xsl.SetLimits(TXslTransform::kListTimeLimitMs, TXslTransform::kListMemoryLimit);
}

bool TXmlProcess::Prepare()
{
    if (!Items || !m_root)
        return false;
    Max = Items->Count();
    SetCaption(QStringLiteral("Export to XML"));
    return true;
}

void TXmlProcess::BuildDocument(bool onSecondBar)
{
    if (onSecondBar)
        SetSubPosition(0);
    else
        SetPosition(0);
    m_doc = NewXmlDocument();
    xmlNodePtr list = WriteXMLHeader(m_doc.get(), *m_root);
    const int count = Items ? Items->Count() : 0;
    if (onSecondBar)
        SubMax = count;
    else
        Max = count;
    // A Cancel stops before the next item; the caller tells from IsStopped that the document is
    // not whole.
    for (int i = 0; i < count && !IsStopped(); ++i) {
        WriteXML(*Items->Items(i), xmlNewChild(list, nullptr, reinterpret_cast<const xmlChar*>("book"), nullptr));
        const QString message = QStringLiteral("Generating XML (%1 of %2 items completed)").arg(i).arg(count);
        if (onSecondBar) {
            SetSubMessage(message);
            SetSubPosition(i);
        } else {
            SetMessage(message);
            SetPosition(i);
        }
    }
}

bool TXmlProcess::Run()
{
    if (!Prepare()) {
        Abort();
        return false;
    }
    try {
        Start();
        BuildDocument(false);
        Finish();
        return true;
    } catch (const std::exception& e) {
        Report(QString::fromUtf8(e.what()));
        return false;
    }
}

void TXmlProcess::Report(const QString& text)
{
    m_error = text;
    if (ShowMessage)
        ShowMessage(text);
}

bool TXmlProcess::ApplyResponsive(QString* error)
{
    // The list of a large collection takes seconds to transform; Cancel stops the transformation.
    bool ok = false;
    RunAside([&] { ok = m_xsl.Apply(m_doc.get(), error); }, [this] { m_xsl.Cancel(); });
    return ok;
}
