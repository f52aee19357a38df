/*
 * Locates the shipped data folder and renders one item, or the whole list, through an XSL
 * stylesheet into a file. A search candidate counts only if it holds a Templates folder; the
 * override from SetShippedDataFolder is taken without that check. Rendering builds an XML document
 * from the model, hands it to the transform and saves the result.
 */
#include "output/render.h"

#include "model/rootitem.h"
#include "model/xmldocument.h"
#include "output/xsltransform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString& DataFolderOverride()
{
    static QString folder;
    return folder;
}

bool IsDataFolder(const QString& folder)
{
    return !folder.isEmpty() && QFileInfo(folder + QStringLiteral("/Templates")).isDir();
}

#ifdef VB_SOURCE_DATA_DIR
// Only there: an installed or unpacked copy must find its own data or none, never the sources'.
bool RunsFromBuildTree()
{
    if (!QCoreApplication::instance())
        return false;
    const QString build = QFileInfo(QStringLiteral(VB_BUILD_DIR)).canonicalFilePath();
    const QString program = QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath();
    // The trailing slashes keep a sibling folder out: with build /x/build and program /x/build-rel
    // the test is whether "/x/build-rel/" starts with "/x/build/", which is false. A build path
    // that cannot be resolved gives empty, hence false.
    return !build.isEmpty() && (program + u'/').startsWith(build + u'/');
}
#endif

} // namespace

QString ShippedDataFolder()
{
    if (!DataFolderOverride().isEmpty())
        return DataFolderOverride();
    const QString fromEnvironment = qEnvironmentVariable("VB_DATA_FOLDER");
    // The variable is used only when it names a folder with Templates in it; otherwise the search
    // goes on.
    if (IsDataFolder(fromEnvironment))
        return QDir::cleanPath(fromEnvironment);
    QStringList candidates;
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/../share/vellumbrix-book/data");
#ifdef VB_SOURCE_DATA_DIR
    if (RunsFromBuildTree())
        candidates << QStringLiteral(VB_SOURCE_DATA_DIR);
#endif
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        candidates << dir + QStringLiteral("/vellumbrix-book/data");
    for (const QString& candidate : std::as_const(candidates)) {
        if (IsDataFolder(candidate))
            return QDir::cleanPath(candidate);
    }
    return {};
}

void SetShippedDataFolder(const QString& folder)
{
    // An empty folder clears the override, so the search runs again.
    DataFolderOverride() = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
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
    // Parameters are set before Apply; page height and width reach the stylesheet as numbers.
    xsl.SetParameter(QStringLiteral("pageheight"), double(pageHeight));
    xsl.SetParameter(QStringLiteral("pagewidth"), double(pageWidth));
    // Short-circuit: nothing is saved after a failed transform.
    return xsl.Apply(doc.get(), error) && xsl.SaveResult(outFile, error);
}

bool RenderListToFile(TRootItem& root, const QString& templateFile, const QString& outFile, QString* error)
{
    TXslTransform xsl;
    // The list run gets the list time and memory limits before the stylesheet loads; the item
    // render sets none.
    xsl.SetLimits(TXslTransform::kListTimeLimitMs, TXslTransform::kListMemoryLimit);
    if (!xsl.SetStylesheet(templateFile, error))
        return false;
    TXmlDocPtr doc = NewXmlDocument();
    BuildXMLDocument(doc.get(), root, root.Items());
    return xsl.Apply(doc.get(), error) && xsl.SaveResult(outFile, error);
}
