/*
 * Turns the file and data version numbers of a header into the layout flags that the readers ask.
 * A negative file version keeps the struct defaults, which are the current layout, and sets only
 * the data version.
 */
#include "fileversion.h"

TFileVersion FileVersionOf(int fileVersion, int dataVersion)
{
    TFileVersion v;
    v.data = dataVersion;
    if (fileVersion < 0)
        return v;
    const int f = fileVersion;
    v.file = f;
    v.scrambledStrings = f < 140;
    v.scrambleKey121 = f >= 121 && f < 140;
    v.nextIDAfterHeader = f < 110;
    v.ignoredBlock = f <= 110 || f == 120;
    v.ignoredBlockIntegers = f < 110 ? 1 : 2;
    v.nextIDAfterItems = f == 110 || f == 120;
    v.nextIndexStored = f >= 110;
    v.loansStored = f >= 130;
    v.thumbnailStrip = f >= 150;
    v.bookBitmaps = f < 150;
    v.lookupIndexStored = f >= 100;
    v.oldLookupStrings = f < 120;
    // This flag builds on the line above, so it holds only for files before 120 with data version
    // 300.
    v.textAndDisplayName = v.oldLookupStrings && dataVersion == 300;
    v.oldSortStrings = f <= 110;
    v.lookupURLStored = f >= 130;
    v.firstNameStored = f >= 120;
    return v;
}
