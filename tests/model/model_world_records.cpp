// The records each client keeps agree with the server where they must: read with the model's own
// reader (model_records.h), every version a record names for a file of the project the run started
// with is one the server has or had
// (a number no version ever had is a record written from something else), every project of a
// directory cache file is one on the server, and the working folder it keeps for the project is the
// client's.
#include "tests/model/model_world.h"

#include "tests/server/test_server.h"

namespace model {

namespace {

const QString kProject = QStringLiteral("$/Sample");

} // namespace

void World::CheckRecordsAgree()
{
    NoteAncestry();
    // By item id: the versions of the file, now and before.
    std::map<uint64_t, std::set<uint64_t>> versions;
    for (int f = 0; f < m_shape.files; ++f) {
        std::set<uint64_t>& seen = versions[ItemId(f)];
        for (const auto& [version, lines] : m_ancestry[f])
            seen.insert(version.first);
    }
    // Only the files the model follows from the start: an item a share, a branch or an add made has a
    // history the model does not keep.
    const auto hadVersion = [&](uint64_t id, uint64_t version) {
        const auto item = versions.find(id);
        return item == versions.end() || item->second.contains(version);
    };
    for (ClientModel& c : m_clients) {
        const QString label = c.client->Spec().label;
        QString why;
        const QString cachePath = c.client->CacheFile();
        CacheFile cache;
        if (!c.broken.contains(cachePath)) {
            if (!ReadCacheFile(cachePath, cache, why)) {
                Fail(QStringLiteral("%1's directory cache file does not load: %2").arg(label, why));
            } else {
                m_server->EditRepository([&](testserver::Repository& repo) {
                    for (const QString& project : cache.projects) {
                        if (project.endsWith(QStringLiteral("/$Temp$"), Qt::CaseInsensitive))
                            continue;
                        const testserver::RepoItem* item = repo.FindPath(project);
                        if (!item || !item->isProject)
                            Fail(QStringLiteral("%1's directory cache file holds the project %2, which the "
                                                "server has not")
                                     .arg(label, project));
                    }
                });
                const auto folder = cache.folders.find(kProject.toLower());
                const QString working = c.client->Spec().home + QStringLiteral("/w");
                if (folder != cache.folders.end() && folder->second != working)
                    Fail(QStringLiteral("%1's directory cache file keeps %2 for the working folder of %3, "
                                        "not %4")
                             .arg(label, folder->second, kProject, working));
            }
        }
        std::vector<ControlRecord> controls;
        const QString control = c.client->ControlFile();
        if (!c.broken.contains(control) && ReadControlFile(control, why, &controls))
            for (const ControlRecord& record : controls)
                if (!hadVersion(record.itemId, record.version))
                    Fail(QStringLiteral("%1's control file records version %2 of item %3, which the server "
                                        "never had")
                             .arg(label)
                             .arg(record.version)
                             .arg(record.itemId));
        CopyRecords records;
        const QString bases = c.client->BasesFile();
        if (!c.broken.contains(bases) && ReadBasesRecord(bases, records, why))
            for (const auto& [id, record] : records) {
                std::vector<std::pair<QString, uint64_t>> named;
                for (const char* field : {"checkedOut", "base", "sentOver"})
                    named.emplace_back(QLatin1StringView(field),
                        record.fields.value(QLatin1StringView(field)).toString().toULongLong());
                named.emplace_back(QStringLiteral("merging"),
                    record.fields.value(QStringLiteral("merging"))
                        .toObject()
                        .value(QStringLiteral("version"))
                        .toString()
                        .toULongLong());
                for (const auto& [field, version] : named)
                    if (version != 0 && !hadVersion(id, version))
                        Fail(QStringLiteral("%1's record of the copies' bases names version %2 of item %3 "
                                            "(%4), which the server never had")
                                 .arg(label)
                                 .arg(version)
                                 .arg(id)
                                 .arg(field));
            }
    }
}

} // namespace model
