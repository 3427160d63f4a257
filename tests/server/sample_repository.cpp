#include "tests/server/sample_repository.h"

#include "tests/server/wire_codec.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <optional>
#include <set>
#include <stdexcept>

namespace testserver {

void LoadSampleAccounts(Repository& repo)
{
    for (const SampleAccount& a : SampleAccounts)
        repo.users.push_back({QString::fromLatin1(a.name), QString::fromLatin1(a.password),
            QByteArray(a.blowfishKey, 16), false, a.passwordDays});

    RepositoryRecord sample;
    sample.name = QString::fromLatin1(SampleRepositoryName);
    sample.number = 1;
    sample.text1 = QStringLiteral("Sample repository of the test server");
    sample.addExtensions = {QStringLiteral("txt"), QStringLiteral("cpp"), QStringLiteral("h")};
    sample.excludedFileTypes = {QStringLiteral("*.obj"), QStringLiteral("*.exe")};
    sample.presets = {{QStringLiteral("Fix"), QStringLiteral("Fixed a defect.")},
        {QStringLiteral("Feature"), QStringLiteral("Added a feature.")}};
    repo.repositories.push_back(sample);
}

void LoadSampleRepository(Repository& repo)
{
    LoadSampleAccounts(repo);
    repo.SetClock(FileTimeFromUtc(2024, 3, 1, 9, 30));

    repo.AddProject(QStringLiteral("$/Sample"), QStringLiteral("admin"), QStringLiteral("Sample project"));
    repo.AddFile(QStringLiteral("$/Sample/README.txt"), "Sample project of the Keystead test server.\r\n");
    const uint64_t main
        = repo.AddFile(QStringLiteral("$/Sample/src/main.cpp"), "int main()\r\n{\r\n    return 0;\r\n}\r\n");
    repo.AddFile(QStringLiteral("$/Sample/src/util.h"), "#pragma once\r\n");
    repo.AddProject(QStringLiteral("$/Docs"));
    const uint64_t guide = repo.AddFile(QStringLiteral("$/Docs/guide.txt"), "First draft.\r\n");

    repo.SetClock(FileTimeFromUtc(2024, 3, 2, 14, 0));
    repo.CheckIn(guide, "Second draft.\r\nWith a second line.\r\n", QStringLiteral("alice"),
        QStringLiteral("Expanded the guide"));
    const RepoItem* sample = repo.FindPath(QStringLiteral("$/Sample"));
    const uint64_t labelled = sample->Latest().version;
    repo.labels.push_back({1, QStringLiteral("Release 1.0"), sample->id, labelled, QStringLiteral("admin"),
        FileTimeFromUtc(2024, 3, 2, 15, 0), QStringLiteral("First release")});
    repo.history.push_back({sample->id, labelled, repo.labels.back().date, actions::Label,
        QStringLiteral("Labeled"), QStringLiteral("admin"), QStringLiteral("First release")});
    repo.checkOuts.push_back({main, QStringLiteral("alice"), FileTimeFromUtc(2024, 3, 3, 8, 0), 1,
        QStringLiteral("ALICE-PC"), QStringLiteral("C:\\work\\Sample\\src\\main.cpp"), {}});
    repo.shelvesets.push_back({1, QStringLiteral("alice"), QStringLiteral("wip"),
        QStringLiteral("Work in progress"), FileTimeFromUtc(2024, 3, 3, 9, 0),
        {{main, QStringLiteral("$/Sample/src/main.cpp"), QStringLiteral("C:\\work\\Sample\\src\\main.cpp"),
            "int main() { return 1; }\r\n", 1}}});
    repo.SetClock(0);
}

namespace {

// Which local file or folder each imported item came from, to tell a name that differs only in case
// from the one already imported. Relative paths are those below the imported tree ("a/b.txt"); the
// trees of successive versions share them.
class CImportedNames
{
public:
    // The earlier item the relative path (or one of its folders) would become, as the local path it
    // came from (or its server path when it was not imported), and the length of the clashing part of
    // path; nothing when the path is free.
    std::optional<std::pair<QString, qsizetype>> CaseTwinOf(const Repository& repo, const QString& path) const
    {
        const QStringList parts = path.split(u'/');
        for (qsizetype n = 1; n <= parts.size(); ++n) {
            const QString local = parts.mid(0, n).join(u'/');
            const RepoItem* item = repo.FindPath(QStringLiteral("$/") + local);
            if (item == nullptr)
                return std::nullopt;
            const auto earlier = m_localPaths.find(item->id);
            if (earlier == m_localPaths.end()) {
                if (item->name != parts[n - 1])
                    return std::pair {repo.PathOf(item->id), local.size()};
            } else if (earlier->second.relative != local) {
                return std::pair {earlier->second.shown, local.size()};
            }
        }
        return std::nullopt;
    }

