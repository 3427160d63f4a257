#pragma once

#include <QList>
#include <QString>

#include <vector>

// One named group of wildcard patterns offered as a file filter, e.g. "All Files" with "*.*".
struct CFileTypeGroup
{
    QString name;
    QString patterns; // separated by ';'

    bool operator==(const CFileTypeGroup&) const = default;
};

// One column of the file list: its title, whether it is shown, and its display order (0-9).
struct CFileListColumn
{
    QString title;
    int visible = 0;
    int order = 0;

    bool operator==(const CFileListColumn&) const = default;
};

// The stored text of "File Types Exclude": each group as name(patterns), and a comma after each.
// Reading cuts the text into items ending in "),"; whatever follows the last ")," is ignored.
QList<CFileTypeGroup> ParseFileTypeGroups(const QString& text);
// An empty list is written as "All Files(*.*),".
QString FormatFileTypeGroups(const QList<CFileTypeGroup>& groups);

// The ten columns of the file list in their fixed positions with their default visibility and order.
std::vector<CFileListColumn> DefaultFileListColumns();
// The stored text of "FileListColumns": ten groups "<order,visible>" in position order. Reading never
// fails; positions without a complete group get order 0 and visible 0. The result is not validated.
std::vector<CFileListColumn> ParseFileListColumns(const QString& text);
// Writes the columns as given; visible is written "1" only for exactly 1.
QString FormatFileListColumns(const std::vector<CFileListColumn>& columns);
// Ten columns, "Name" visible, and the orders a permutation of 0-9.
bool IsValidFileListColumns(const std::vector<CFileListColumn>& columns);
