#pragma once

// Tellico book collections: a .tc file (a zip holding tellico.xml and its pictures) or a plain
// tellico.xml. The XML is parsed without its DTD, without external entities and without network
// access; zip entries are unpacked only up to the limits.

#include "import/importreader.h"

std::unique_ptr<IImportReader> MakeTellicoReader();
// True when path is a zip that holds a tellico.xml.
bool IsTellicoZip(const QString& path);