    void Remember(const Repository& repo, const QDir& base, const QString& path)
    {
        const QStringList parts = path.split(u'/');
        for (qsizetype n = 1; n <= parts.size(); ++n) {
            const QString local = parts.mid(0, n).join(u'/');
            if (const RepoItem* item = repo.FindPath(QStringLiteral("$/") + local))
                m_localPaths.try_emplace(item->id, Origin {local, base.filePath(local)});
        }
    }

private:
    struct Origin
    {
        QString relative;
        QString shown;
    };
    std::map<uint64_t, Origin> m_localPaths;
};

// Imports the regular files of local trees into the repository; with versions, a file the repository
// holds already is checked in as its next version, else it is refused. A file or folder whose name differs
// only in case from one imported before it, and a file the repository refuses, is skipped with a warning
// (once per skipped folder).
class CTreeImport
{
public:
    CTreeImport(Repository& repo, bool versions, const ImportWarning& warn)
        : m_repo(repo)
        , m_versions(versions)
        , m_warn(warn)
    { }

    // The files under root; the number added or checked in.
    int Tree(const QString& root)
    {
        const QDir base(root);
        int taken = 0;
        QDirIterator it(
            root, QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            if (!info.isSymLink() && info.isFile() && File(base, info))
                ++taken;
        }
        return taken;
    }

private:
    bool File(const QDir& base, const QFileInfo& info)
    {
        const QString relative = base.relativeFilePath(info.filePath());
        if (const auto twin = m_names.CaseTwinOf(m_repo, relative)) {
            const QString skipped = base.filePath(relative.left(twin->second));
            if (skipped != info.filePath() && !m_skippedFolders.insert(skipped).second)
                return false;
            Warn(QStringLiteral("skipped %1: its name differs only in case from %2, which the repository "
                                "holds as the same item")
                     .arg(skipped, twin->first));
            return false;
        }
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QString path = QStringLiteral("$/") + relative;
        try {
            const RepoItem* known = m_repo.FindPath(path);
            if (known == nullptr || !m_versions)
                m_repo.AddFile(path, file.readAll());
            else if (known->isProject)
                throw std::invalid_argument("a folder of that name exists already");
            else
                m_repo.CheckIn(known->id, file.readAll(), QStringLiteral("admin"), QStringLiteral("version"));
        } catch (const std::invalid_argument& refused) {
            Warn(QStringLiteral("skipped %1: %2").arg(info.filePath(), QString::fromUtf8(refused.what())));
            return false;
        }
        m_names.Remember(m_repo, base, relative);
        return true;
    }

    void Warn(const QString& line) const
    {
        if (m_warn)
            m_warn(line);
    }

    Repository& m_repo;
    const bool m_versions;
    const ImportWarning& m_warn;
    CImportedNames m_names;
    std::set<QString> m_skippedFolders;
};

} // namespace

int ImportFolder(Repository& repo, const QString& folder, const ImportWarning& warn)
{
    return CTreeImport(repo, false, warn).Tree(QFileInfo(folder).absoluteFilePath());
}

int ImportVersionFolders(Repository& repo, const QString& folder, const ImportWarning& warn)
{
    CTreeImport import(repo, true, warn);
    int version = 0;
    for (;; ++version) {
        const QString tree
            = QFileInfo(QDir(folder).filePath(QString::number(version + 1))).absoluteFilePath();
        if (!QFileInfo(tree).isDir())
            return version;
        import.Tree(tree);
    }
}

} // namespace testserver
