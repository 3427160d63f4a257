#pragma once

#include "compare/line_diff.h"

#include <QString>

class CDynamicTextBuffer;

// What a comparison disregards when it hashes lines.
struct CLineCompareOptions
{
    bool ignoreEndOfLine = false; // hash a line without its end-of-line characters
    bool ignoreCase = false; // fold letters to lower case before hashing
    bool compareIdenticalFiles = false; // false: equal files are not diffed at all
    bool ignoreSpaces = false; // drop every U+0020
    bool ignoreTabs = false; // drop every U+0009
};

bool IsEolChar(QChar c);
bool IsCrLf(const QChar* chars);

// One hash per line of buffer: hash = hash * 33 + unit over the line's UTF-16 units (wrapping).
// Case folding is the locale-independent simple lower-case mapping of each unit.
void HashLines(const CDynamicTextBuffer& buffer, const CLineCompareOptions& options, CLineHashes& hashes);

// Whether the two files hold the same bytes. 1 when both could be read (identical set); 0 with the
// file error's text in error otherwise.
int FilesIdentical(const QString& path1, const QString& path2, bool& identical, QString& error);
