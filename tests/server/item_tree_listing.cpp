/*
 * Builds flat item lists whose entries refer to one another by index. ListChildren asks a
 * ChildrenOf callback for one project's items, appends and links them, then does the same for the
 * sub-projects. ChildrenAtChange makes such a callback, and SortListed gives the order that keeps
 * projects and files in two unbroken groups, which the sibling links need.
 */
#include "tests/server/item_tree_listing.h"

#include <algorithm>

namespace testserver {

ChildrenOf ChildrenAtChange(const Repository& repo, uint64_t change)
{
    return [&repo, change](uint64_t projectId) {
        std::vector<ListedChild> children;
        for (const RepoItem* child : repo.ChildrenAt(projectId, change))
            children.emplace_back(child, child->AtChange(change));
        return children;
    };
}

void SortListed(std::vector<ListedChild>& children)
{
    std::stable_sort(children.begin(), children.end(), [](const ListedChild& a, const ListedChild& b) {
        if (a.first->isProject != b.first->isProject)
            return a.first->isProject;
        return a.first->name.compare(b.first->name, Qt::CaseInsensitive) < 0;
    });
}

void ListChildren(
    std::vector<ListEntry>& list, size_t projectIndex, const ChildrenOf& childrenOf, bool recursive)
{
    const uint64_t projectId = list[projectIndex].item->id;
    list[projectIndex].firstFile = 0;
    list[projectIndex].firstProject = 0;
    int32_t previous = -1;
    std::vector<size_t> subProjects;
    for (const auto& [child, version] : childrenOf(projectId)) {
        if (version == nullptr)
            continue;
        const auto index = static_cast<int32_t>(list.size());
        list.push_back({child, version});
        // Taken after push_back, which may reallocate the list and leave an earlier reference
        // dangling.
        ListEntry& parent = list[projectIndex];
        int32_t& first = child->isProject ? parent.firstProject : parent.firstFile;
        // 0 can mean "none yet": the project's entry is already in the list, so no child gets
        // index 0.
        if (first == 0)
            first = index;
        const bool sameGroup
            = previous > 0 && list[static_cast<size_t>(previous)].item->isProject == child->isProject;
        if (sameGroup)
            list[static_cast<size_t>(previous)].nextSibling = index;
        previous = index;
        if (child->isProject)
            subProjects.push_back(static_cast<size_t>(index));
    }
    // Descending only now keeps siblings together: with sub-projects at 1 and 2 and a file at 3,
    // the first sub-project's items start at 4.
    if (recursive)
        for (size_t index : subProjects)
            ListChildren(list, index, childrenOf, true);
}

} // namespace testserver
