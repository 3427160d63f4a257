#pragma once

// The project trees the get benchmarks serve: their shapes, written as text files below a root.

#include "bench_support.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace bench {

// A tree of folders of files, the folders in groups: root/g<group>/d<folder>/f<file>.txt, or without
// the group level when there is one group (root/d<folder>/f<file>.txt). Sizes vary from minBytes up
// to minBytes + spreadBytes.
struct TreeShape
{
    int groups;
    int foldersPerGroup;
    int filesPerFolder;
    int minBytes;
    int spreadBytes;
    // Extra text in every folder and file name (a tree of long names holds more per file).
    const char* nameTail = "";

    int Files() const { return groups * foldersPerGroup * filesPerFolder; }
};

// 10,000 files of 4 to 36 KB in 100 folders: about 200 MB.
inline constexpr TreeShape kMediumFiles {1, 100, 100, 4000, 32001};
// 100,000 files of 200 bytes to 1 KiB, 1,000 a folder, ten folders a group.
inline constexpr TreeShape kManySmallFiles {10, 10, 1000, 200, 825};
// 100,000 small files of long names, 100 a folder, deeper: more folders and more text per file.
inline constexpr TreeShape kManyLongNames {25, 40, 100, 200, 825, "_component_with_a_longer_name"};

inline QString FolderOf(const QString& root, const TreeShape& shape, int group, int folder)
{
    const QString tail = QString::fromLatin1(shape.nameTail);
    if (shape.groups == 1)
        return QStringLiteral("%1/d%2%3").arg(root).arg(folder, 3, 10, QChar(u'0')).arg(tail);
    return QStringLiteral("%1/g%2%3/d%4%3").arg(root).arg(group).arg(tail).arg(folder);
}

// Writes the tree; returns its size in bytes. Exits when it cannot be written.
inline qint64 WriteTree(const QString& root, const TreeShape& shape)
{
    const int digits = shape.filesPerFolder > 100 ? 4 : 3;
    const QString tail = QString::fromLatin1(shape.nameTail);
    qint64 total = 0;
    for (int g = 0; g < shape.groups; ++g) {
        for (int d = 0; d < shape.foldersPerGroup; ++d) {
            const QString folder = FolderOf(root, shape, g, d);
            QDir().mkpath(folder);
            for (int i = 0; i < shape.filesPerFolder; ++i) {
                const int index = (g * shape.foldersPerGroup + d) * shape.filesPerFolder + i;
                const QByteArray body = TextBody(index, shape.minBytes + (index * 7919) % shape.spreadBytes);
                QFile file(
                    QStringLiteral("%1/f%2%3.txt").arg(folder).arg(i, digits, 10, QChar(u'0')).arg(tail));
                if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size()) {
                    std::fprintf(stderr, "cannot write the tree\n");
                    std::exit(2);
                }
                total += body.size();
            }
        }
    }
    return total;
}

} // namespace bench
