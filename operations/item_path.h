#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// A server path as the rows of a large operation keep it: either whole, or as the text of its
// folder, shared by every item of that folder, and the item's name, shared with the text the cache
// record of the file holds. The two are joined only when the path is read, so a get of 100,000 files
// keeps one text per folder instead of one path per file.
class CItemPath
{
public:
    CItemPath() = default;
    // A whole path; implicit, so a row is still given its path as a text.
    CItemPath(QString path) // NOLINT(google-explicit-constructor)
        : m_name(std::move(path))
    { }
    CItemPath(QString folder, QString name);

    // The path as one text ("$/..."): the folder and the name joined by one '/'.
    QString Text() const;
    bool IsEmpty() const { return m_folder.isEmpty() && m_name.isEmpty(); }
    // The folder's text; null when the path is kept whole.
    const QString& Folder() const { return m_folder; }
    // The name, or the whole path when it is kept whole.
    const QString& Name() const { return m_name; }

private:
    QString m_folder;
    QString m_name;
};

// Server paths in the order they were added, each folder's text kept once for a run of paths in
// that folder: what a list of the files of a large get costs per file is one shared name. Paths
// given whole are kept as they came.
class CItemPathList
{
public:
    CItemPathList() = default;
    // The paths, whole; the list shares them.
    explicit CItemPathList(const QStringList& paths);

    void Append(const CItemPath& path);
    void Append(const CItemPathList& paths);
    bool IsEmpty() const { return m_runs.empty(); }
    // Every path joined into one text, in the order they were added.
    QStringList Texts() const;

private:
    // Names that follow one another in one folder (a null folder: whole paths).
    struct Run
    {
        QString folder;
        QStringList names;
    };
    std::vector<Run> m_runs;
};
