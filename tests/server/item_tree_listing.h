#pragma once

// The item lists of the listing and label replies: a project's entry first, then its items, linked
// into the project's tree by three indexes per entry.
#include "tests/server/repository_model.h"

#include <functional>
#include <utility>
#include <vector>

namespace testserver {

// One entry of an item list.
struct ListEntry
{
    const RepoItem* item = nullptr;
    const ItemVersion* version = nullptr;
    int32_t firstFile = 0;
    int32_t firstProject = -1; // -1: this project's sub-items were not listed
    int32_t nextSibling = 0;
};

// The items a list shows under one project, each at the version it shows, projects first and each
// group by name.
using ListedChild = std::pair<const RepoItem*, const ItemVersion*>;
using ChildrenOf = std::function<std::vector<ListedChild>(uint64_t projectId)>;

// Every child of a project as it stood at a change, at its version of then.
ChildrenOf ChildrenAtChange(const Repository& repo, uint64_t change);

// Sorts children the way the lists show them: projects first, each group by name.
void SortListed(std::vector<ListedChild>& children);

// Lists a project's children after its own entry (list[projectIndex]) and, when recursive, their
// children in turn, each sub-project's items after all of its parent's.
void ListChildren(
    std::vector<ListEntry>& list, size_t projectIndex, const ChildrenOf& childrenOf, bool recursive);

} // namespace testserver
