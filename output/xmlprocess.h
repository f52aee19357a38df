#pragma once

// Builds the collection document for a list of items with progress, and runs a stylesheet
// over it; the base of printing and the HTML export.

#include "model/xmldocument.h"
#include "output/process.h"
#include "output/xsltransform.h"

#include <functional>

class TDataRefList;
class TRootItem;

class TXmlProcess : public TProcess
{
public:
    TXmlProcess(TRootItem* root, QObject* ownerForm = nullptr);

    // Not owned.
    const TDataRefList* Items = nullptr;

    virtual bool Prepare();
    // Stops before the next item at a Cancel: then the document holds only the items before.
    void BuildDocument(bool onSecondBar);
    // Prepare, Start, BuildDocument, Finish; false when it could not run or failed.
    bool Run();

    xmlDocPtr Document() const { return m_doc.get(); }
    TXslTransform& Xsl() { return m_xsl; }
    TRootItem* Root() const { return m_root; }
    QString ErrorText() const { return m_error; }

    // Where errors and stylesheet messages go besides ErrorText; the window shows them.
    std::function<void(const QString&)> ShowMessage;

protected:
    void Report(const QString& text);
    // Applies the stylesheet to the document. With a progress view it runs in a worker thread
    // while the view stays alive, and Cancel stops it (LastStop of Xsl() tells).
    bool ApplyResponsive(QString* error);

    TRootItem* m_root;
    TXmlDocPtr m_doc;
    TXslTransform m_xsl;
    QString m_error;
};
