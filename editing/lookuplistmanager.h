#pragma once

class QWidget;
class TLookupListInfo;
class TRegIniFile;
class TRootItem;

bool ExecuteLookupListManager(QWidget* owner, TRootItem& root, TRegIniFile& settings, TLookupListInfo* info = nullptr);
