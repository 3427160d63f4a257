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

// The hashes HashLines gives once the file at path is loaded into a buffer, read straight from a file
// without a byte-order mark whose bytes are all ASCII, keeping none of its text; binary set when it
// holds a NUL character, as the buffer would be. False, hashes and binary unchanged, for any other
// file and when the file cannot be read: such a file is loaded into a buffer.
bool HashAsciiFileLines(
    const QString& path, const CLineCompareOptions& options, CLineHashes& hashes, bool& binary);

// Whether the two files hold the same bytes. 1 when both could be read (identical set); 0 with the
// file error's text in error otherwise.
int FilesIdentical(const QString& path1, const QString& path2, bool& identical, QString& error);
