/*
 * Installs and takes back the per-user registration of the collection file type: the type package,
 * two icons and a desktop entry. Each file is read from the program's resources and written below
 * the data folder only when its content differs. RegisterFileType first asks RegisteredBySystem
 * whether a system data folder holds the type and an entry whose Exec program resolves to the
 * running executable; if so, it deletes the user copies that still match instead of writing.
 * Register runs the cache tools only after a change, and sets the default handler only while the
 * system does not register the program and xdg-mime reports no default.
 */
#include "utilities/association.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// The limit applies separately to starting and to finishing each tool, so one tool can hold the
// caller for up to twenty seconds, plus one more second after a kill.
constexpr int kToolTimeoutMs = 10000;

// An empty array when the resource is not there, which WriteIfChanged and RemoveIfHolds both treat
// as nothing to write or remove.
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
    // An empty resource never overwrites a file, so a missing resource cannot blank an installed
    // copy.
    if (content.isEmpty())
        return false;
    QFile existing(path);
    // Comparing first leaves an identical file untouched and reports no change, which keeps
    // Register from running the tools on every exit.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
        return false;
    existing.close();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old content in place.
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
    // Looked up on PATH; a tool that is not installed is skipped without error, and ran stays
    // false.
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty())
        return {};
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // With the null device as input, a tool that reads standard input gets end of file at once
    // instead of waiting until the timeout.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(kToolTimeoutMs))
        return {};
    // A tool still running after the limit is killed, and its output is dropped.
    if (!process.waitForFinished(kToolTimeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    if (ran)
        *ran = process.exitStatus() == QProcess::NormalExit;
    return process.readAllStandardOutput();
}

// The program a desktop entry's Exec key starts: its first word, with the two levels of escaping
// that DesktopExecArgument applies undone (the string value's, then the quoting's).
QString ExecProgram(const QByteArray& entry)
{
    for (const QString& line : QString::fromUtf8(entry).split(u'\n')) {
        if (!line.startsWith(QLatin1String("Exec=")))
            continue;
        QString exec = line.mid(5);
        // The string value's escaping is undone first. Example: Exec="/opt/a\\"b" %f becomes
        // "/opt/a\"b" %f, and the loop below drops the quoting backslash to give /opt/a"b.
        exec.replace(QStringLiteral("\\\\"), QStringLiteral("\\")).replace(QStringLiteral("%%"), QStringLiteral("%"));
        if (!exec.startsWith(u'"'))
            return exec.section(u' ', 0, 0);
        QString program;
        // Reads up to the closing quote; a backslash takes the next character literally. An
        // unclosed quote runs to the end of the line.
        for (qsizetype i = 1; i < exec.size() && exec[i] != u'"'; ++i) {
            if (exec[i] == u'\\' && i + 1 < exec.size())
                ++i;
            program += exec[i];
        }
        return program;
    }
    // No Exec line gives an empty program, which RegisteredBySystem treats as no match.
    return {};
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every line but the Exec key, which names the program that wrote the entry.
QByteArray WithoutExec(const QByteArray& entry)
{
    QList<QByteArray> lines = entry.split('\n');
    // Without the Exec line, an entry written from one executable path equals the entry written
    // from another, so RemoveUserCopies still recognises it after the program has moved.
    lines.removeIf([](const QByteArray& line) { return line.startsWith("Exec="); });
    return lines.join('\n');
}

bool RemoveIfHolds(const QString& path, const QByteArray& content)
{
    // Deletes only a file whose bytes equal the resource; an edited file, a missing file or an
    // empty resource stays. True only when a file was actually removed.
    return !content.isEmpty() && ReadFile(path) == content && QFile::remove(path);
}

} // namespace

TAssociate::TAssociate(QString dataHome, QString program, QStringList systemDataDirs)
    : m_dataHome(std::move(dataHome))
    , m_program(std::move(program))
    , m_systemDataDirs(std::move(systemDataDirs))
{
    // Trailing slashes are cut so that the paths joined below have a single '/', e.g.
    // "/home/u/.local/share//" becomes "/home/u/.local/share"; a lone "/" is kept.
    while (m_dataHome.size() > 1 && m_dataHome.endsWith(u'/'))
        m_dataHome.chop(1);
}

QString TAssociate::UserDataHome()
{
    const QString configured = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative value is ignored, just like an unset one.
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return configured;
    return QDir::homePath() + QStringLiteral("/.local/share");
}

QStringList TAssociate::SystemDataDirs()
{
    const QString configured = qEnvironmentVariable("XDG_DATA_DIRS");
    QStringList dirs;
    // Empty and relative entries are dropped; if none remains, the default pair is used.
    for (const QString& dir : configured.split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir))
            dirs << dir;
    }
    return dirs.isEmpty() ? QStringList {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")} : dirs;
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
    // Example: /opt/a"b is quoted as "/opt/a\"b", and doubling here gives "/opt/a\\"b", the form
    // that ExecProgram takes apart again.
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

bool TAssociate::RegisteredBySystem() const
{
    // Canonical paths resolve symbolic links on both sides, so a system entry naming a link to
    // this executable still counts. An executable whose path cannot be resolved is never
    // registered by the system.
    const QString self = QFileInfo(m_program).canonicalFilePath();
    if (self.isEmpty())
        return false;
    for (const QString& dir : m_systemDataDirs) {
        // A folder counts only when it holds the type package as well as an entry.
        if (!QFileInfo::exists(dir + QStringLiteral("/mime/packages/vellumbrix-book.xml")))
            continue;
        QString program
            = ExecProgram(ReadFile(dir + QStringLiteral("/applications/") + QLatin1String(DesktopFileName)));
        // A bare name in Exec is looked up on PATH, the way the desktop would start it.
        if (!program.isEmpty() && !program.contains(u'/'))
            program = QStandardPaths::findExecutable(program);
        if (!program.isEmpty() && QFileInfo(program).canonicalFilePath() == self)
            return true;
    }
    return false;
}

QByteArray TAssociate::UserDesktopEntry() const
{
    // The shipped entry starts the installed program by name; this one starts the program that
    // is running now, wherever it lies. A path a desktop entry cannot hold gives none.
    bool representable = !m_program.isEmpty();
    // Control characters, newline among them, and DEL cannot stand in a single entry line. Such a
    // path yields an empty entry, which WriteIfChanged refuses to write.
    for (QChar c : m_program)
        representable = representable && c.unicode() >= 0x20 && c.unicode() != 0x7f;
    if (!representable)
        return {};
    QStringList lines = QString::fromUtf8(Resource(QStringLiteral("vellumbrix-book.desktop"))).split(u'\n');
    for (QString& line : lines) {
        // Every Exec line of the shipped entry is replaced; %f passes the file that is opened.
        if (line.startsWith(QLatin1String("Exec=")))
            line = QStringLiteral("Exec=") + DesktopExecArgument(m_program) + QStringLiteral(" %f");
    }
    return lines.join(u'\n').toUtf8();
}

bool TAssociate::RemoveUserCopies()
{
    const QByteArray icon = Resource(QStringLiteral("vellumbrix-book.svg"));
    bool changed = RemoveIfHolds(MimePackageFile(), Resource(QStringLiteral("vellumbrix-book.xml")));
    changed |= RemoveIfHolds(AppIconFile(), icon);
    changed |= RemoveIfHolds(MimeIconFile(), icon);
    // An entry this program wrote from wherever it ran; one the user changed is theirs.
    const QByteArray entry = ReadFile(DesktopFile());
    // A missing or empty desktop file is left alone.
    if (!entry.isEmpty() && WithoutExec(entry) == WithoutExec(UserDesktopEntry()))
        changed |= QFile::remove(DesktopFile());
    return changed;
}

bool TAssociate::RegisterFileType()
{
    // With an empty data folder every path would hang off the root, so nothing is written and
    // Register stops.
    if (m_dataHome.isEmpty())
        return false;
    // When the system registers the program, the user copies are taken back instead; true when any
    // was removed, so Register still rebuilds the caches.
    if (RegisteredBySystem())
        return RemoveUserCopies();
    bool changed = WriteIfChanged(MimePackageFile(), Resource(QStringLiteral("vellumbrix-book.xml")));
    const QByteArray icon = Resource(QStringLiteral("vellumbrix-book.svg"));
    changed |= WriteIfChanged(AppIconFile(), icon);
    changed |= WriteIfChanged(MimeIconFile(), icon);
    // An empty entry from a path that cannot be represented leaves any existing desktop file as it
    // is.
    changed |= WriteIfChanged(DesktopFile(), UserDesktopEntry());
    return changed;
}

void TAssociate::NotifyShell()
{
    // Only the per-user folders are rebuilt; the tools' output and results are ignored.
    RunTool(QStringLiteral("update-mime-database"), {m_dataHome + QStringLiteral("/mime")});
    RunTool(QStringLiteral("update-desktop-database"), {m_dataHome + QStringLiteral("/applications")});
}

void TAssociate::RegisterDefaultHandler()
{
    bool ran = false;
    const QByteArray current = RunTool(
        QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), QLatin1String(MimeType)}, &ran)
                                   .trimmed();
    // The program claims the type only when xdg-mime ran and printed no default. A missing tool or
    // an existing default leaves the choice untouched.
    if (!ran || !current.isEmpty())
        return;
    RunTool(QStringLiteral("xdg-mime"),
        {QStringLiteral("default"), QLatin1String(DesktopFileName), QLatin1String(MimeType)});
}

void TAssociate::Register()
{
    // When no file changed, the caches and the default are left as they are.
    if (!RegisterFileType())
        return;
    NotifyShell();
    // The system's databases already name an installed program for its type.
    if (!RegisteredBySystem())
        RegisterDefaultHandler();
}
