#pragma once

// Every difference between the collection file versions in one place. The header names a file
// version (100 to 150) and a data version; FileVersionOf turns them into named layout flags, and
// the readers ask those flags, never the numbers.

constexpr int kCurrentFileVersion = 150;
constexpr int kCurrentDataVersion = 210;

struct TFileVersion
{
    int file = kCurrentFileVersion;
    int data = kCurrentDataVersion;

    // Strings: before 140 every stored string is a tagged string scrambled with a key, the one
    // of version 120 (up to 120) or of 121 (121 to 139); from 140 on, a length and UTF-8 bytes.
    bool scrambledStrings = false;
    bool scrambleKey121 = false;

    // Around the lookup lists and the books.
    bool nextIDAfterHeader = false; // before 110: NextID right after the header
    bool ignoredBlock = false; // up to 110 and 120: a block of a long-gone feature before the books
    int ignoredBlockIntegers = 2; // integers per entry of that block: 1 before 110
    bool nextIDAfterItems = false; // 110 and 120: NextID after the books
    bool nextIndexStored = true; // from 110: NextIndex after the books
    bool loansStored = true; // from 130: the loan list
    bool thumbnailStrip = true; // from 150: one strip at the end, a book stores its tile index
    bool bookBitmaps = false; // before 150: a book stores its own bitmap instead

    // Lookup records.
    bool lookupIndexStored = true; // from 100: the list position after the ID
    bool oldLookupStrings = false; // before 120: the old string layouts
    bool textAndDisplayName = false; // data version 300 with the old layouts: text and display name
    bool oldSortStrings = false; // up to 110: sort and person items store their strings (111-119 none)
    bool lookupURLStored = true; // from 130: URL and person items store a URL
    bool firstNameStored = true; // from 120: person items store the first name
};

// The layout of a file version. A negative file version (no header read) is the current layout.
TFileVersion FileVersionOf(int fileVersion, int dataVersion = kCurrentDataVersion);
