#pragma once

// The model's own reader of the records a client keeps beside its caches and in its working folder,
// written from their layout, not with the client's parsers: a fault the client's reader and writer
// share (a field written that the reader then skips, a file the reader takes that is not one) would
// hide from a check that used them.
//   - "<cache>.bases" and "<cache>.shelved": a JSON document {"format": 1, "items": [...]}, each item
//     an object whose "id" (and every other number) is a decimal text and every digest 32
//     hexadecimal digits; a bases item names its copy ("path"), a shelved item the body's digest
//     ("content"). A missing file holds no records; an empty one is damaged.
//   - the control file "bvtk.scc" of a working folder: empty, or a two-byte mark, the format (a
//     little-endian 32-bit 2), a 64-bit time stamp, and one or more records of three 64-bit values
//     (item id, version, file time).
//   - the directory cache file: UTF-16LE text after its byte order mark, every line ended by LF: the
//     version line "$$$Version: 3.0$", the current project, the byte offset of the working-folder
//     section (a decimal right-aligned in ten places), the project tree (the root's path and flags,
//     then each project's name and flags, its sub-projects, and an empty line that closes it; flags
//     "0", or "2" for a cloaked one; a sub-project "$Temp$" is the placeholder of a project whose
//     sub-projects were not listed yet), three empty lines, and at the offset the working folders (a
//     project's path in lower case, then its folder, per pair of lines) closed by an empty line that
//     ends the file. A missing file holds nothing.
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace model {

// What the record of the copies' bases says of one item.
struct CopyRecord
{
    QString path; // the working copy it speaks of
    QJsonObject fields; // every field of the record as written, but the path
};
using CopyRecords = std::map<uint64_t, CopyRecord>;

// One record of a control file.
struct ControlRecord
{
    uint64_t itemId = 0;
    uint64_t version = 0;
    uint64_t fileTime = 0; // the copy's file time when the record was written (100 ns since 1601)
};

// What a directory cache file holds.
struct CacheFile
{
    QString currentProject;
    std::set<QString> projects; // every project of the tree by its path ("$/", "$/Sample"), as written
    std::map<QString, QString> folders; // working folders by the project's path in lower case
};

// false, with why, where a file is there that is not a document the client writes.
bool ReadBasesRecord(const QString& path, CopyRecords& records, QString& why);
bool ReadShelvedRecord(const QString& path, QString& why);
bool ReadControlFile(const QString& path, QString& why, std::vector<ControlRecord>* records = nullptr);
bool ReadCacheFile(const QString& path, CacheFile& cache, QString& why);

} // namespace model
