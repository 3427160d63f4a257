#pragma once

#include "compare/compare_side.h"
#include "foundation/comparison_records.h"

#include <QString>

// The verdict on one file found on both sides of a comparison.
struct CContentVerdict
{
    bool equal = false;
    QString failure; // why a local file could not be read; empty when every file needed was read
};

// Whether two files found on both sides of a comparison hold the same bytes, judged by their MD5
// digests: a server file's digest comes with its record, a local file's is computed from its
// contents, read once without being taken into memory (a memory-resident body it had is released
// afterwards). Two local files of different lengths are not read at all. A local file that cannot be
// opened or read makes the pair unequal, with the reason in failure; the side-B file is not read
// after the side-A file failed.
//
// Uses only the local file layer, so several threads may check different pairs at once.
CContentVerdict CheckFileContents(
    const CCompareSide& sideA, const CFileRecord& itemA, const CCompareSide& sideB, const CFileRecord& itemB);
