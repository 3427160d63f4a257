/*
 * Climbs from a project towards "$/" and returns a copy of the first cached record flagged as a
 * web project, with the path where it was found.
 */
#include "commands/web_project_lookup.h"

#include "foundation/global_functions.h"
#include "workspace/directory_cache.h"

std::optional<CWebProject> FindWebProject(CDirectoryCache& cache, const QString& project)
{
    QString path = project;
    while (cache.ProjectExists(path)) {
        const CCachedProjectInfo record = cache.GetProjectInfo(path);
        if (record.webProjectFlag != 0)
            return CWebProject {path, record.webProjects};
        if (path == QStringLiteral("$/"))
            break;
        const QString parent = CGlobalFunctions::GetParentPath(path);
        // A path that is its own parent would keep the loop running forever.
        if (parent == path)
            break;
        path = parent;
    }
    return std::nullopt;
}
