// The client's records beside the cache file are read only when they are this user's regular files:
// a link in a record's place (wherever it points), or anything else that is there but cannot be
// read, is named with the reason and never replaced, so no write loses the records it may hold.
#include "workspace/chosen_folder_copies.h"
#include "workspace/shelved_copy_bases.h"
#include "workspace/working_copy_bases.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How many records the file at path holds; whether it could be read.
template<class File> bool ReadCount(const QString& path, size_t& count, QString& message)
{
    typename File::Records records;
    const bool read = File(path).Read(records, message);
    count = records.size();
    return read;
}

// A record of each kind, written whole by the record's own class.
struct RecordKind
{
    const char* name;
    QString (*pathBesideCache)(const QString&);
    bool (*read)(const QString& path, size_t& count, QString& message);
    std::function<bool(const QString& path, QString& message)> change;
};

const RecordKind kKinds[] = {
    {"bases", &CWorkingCopyBases::PathBesideCache, &ReadCount<CWorkingCopyBases>,
        [](const QString& path, QString& message) {
            return CWorkingCopyBases(path).Change(
                [](auto& records) {
                    records[7] = {QStringLiteral("/w/new"), 1, 1};
                },
                message);
        }},
    {"chosen", &CChosenFolderCopies::PathBesideCache, &ReadCount<CChosenFolderCopies>,
        [](const QString& path, QString& message) {
            return CChosenFolderCopies(path).Change(
                [](auto& records) { records[7] = QStringLiteral("/w/new"); }, message);
        }},
    {"shelved", &CShelvedCopyBases::PathBesideCache, &ReadCount<CShelvedCopyBases>,
        [](const QString& path, QString& message) {
            return CShelvedCopyBases(path).Change(
                [](auto& records) { CShelvedCopyBases::Add(records, 7, {}); }, message);
        }},
};

QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// What stands at a path, told without following a link.
QString EntryAt(const QString& path)
{
    struct stat st
    { };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("nothing");
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("link to ") + QFile::symLinkTarget(path);
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("mode %1").arg(st.st_mode, 0, 8);
    return QStringLiteral("mode %1 owner %2 bytes %3")
        .arg(st.st_mode, 0, 8)
        .arg(st.st_uid)
        .arg(QString::fromLatin1(Bytes(path).toHex()));
}

// Each kind of record with, in its place, a link to a file of records elsewhere (as the client would
// have written it), a folder, a pipe, and a file of another user: the read fails naming the file and
// the reason and gives no record; a change fails with that reason and leaves the place as it was, and
// the file the link points to too.
TEST(ClientRecordFileTest, ARecordThatCannotBeReadIsNamedAndNeverReplaced)
{
    struct Place
    {
        const char* what;
        std::function<bool(const QString& path, const QString& elsewhere)> make;
        QString reason;
    };
    const Place places[] = {
        {"link", [](const QString& path, const QString& elsewhere) { return QFile::link(elsewhere, path); },
            QStringLiteral("it is a symbolic link")},
        {"folder", [](const QString& path, const QString&) { return QDir().mkdir(path); },
            QStringLiteral("it is not a regular file")},
        {"pipe",
            [](const QString& path, const QString&) {
                return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
            },
            QStringLiteral("it is not a regular file")},
        {"another user's",
            [](const QString& path, const QString& elsewhere) {
                // Only a privileged run can give a file away; others leave this place out.
                return QFile::copy(elsewhere, path)
                    && (::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0 || ::geteuid() != 0);
            },
            QStringLiteral("it belongs to another user")},
    };
    for (const RecordKind& kind : kKinds) {
        for (const Place& place : places) {
            SCOPED_TRACE(std::string(kind.name) + " / " + place.what);
            QTemporaryDir dir;
            const QString path = kind.pathBesideCache(dir.filePath(QStringLiteral("server_repo_user.KV")));
            const QString elsewhere = dir.filePath(QStringLiteral("elsewhere/records"));
            ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("elsewhere"))));
            QString message;
            ASSERT_TRUE(kind.change(elsewhere, message)) << message.toStdString();
            ASSERT_TRUE(place.make(path, elsewhere));
            if (QString(place.what) == QStringLiteral("another user's") && ::geteuid() != 0)
                continue;
            const QString before = EntryAt(path);
            const QByteArray elsewhereBefore = Bytes(elsewhere);
            const QString expected
                = QStringLiteral("The file %1 could not be read: %2").arg(path, place.reason);

            size_t count = 99;
            message.clear();
            EXPECT_FALSE(kind.read(path, count, message));
            EXPECT_EQ(count, 0u);
            EXPECT_EQ(message, expected);
            message.clear();
            EXPECT_FALSE(kind.change(path, message));
            EXPECT_EQ(message, expected);
            EXPECT_EQ(EntryAt(path), before);
            EXPECT_EQ(Bytes(elsewhere), elsewhereBefore);
        }
    }
}

} // namespace
