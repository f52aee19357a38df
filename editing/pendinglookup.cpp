// Placeholder until the lookup dialogs land on this branch.
#include "editing/lookupitemdialogs.h"
#include "editing/lookuplistmanager.h"
#include "editing/tipwindow.h"

bool ExecuteLookupItemDialog(QWidget*, const TDataField*, TLookupItem*, TLookupList*, const QString&, TRegIniFile&)
{
    return false;
}

bool ExecuteLookupListManager(QWidget*, TRootItem&, TRegIniFile&, TLookupListInfo*)
{
    return false;
}

bool ShowTipWindow(QWidget*, const QString&, bool*)
{
    return false;
}
