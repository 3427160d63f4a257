#include "tests/server/sample_repository.h"

#include "tests/server/wire_codec.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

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
    repo.labels.push_back({1, QStringLiteral("Release 1.0"), repo.FindPath(QStringLiteral("$/Sample"))->id, 3,
        QStringLiteral("admin"), FileTimeFromUtc(2024, 3, 2, 15, 0), QStringLiteral("First release")});
    repo.history.push_back({repo.labels.back().itemId, 3, repo.labels.back().date, 0x4000,
        QStringLiteral("Labeled"), QStringLiteral("admin"), QStringLiteral("First release")});
    repo.checkOuts.push_back({main, QStringLiteral("alice"), FileTimeFromUtc(2024, 3, 3, 8, 0), 1,
        QStringLiteral("ALICE-PC"), QStringLiteral("C:\\work\\Sample\\src\\main.cpp"), {}});
    repo.shelvesets.push_back({1, QStringLiteral("alice"), QStringLiteral("wip"),
        QStringLiteral("Work in progress"), FileTimeFromUtc(2024, 3, 3, 9, 0),
        {{main, QStringLiteral("$/Sample/src/main.cpp"), QStringLiteral("C:\\work\\Sample\\src\\main.cpp"),
            "int main() { return 1; }\r\n"}}});
    repo.SetClock(0);
}

int ImportFolder(Repository& repo, const QString& folder)
{
    const QString root = QFileInfo(folder).absoluteFilePath();
    const QDir base(root);
    int added = 0;
    QDirIterator it(root, QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.isSymLink() || !info.isFile())
            continue;
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        repo.AddFile(QStringLiteral("$/") + base.relativeFilePath(info.filePath()), file.readAll());
        ++added;
    }
    return added;
}

int ImportVersionFolders(Repository& repo, const QString& folder)
{
    int version = 0;
    for (;; ++version) {
        const QString tree
            = QFileInfo(QDir(folder).filePath(QString::number(version + 1))).absoluteFilePath();
        if (!QFileInfo(tree).isDir())
            return version;
        const QDir base(tree);
        QDirIterator it(tree, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            QFile file(info.filePath());
            if (info.isSymLink() || !file.open(QIODevice::ReadOnly))
                continue;
            const QString path = QStringLiteral("$/") + base.relativeFilePath(info.filePath());
            if (const RepoItem* item = repo.FindPath(path))
                repo.CheckIn(item->id, file.readAll(), QStringLiteral("admin"), QStringLiteral("version"));
            else
                repo.AddFile(path, file.readAll());
        }
    }
}

} // namespace testserver
