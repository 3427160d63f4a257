#pragma once

#include "tests/server/repository_model.h"

namespace testserver {

class FieldWriter;

// The branch history of items: an item branched off another remembers it and its own version at that
// moment; the items branched off one root form that root's branch tree.
namespace branches {

// Marks branch as branched off from, as it stands now.
void Record(Repository& repo, uint64_t branchId, uint64_t fromId);

// The branch-links reply for an item: the list of rows of its tree, root first and each row's branches
// after it (depth first, by id); per row the item's path, id, its version when it was branched (the
// root's first version), its latest version, whether it is deleted, and the indexes of its first branch
// and of its next sibling (0: none).
void WriteLinks(FieldWriter& w, const Repository& repo, uint64_t itemId);

} // namespace branches
} // namespace testserver
