/*
 * Checks a listing before its indexes and names are used. CheckServerItemList walks the tree from
 * entry 0 with its own stack of projects, following the file chain and then the sub-project chain
 * of each, and marks the entries it reaches. The first broken rule ends the walk with a message;
 * the list itself is never changed.
 */
#include "workspace/server_item_list_check.h"

#include <utility>
#include <vector>

namespace {

constexpr int kMaxProjectDepth = 1000;

// "$/" and "$" are both roots; "$/app" is not.
bool IsRootPath(const QString& path)
{
    return path.endsWith(u'/') || !path.contains(u'/');
}

// The name as a status line can show it: quoted, with NUL and line breaks written out.
QString ShownName(const QString& name)
{
    QString shown;
    for (const QChar c : name) {
        if (c == QChar(0))
            shown += QStringLiteral("\\0");
        else if (c == u'\n')
            shown += QStringLiteral("\\n");
        else if (c == u'\r')
            shown += QStringLiteral("\\r");
        else
            shown += c;
    }
    return u'"' + shown + u'"';
}

QString JoinServerPath(const QString& parent, const QString& name)
{
    return parent.endsWith(u'/') ? parent + name : parent + u'/' + name;
}

} // namespace

// Just the whole names "." and ".." are refused as such; "..a" and "a.b" pass. The backslash is
// refused along with the slash, since it separates folders in some local paths.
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
    // One bad name is named, so the user can tell the server's administrator what to rename.
    const auto failName = [&message](const QString& name, const QString& parent) {
        message = kMalformedItemListText + QStringLiteral(": the name ") + ShownName(name)
            + QStringLiteral(" under ") + parent + QStringLiteral(" cannot be a file or project name");
        return false;
    };
    if (items.empty())
        return fail();
    // Entry 0 stands for the listed path itself, so its name is reported under the parent: for
    // "$/app/src" that is "$/app".
    if (!IsRootPath(listedPath) && !IsUsableServerItemName(items[0].name)) {
        const qsizetype slash = listedPath.lastIndexOf(u'/');
        return failName(items[0].name, slash > 0 ? listedPath.left(slash) : listedPath);
    }

    const auto size = static_cast<int64_t>(items.size());
    std::vector<bool> reached(items.size(), false);
    reached[0] = true;
    // Projects still to walk, with their depth below entry 0 and their path.
    struct Pending
    {
        int32_t index;
        int depth;
        QString path;
    };
    std::vector<Pending> projects {{0, 0, listedPath}};
    while (!projects.empty()) {
        // Moved out before the pop because the push below may reallocate the stack. The explicit
        // stack also keeps a deep list from using up the call stack.
        const Pending project = std::move(projects.back());
        projects.pop_back();
        // Entry 0 has depth 0, so a project at depth 1000 still passes and one at 1001 fails.
        if (project.depth > kMaxProjectDepth)
            return fail();
        const CServerItemInfo& entry = items[static_cast<size_t>(project.index)];
        for (const bool filesChain : {true, false}) {
            int32_t index = filesChain ? entry.firstFileIndex : entry.firstProjectIndex;
            while (index > 0) {
                // The range test must come first, as it guards the lookup in reached. One set of
                // marks serves both kinds of chain, so a loop fails, and so does an entry shared
                // by two projects or listed as both file and project.
                if (index >= size || reached[static_cast<size_t>(index)])
                    return fail();
                reached[static_cast<size_t>(index)] = true;
                const CServerItemInfo& child = items[static_cast<size_t>(index)];
                if (!IsUsableServerItemName(child.name))
                    return failName(child.name, project.path);
                // Files are not pushed, so child indexes in a file's entry are never followed.
                if (!filesChain)
                    projects.push_back({index, project.depth + 1, JoinServerPath(project.path, child.name)});
                index = child.nextSiblingIndex;
            }
        }
    }
    return true;
}
