#pragma once

// Delimited text export: one line per item with the chosen fields, optionally after a row of
// field names. Writes a file (with progress and Cancel) or the first lines for a preview.
// Files are UTF-8 and are written whole under their name or not at all.

#include "output/process.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class TColumnFieldRefList;
class TDataItem;
class TDataRefList;

class TExport : public TProcess
{
public:
    enum TTarget : quint8 { ttFile = 0, ttPreview = 1 };

    using TProcess::TProcess;

    int Count = 0;
    // Neither is owned.
    const TDataRefList* Items = nullptr;
    const TColumnFieldRefList* Fields = nullptr;
    QString FileName;
    TTarget Target = ttFile;
    QStringList PreviewLines;
    // Some spreadsheet programs read UTF-8 only after a byte-order mark.
    bool ByteOrderMark = false;

    // Checks the inputs; for a file also asks before replacing one and checks that it can be
    // written. False: nothing is to be done (a message was shown where the user must know why).
    virtual bool Prepare(TTarget target);
    void WriteLine(const QString& text);
    // File target: writes what was collected under FileName; false (message shown) on an error.
    bool CommitFile();
    QString ErrorText() const { return m_error; }

protected:
    QByteArray m_buffer;
    QString m_error;
};

class TExportAscii : public TExport
{
public:
    using TExport::TExport;

    QString Qualifier = QStringLiteral("\"");
    QString Delimiter = QStringLiteral(",");
    QString LineBreak = QStringLiteral(" ");
    bool IncludeFieldNames = false;

    bool Prepare(TTarget target) override;
    void WriteHeader();
    virtual void WriteItem(const TDataItem& item);
    // Writes up to limit items; false when it could not run or the file could not be written.
    bool Run(int limit, TTarget target);

    // One value as it appears between the qualifiers: line breaks replaced, and a qualifier
    // inside doubled so that readers of the file see where the value ends.
    QString FormatValue(const QString& value) const;

private:
    QString m_line; // reused: one line per item
};
