#pragma once

#include <QString>

class QWidget;
class TDataField;
class TLookupItem;
class TLookupList;
class TRegIniFile;

bool ExecuteLookupItemDialog(QWidget* owner, const TDataField* field, TLookupItem* item, TLookupList* list,
    const QString& caption, TRegIniFile& settings);
