/*
 * Finds and prepares the per-user folder the program writes to. AppFolder picks, in order, a path
 * set by SetAppFolder, the VB_APP_FOLDER environment variable, or a fixed folder under Qt's
 * generic data location, and always returns it with a trailing '/'. CreateAppFolders builds the
 * subfolders listed by AppSubFolders and checks with a temporary file that Data can be written. It
 * then copies each shipped file that is absent from the user's folder, and stops with a message
 * for the user at the first failure.
 */
#include "appfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

// Function-local static holding the SetAppFolder path. An empty value means there is no override.
QString& AppFolderOverride()
{
    static QString folder;
    return folder;
}

// Callers can append subfolder names directly after this: "/tmp/x" becomes "/tmp/x/". An empty
// string stays empty.
QString WithSlash(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// Copies every file below source that is missing below target. Returns false with the path
// that failed.
bool CopyMissing(const QString& source, const QString& target, QString& failed)
{
    // Only files are walked, recursing into subfolders. Folders are created on demand below, so an
    // empty folder in source is not reproduced.
    QDirIterator it(source, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    const QDir sourceDir(source);
    while (it.hasNext()) {
        const QString from = it.next();
        // The caller passes AppFolder() as target, which ends in '/'. So "Templates/a.html" below
        // source lands at root + "Templates/a.html".
        const QString to = target + sourceDir.relativeFilePath(from);
        // An existing file is skipped whether or not it was edited. This keeps user changes and
        // makes repeated calls cheap.
        if (QFileInfo::exists(to))
            continue;
        if (!QDir().mkpath(QFileInfo(to).absolutePath()) || !QFile::copy(from, to)) {
            failed = to;
            return false;
        }
        // Installed files are read-only; the user's copies must be editable.
        QFile::setPermissions(to, QFile::permissions(to) | QFileDevice::WriteOwner);
    }
    return true;
}

} // namespace

QString AppFolder()
{
    // An override from SetAppFolder wins over the environment variable, and both win over the
    // default.
    if (!AppFolderOverride().isEmpty())
        return WithSlash(AppFolderOverride());
    const QString fromEnvironment = qEnvironmentVariable("VB_APP_FOLDER");
    if (!fromEnvironment.isEmpty())
        return WithSlash(QDir::cleanPath(fromEnvironment));
    // Independent of the names the running application set, so tools and tests agree.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return WithSlash(base + QStringLiteral("/Vellumbrix/Book"));
}

void SetAppFolder(const QString& folder)
{
    // Stored cleaned and without a trailing slash; AppFolder adds the slash on each call.
    AppFolderOverride() = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}


QStringList AppSubFolders()
{
    return {QStringLiteral("Data"), QStringLiteral("Data/Backup"), QStringLiteral("Data/Images"),
        QStringLiteral("Scripts"), QStringLiteral("Templates"), QStringLiteral("Docs")};
}

TFolderSetupResult CreateAppFolders()
{
    TFolderSetupResult result;
    const QString root = AppFolder();
    for (const QString& sub : AppSubFolders()) {
        // mkpath creates the root and any intermediate folders, such as Data before Data/Backup.
        // It also returns true when the folder already exists.
        if (!QDir().mkpath(root + sub)) {
            result.Ok = false;
            result.Problem
                = QStringLiteral("The folder %1 cannot be created.").arg(QDir::toNativeSeparators(root + sub));
            return result;
        }
    }
    {
        // A folder that exists but cannot be written gives trouble at the first save; say so now.
        QTemporaryFile probe(root + QStringLiteral("Data/.write-test-XXXXXX"));
        // The probe is removed automatically when it leaves this block, so no test file is left
        // behind in Data.
        if (!probe.open()) {
            result.Ok = false;
            result.Problem = QStringLiteral("The folder %1 is not writable; collections cannot be saved there.")
                                 .arg(QDir::toNativeSeparators(root + QStringLiteral("Data")));
            return result;
        }
    }
    const QString shipped = ShippedDataFolder();
    // When there is no shipped folder, nothing is copied and setup counts as successful.
    if (shipped.isEmpty())
        return result;
    QString failed;
    if (!CopyMissing(shipped, root, failed)) {
        result.Ok = false;
        // Only the first failing path is reported. Files after it in the walk are not tried.
        result.Problem = QStringLiteral("The file %1 cannot be created.").arg(QDir::toNativeSeparators(failed));
    }
    return result;
}
