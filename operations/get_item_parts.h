#pragma once

#include "operations/operation_records.h"

#include <cstddef>

class CMadeFolders;

// The items of one get, handed to the get run a part at a time, so that a get of a large project
// holds the items of one part instead of one per file of the whole tree. The run asks for a part,
// takes it through every step, and hands it back with each item's result before it asks for the
// next; the array is reused from part to part.
class CGetItemParts
{
public:
    virtual ~CGetItemParts() = default;
    // The number of items of all parts, for the progress each part is given; an estimate will do.
    virtual size_t ItemCount() const = 0;
    // Replaces the array's contents with the next part; false (and an empty array) when none is left.
    virtual bool NextPart(COperationItemArray& items) = 0;
    // Whether another part may follow the one just given (the last part ends the progress range).
    virtual bool HasMoreParts() const = 0;
    // The part, each item with its result; what it keeps of them is up to the parts.
    virtual void PartDone(COperationItemArray& items) = 0;
    // Whether the items' versions are the server's newest ones (a get of the latest), not older ones.
    virtual bool AreNewestVersions() const { return false; }
    // Where the folders made for the parts' files (when the parts make them) are recorded, for the
    // run to make them durable with the files; null when the parts make none.
    virtual CMadeFolders* MadeFolders() { return nullptr; }
};
