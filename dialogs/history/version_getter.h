#pragma once

#include "foundation/shared_records.h"
#include "operations/get_options.h"
#include "operations/operation_records.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class CProgressRunner;
class IOutputWindow;

// Gets one file, or chosen files, each at its own version, once the caller has resolved the local
// folder and the get options (the working-folder resolver and the Get dialog belong to the item
// commands). It makes the folder and runs the get through the progress runner; names from the server
// become local paths only as single, checked path components. User-interface thread only.
class CVersionGetter
{
public:
    // output may be null.
    CVersionGetter(CProgressRunner& runner, IOutputWindow* output)
        : m_runner(runner)
        , m_output(output)
    { }

    // The server path of a file of a project: no doubled "/" after a project path that ends in one.
    static QString ServerPathOf(const QString& projectPath, const QString& fileName);

    // The file at the version into localFolder; true when the get ran and succeeded.
    bool GetFileAtVersion(const QString& projectPath, const QString& fileName, uint64_t version,
        uint64_t itemId, const DigestBytes& digest, uint64_t firstTime, uint64_t secondTime,
        const QString& localFolder, const CGetOptions& options);
    // Each file at its version: one file to target (a file path), several under target (a folder) by
    // their relative names. True when the get ran and succeeded.
    bool GetFilesAtVersions(const QStringList& serverPaths, const QStringList& relativeNames,
        const std::vector<uint64_t>& itemIds, const std::vector<uint64_t>& versions, const QString& target,
        const CGetOptions& options, COperationResultArray& results);

private:
    bool MakeFolder(const QString& folder);
    void WriteError(const QString& text);

    CProgressRunner& m_runner;
    IOutputWindow* m_output;
};
