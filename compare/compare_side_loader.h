#pragma once

#include "compare/compare_side.h"

#include <QString>

class DirectoryStruct;

// Fills the item tree of one comparison side: a local folder from the disk, a server project from
// the directory cache or from the server at a version or a label. The comparison engine calls it for
// each side with an empty tree.
class CCompareSideLoader
{
public:
    virtual ~CCompareSideLoader() = default;

    // 0 when the tree holds the side with its root; otherwise a non-zero code (1, or the failing
    // server operation's result) with its text in error.
    virtual int LoadSide(const CCompareSide& side, DirectoryStruct& tree, QString& error) = 0;
};
