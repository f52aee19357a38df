#include "output/render.h"

#include "model/rootitem.h"
#include "model/xmldocument.h"
#include "output/xsltransform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString ShippedDataFolder()
{
    QStringList candidates;
    if (QCoreApplication::instance()) {
        const QString app = QCoreApplication::applicationDirPath();
        candidates << app + QStringLiteral("/../share/vellumbrix-book/data") << app + QStringLiteral("/../share/vellumbrix-book");
    }
#ifdef VB_SOURCE_DATA_DIR
    candidates << QStringLiteral(VB_SOURCE_DATA_DIR);
#endif
    for (const QString& folder : candidates) {
        if (QFileInfo(folder + QStringLiteral("/Templates")).isDir())
            return QDir::cleanPath(folder);
    }
    return {};
}

QString ShippedTemplateFolder()
{
    const QString data = ShippedDataFolder();
    return data.isEmpty() ? QString() : data + QStringLiteral("/Templates");
}

bool RenderItemToFile(TRootItem& root, int itemID, const QString& templateFile, const QString& outFile,
                      QString* error, int pageWidth, int pageHeight)
{
    TDataItem* item = root.Items().FindByID(itemID);
    if (!item) {
        if (error)
            *error = QStringLiteral("No item with ID %1.").arg(itemID);
        return false;
    }
    TXslTransform xsl;
    if (!xsl.SetStylesheet(templateFile, error))
        return false;
    TXmlDocPtr doc = NewXmlDocument();
    BuildXMLDocument(doc.get(), root, *item, QFileInfo(templateFile).absoluteFilePath());
    xsl.SetParameter(QStringLiteral("pageheight"), double(pageHeight));
    xsl.SetParameter(QStringLiteral("pagewidth"), double(pageWidth));
    return xsl.Apply(doc.get(), error) && xsl.SaveResult(outFile, error);
}

bool RenderListToFile(TRootItem& root, const QString& templateFile, const QString& outFile, QString* error)
{
    TXslTransform xsl;
    if (!xsl.SetStylesheet(templateFile, error))
        return false;
    TXmlDocPtr doc = NewXmlDocument();
    BuildXMLDocument(doc.get(), root, root.Items());
    return xsl.Apply(doc.get(), error) && xsl.SaveResult(outFile, error);
}
