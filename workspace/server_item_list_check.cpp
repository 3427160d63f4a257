#include "workspace/server_item_list_check.h"

#include <utility>
#include <vector>

namespace {

constexpr int kMaxProjectDepth = 1000;

bool IsRootPath(const QString& path)
{
    return path.endsWith(u'/') || !path.contains(u'/');
}

} // namespace

bool IsUsableServerItemName(const QString& name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c == QChar(0) || c == u'\n' || c == u'\r')
            return false;
    }
    return true;
}

bool CheckServerItemList(const CServerItemInfoArray& items, const QString& listedPath, QString& message)
{
    const auto fail = [&message] {
        message = kMalformedItemListText;
        return false;
    };
    if (items.empty())
        return fail();
    if (!IsRootPath(listedPath) && !IsUsableServerItemName(items[0].name))
        return fail();

    const auto size = static_cast<int64_t>(items.size());
    std::vector<bool> reached(items.size(), false);
    reached[0] = true;
    // Projects still to walk, with their depth below entry 0.
    std::vector<std::pair<int32_t, int>> projects {{0, 0}};
    while (!projects.empty()) {
        const auto [project, depth] = projects.back();
        projects.pop_back();
        if (depth > kMaxProjectDepth)
            return fail();
        const CServerItemInfo& entry = items[static_cast<size_t>(project)];
        for (const bool filesChain : {true, false}) {
            int32_t index = filesChain ? entry.firstFileIndex : entry.firstProjectIndex;
            while (index > 0) {
                if (index >= size || reached[static_cast<size_t>(index)])
                    return fail();
                reached[static_cast<size_t>(index)] = true;
                const CServerItemInfo& child = items[static_cast<size_t>(index)];
                if (!IsUsableServerItemName(child.name))
                    return fail();
                if (!filesChain)
                    projects.emplace_back(index, depth + 1);
                index = child.nextSiblingIndex;
            }
        }
    }
    return true;
}
