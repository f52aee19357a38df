#include "utilities/association.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

constexpr int kToolTimeoutMs = 10000;

QByteArray Resource(const QString& name)
{
    QFile file(QStringLiteral(":/association/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Writes content unless the file holds it already; true when it was written.
bool WriteIfChanged(const QString& path, const QByteArray& content)
{
    if (content.isEmpty())
        return false;
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
        return false;
    existing.close();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(content);
    return file.commit();
}

// Runs an installed tool with a time limit; its output, empty when it is missing or fails.
QByteArray RunTool(const QString& name, const QStringList& arguments, bool* ran = nullptr)
{
    if (ran)
        *ran = false;
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty())
        return {};
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(kToolTimeoutMs))
        return {};
    if (!process.waitForFinished(kToolTimeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    if (ran)
        *ran = process.exitStatus() == QProcess::NormalExit;
    return process.readAllStandardOutput();
}

} // namespace

TAssociate::TAssociate(QString dataHome, QString program)
    : m_dataHome(std::move(dataHome))
    , m_program(std::move(program))
{
    while (m_dataHome.size() > 1 && m_dataHome.endsWith(u'/'))
        m_dataHome.chop(1);
}

QString TAssociate::UserDataHome()
{
    const QString configured = qEnvironmentVariable("XDG_DATA_HOME");
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return configured;
    return QDir::homePath() + QStringLiteral("/.local/share");
}

QString TAssociate::DesktopExecArgument(const QString& program)
{
    // Quoted with the characters special inside quotes escaped; then the backslashes doubled
    // again for the key's string value, and '%' doubled so it is no field code.
    QString quoted;
    for (QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted = u'"' + quoted + u'"';
    quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    quoted.replace(QStringLiteral("%"), QStringLiteral("%%"));
    return quoted;
}

QString TAssociate::MimePackageFile() const
{
    return m_dataHome + QStringLiteral("/mime/packages/vellumbrix-book.xml");
}

QString TAssociate::DesktopFile() const
{
    return m_dataHome + QStringLiteral("/applications/") + QLatin1String(DesktopFileName);
}

QString TAssociate::AppIconFile() const
{
    return m_dataHome + QStringLiteral("/icons/hicolor/scalable/apps/vellumbrix-book.svg");
}

QString TAssociate::MimeIconFile() const
{
    return m_dataHome + QStringLiteral("/icons/hicolor/scalable/mimetypes/application-x-vellumbrix-book.svg");
}

bool TAssociate::RegisterFileType()
{
    if (m_dataHome.isEmpty())
        return false;
    bool changed = WriteIfChanged(MimePackageFile(), Resource(QStringLiteral("vellumbrix-book.xml")));
    const QByteArray icon = Resource(QStringLiteral("vellumbrix-book.svg"));
    changed |= WriteIfChanged(AppIconFile(), icon);
    changed |= WriteIfChanged(MimeIconFile(), icon);

    // The shipped entry starts the installed program by name; this one starts the program that
    // is running now, wherever it lies. A path a desktop entry cannot hold is left out.
    bool representable = !m_program.isEmpty();
    for (QChar c : m_program)
        representable = representable && c.unicode() >= 0x20 && c.unicode() != 0x7f;
    if (representable) {
        QStringList lines = QString::fromUtf8(Resource(QStringLiteral("vellumbrix-book.desktop"))).split(u'\n');
        for (QString& line : lines) {
            if (line.startsWith(QLatin1String("Exec=")))
                line = QStringLiteral("Exec=") + DesktopExecArgument(m_program) + QStringLiteral(" %f");
        }
        changed |= WriteIfChanged(DesktopFile(), lines.join(u'\n').toUtf8());
    }
    return changed;
}

void TAssociate::NotifyShell()
{
    RunTool(QStringLiteral("update-mime-database"), {m_dataHome + QStringLiteral("/mime")});
    RunTool(QStringLiteral("update-desktop-database"), {m_dataHome + QStringLiteral("/applications")});
}

void TAssociate::RegisterDefaultHandler()
{
    bool ran = false;
    const QByteArray current = RunTool(
        QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), QLatin1String(MimeType)}, &ran)
                                   .trimmed();
    if (!ran || !current.isEmpty())
        return;
    RunTool(QStringLiteral("xdg-mime"),
        {QStringLiteral("default"), QLatin1String(DesktopFileName), QLatin1String(MimeType)});
}

void TAssociate::Register()
{
    if (!RegisterFileType())
        return;
    NotifyShell();
    RegisterDefaultHandler();
}
