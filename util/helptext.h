#pragma once

// The --help and --version texts of both programs. They are laid out the way help2man reads
// them (a heading line ending in a colon, entries with the text on lines indented by 24), so the
// manual pages are made from these very texts and cannot drift from them.

#include <QString>

#include <vector>

struct THelpEntry
{
    QString tag; // an option, a command's synopsis, a file or a variable
    QString text;
};

// "Heading:" and the entries, each text wrapped below its tag; ends with an empty line.
QString FormatHelpSection(const QString& heading, const std::vector<THelpEntry>& entries);

// The program's name and the full version of the build, as its first --version line.
QString GetVersionLine(const QString& program);

// Where an installation of this build keeps the shipped data, as documented in --help.
QString InstalledDataFolder();
