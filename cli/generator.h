#pragma once

#include <QtGlobal>

class TBookRoot;

struct TGeneratorOptions
{
    int books = 1000;
    quint32 seed = 1;
    // Every K-th book is a collection of stories with sections; 0 for none.
    int sectionsEvery = 25;
};

// Fills an empty collection with realistic synthetic books: the same seed always gives the same
// collection. Authors repeat the way real authorship does (a few prolific, many with one book).
void GenerateCollection(TBookRoot& root, const TGeneratorOptions& options);
