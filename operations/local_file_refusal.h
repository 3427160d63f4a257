#pragma once

#include <QString>

class COperationClient;

// Why a local file cannot be sent to the server as a new file or a shelved one, by local checks
// alone (name length, a folder in its place, a missing file, a type the server excludes, the
// client's control files, an unusable name). The words that name the action differ.
struct LocalFileRefusalTexts
{
    QString folderInTheWay; // follows "A folder with the  name " + path
    QString action; // "added" or "shelved", after "... file and can not be "
};

// 0 when the file may go; else the operation code, with the reason in message.
int RefuseLocalFile(const COperationClient& client, const QString& path, const LocalFileRefusalTexts& texts,
    QString& message);
