/*
 * Walks the listing's index-linked tree from entry 0, with a stack of projects instead of
 * recursion, and unlinks unusable names in place. The array keeps its size, so indexes and
 * pointers into it stay valid.
 */
#include "operations/server_listing_names.h"

#include "workspace/directory_cache.h"
#include "workspace/server_item_list_check.h"

#include <vector>

namespace {

struct ProjectToWalk
{
    size_t index;
    QString path;
};

QString Printable(QString name)
{
    return name.replace(QChar(0), u'?');
}

} // namespace

void DropUnusableListingEntries(
    CServerItemInfoArray& items, const QString& listedPath, QStringList& droppedPaths)
{
    if (items.empty())
        return;
    std::vector<char> visited(items.size(), 0);
    visited[0] = 1;
    std::vector<ProjectToWalk> projects {{0, listedPath}};
    while (!projects.empty()) {
        const ProjectToWalk project = projects.back();
        projects.pop_back();
        for (const bool files : {true, false}) {
            CServerItemInfo& owner = items[project.index];
            // Holding the address of the index field lets a chain's first entry be unlinked like
            // later ones.
            int32_t* link = files ? &owner.firstFileIndex : &owner.firstProjectIndex;
            // An entry seen before ends the chain, so a cyclic listing cannot loop forever.
            while (*link >= 1 && static_cast<size_t>(*link) < items.size()
                && visited[static_cast<size_t>(*link)] == 0) {
                const auto index = static_cast<size_t>(*link);
                visited[index] = 1;
                CServerItemInfo& entry = items[index];
                if (!IsUsableServerItemName(entry.name)) {
                    droppedPaths.append(CDirectoryCache::JoinPath(project.path, Printable(entry.name)));
                    *link = entry.nextSiblingIndex;
                    // The link stays put so its new target is tested next: with 1, 2, 3 chained
                    // and 2 dropped, 1 points to 3.
                    continue;
                }
                if (!files)
                    projects.push_back({index, CDirectoryCache::JoinPath(project.path, entry.name)});
                link = &entry.nextSiblingIndex;
            }
        }
    }
}
