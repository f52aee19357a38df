/*
 * Exports a list of items with chosen fields as delimited text, either to a file or to preview
 * lines. For a file, Prepare checks the target, asks before overwriting and probes the folder. Run
 * writes an optional header and one line per item into a memory buffer, advancing the progress so
 * Cancel can stop it. CommitFile then writes the buffer out in one piece.
 */
#include "output/textexport.h"

#include "model/dataobject.h"
#include "model/fields.h"
#include "model/reporter.h"
#include "util/savefile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <limits>

namespace {

// Whether a file can be made at path: its folder exists and takes new files, and path is no
// folder and not read-only. The file itself is only written at the end, whole.
bool CanCreateFile(const QString& path, QString* reason)
{
    const QFileInfo info(SaveTargetPath(path));
    if (info.isDir()) {
        *reason = QStringLiteral("it is a folder");
        return false;
    }
    if (info.exists() && !info.isWritable()) {
        *reason = QStringLiteral("the file is read-only");
        return false;
    }
    // A temporary file made and removed in the target folder proves that new files can be created
    // there before any work is done.
    QTemporaryFile probe(info.absoluteDir().filePath(QStringLiteral(".vb-export-XXXXXX")));
    if (!probe.open()) {
        *reason = probe.errorString();
        return false;
    }
    return true;
}

} // namespace

bool TExport::Prepare(TTarget target)
{
    Target = target;
    // Only a file export shows a progress window; a preview runs headless.
    ShowWindow = target == ttFile;
    m_error.clear();
    m_buffer.clear();
    if (!Items || !Fields)
        return false;
    if (target == ttPreview) {
        PreviewLines.clear();
        return true;
    }
    if (FileName.isEmpty())
        return false;
    // A folder is never offered for replacing.
    if (QFileInfo(FileName).isDir()) {
        m_error = QStringLiteral("Could not create export file: \"%1\"").arg(FileName);
        Reporter().ShowError(m_error + QStringLiteral(" (it is a folder)"));
        return false;
    }
    // The overwrite question comes after the folder check, and declining it ends the export
    // without an error.
    if (QFileInfo::exists(FileName)
        && !Reporter().AskYesNo(QStringLiteral("File %1 already exists, do you want to overwrite it?").arg(FileName)))
        return false;
    Count = 0;
    Max = Items->Count();
    SetMessage(QStringLiteral("Exporting..."));
    QString reason;
    if (!CanCreateFile(FileName, &reason)) {
        m_error = QStringLiteral("Could not create export file: \"%1\"").arg(FileName);
        Reporter().ShowError(m_error + QStringLiteral(" (") + reason + QLatin1Char(')'));
        return false;
    }
    // The byte order mark goes first into the buffer, ahead of any header line.
    if (ByteOrderMark)
        m_buffer.append("\xEF\xBB\xBF");
    return true;
}

void TExport::WriteLine(const QString& text)
{
    // Preview lines are kept without line ends; file lines are UTF-8 with CR LF.
    if (Target == ttPreview) {
        PreviewLines.append(text);
        return;
    }
    m_buffer.append(text.toUtf8());
    m_buffer.append("\r\n", 2);
}

bool TExport::CommitFile()
{
    QString reason;
    // The buffer is written only here, so nothing reaches the file before the export ends.
    if (WriteFileSafely(FileName, m_buffer, &reason) == TWriteResult::Written)
        return true;
    m_error = QStringLiteral("Could not create export file: \"%1\"").arg(FileName);
    Reporter().ShowError(m_error + QStringLiteral("\r\n") + reason);
    return false;
}

bool TExportAscii::Prepare(TTarget target)
{
    if (!TExport::Prepare(target))
        return false;
    SetCaption(QStringLiteral("Export to Text"));
    return true;
}

QString TExportAscii::FormatValue(const QString& value) const
{
    // Most values hold neither a line break nor the qualifier: they are written as they are.
    const bool hasBreak = value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'));
    if (!hasBreak && (Qualifier.isEmpty() || !value.contains(Qualifier)))
        return value;
    QString text;
    text.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // A CR LF pair counts as one break: with LineBreak " ", "a\r\nb\nc" becomes "a b c".
            if (c == QLatin1Char('\r') && i + 1 < value.size() && value.at(i + 1) == QLatin1Char('\n'))
                ++i;
            text += LineBreak;
        } else {
            text += c;
        }
    }
    if (!Qualifier.isEmpty())
        text.replace(Qualifier, Qualifier + Qualifier);
    return text;
}

void TExportAscii::WriteHeader()
{
    QString line;
    for (int i = 0; i < Fields->Count(); ++i) {
        if (i > 0)
            line += Delimiter;
        const TDataField* field = Fields->Ref(i)->Field();
        // A column without a field still gets its pair of qualifiers, so the header has as many
        // columns as the item lines.
        line += Qualifier + FormatValue(field ? field->GetDisplayLabel() : QString()) + Qualifier;
    }
    WriteLine(line);
}

void TExportAscii::WriteItem(const TDataItem& item)
{
    // The member string is reused, so its capacity carries over from item to item.
    QString& line = m_line;
    line.clear();
    for (int i = 0; i < Fields->Count(); ++i) {
        if (i > 0)
            line += Delimiter;
        const TDataField* field = Fields->Ref(i)->Field();
        line += Qualifier;
        line += FormatValue(field ? item.getValueAsText(field) : QString());
        line += Qualifier;
    }
    WriteLine(line);
    ++Count;
}

bool TExportAscii::Run(int limit, TTarget target)
{
    if (!Prepare(target))
        return false;
    Start();
    if (IncludeFieldNames)
        WriteHeader();
    // The loop ends at limit, at the item count, or once Cancel or Abort is set. SetPosition pumps
    // events, so a Cancel click is seen before the next item.
    for (int i = 0; i < limit && i < Items->Count() && !IsStopped(); ++i) {
        WriteItem(*Items->Items(i));
        SetPosition(i + 1);
    }
    bool written = true;
    if (target == ttFile) {
        // Also after Cancel: the lines written so far are the export the user asked to stop.
        written = CommitFile();
        if (written)
            Reporter().ShowInfo(QStringLiteral("%1 Items exported to \"%2\"").arg(Count).arg(FileName));
    }
    Finish();
    return written;
}
