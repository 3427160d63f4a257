/*
 * Keeps server paths as a folder and a name and joins them only when a text is asked for. A list
 * groups neighbouring paths of one folder into runs, and a null folder marks paths kept whole.
 */
#include "operations/item_path.h"

#include "workspace/directory_cache.h"

namespace {

// Qt treats a null and an empty string as equal, so the null test is what keeps whole paths apart
// from an empty folder.
bool SameFolder(const QString& a, const QString& b)
{
    return a.isNull() == b.isNull() && a == b;
}

} // namespace

CItemPath::CItemPath(QString folder, QString name)
    : m_folder(std::move(folder))
    , m_name(std::move(name))
{ }

QString CItemPath::Text() const
{
    return m_folder.isNull() ? m_name : CDirectoryCache::JoinPath(m_folder, m_name);
}

CItemPathList::CItemPathList(const QStringList& paths)
{
    if (!paths.isEmpty())
        m_runs.push_back(Run {QString(), paths});
}

// Only the last run is compared, which keeps the order: folders a, b, a give three runs.
void CItemPathList::Append(const CItemPath& path)
{
    const QString& folder = path.Folder();
    if (m_runs.empty() || !SameFolder(m_runs.back().folder, folder))
        m_runs.push_back(Run {folder, {}});
    m_runs.back().names.append(path.Name());
}

void CItemPathList::Append(const CItemPathList& paths)
{
    for (const Run& run : paths.m_runs) {
        if (!m_runs.empty() && SameFolder(m_runs.back().folder, run.folder))
            m_runs.back().names.append(run.names);
        else
            m_runs.push_back(run);
    }
}

QStringList CItemPathList::Texts() const
{
    if (m_runs.size() == 1 && m_runs.front().folder.isNull())
        return m_runs.front().names; // shared, not copied
    qsizetype count = 0;
    for (const Run& run : m_runs)
        count += run.names.size();
    QStringList texts;
    texts.reserve(count);
    for (const Run& run : m_runs)
        for (const QString& name : run.names)
            texts.append(run.folder.isNull() ? name : CDirectoryCache::JoinPath(run.folder, name));
    return texts;
}
