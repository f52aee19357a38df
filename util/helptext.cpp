/*
 * Builds the text of command-line help: sections of tagged entries with wrapped descriptions, the
 * full version line, and the data folder fixed at build time.
 */
#include "util/helptext.h"

#include <QStringList>

#ifndef VB_VERSION
#error "VB_VERSION must be defined by the build"
#endif
#ifndef VB_INSTALL_DATA_DIR
#error "VB_INSTALL_DATA_DIR must be defined by the build"
#endif

namespace {

constexpr int kTextIndent = 24;
constexpr int kLineWidth = 79;

QString Wrapped(const QString& text)
{
    const QString indent(kTextIndent, u' ');
    QString result;
    QString line;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        // Words are packed while the indent, the line, a space and the word fit in 79 columns. A
        // 50-character line and a 5-letter word need 80, so that word starts a new line; a word
        // too long for any line still gets one of its own.
        if (!line.isEmpty() && indent.size() + line.size() + 1 + word.size() > kLineWidth) {
            result += indent + line + u'\n';
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty())
        result += indent + line + u'\n';
    return result;
}

} // namespace

QString FormatHelpSection(const QString& heading, const std::vector<THelpEntry>& entries)
{
    QString result = heading + QStringLiteral(":\n");
    for (const THelpEntry& entry : entries)
        result += QStringLiteral("  ") + entry.tag + u'\n' + Wrapped(entry.text);
    return result + u'\n';
}

QString GetVersionLine(const QString& program)
{
    // The whole version, as the package and the manual pages carry it; the window shows the short form.
    return program + QStringLiteral(" (Vellumbrix Book Curatrix) ") + QStringLiteral(VB_VERSION);
}

QString InstalledDataFolder()
{
    return QStringLiteral(VB_INSTALL_DATA_DIR);
}
