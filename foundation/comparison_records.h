#pragma once

#include "foundation/digest_bytes.h"

#include <QString>

#include <cstdint>
#include <vector>

// One node of a compared tree: a server project or file, or a local folder or file. A local node
// gets only its name, full path and kind when built; the comparison engine adds what it compares.
struct CFileRecord
{
    QString name;
    QString path; // server nodes: the full server path; local nodes: the full local path
    QString text;
    int32_t kind = 1; // 1 file, 0 project or folder
    QString checkOutUsers;
    QString dateText; // server files: the remote date in local time, "%Y-%m-%d %H:%M:%S"
    QString checkOutFolder;
    QString checkOutMachine;
    uint64_t itemId = 0;
    int32_t type = 0;
    int32_t number = 0;
    uint64_t version = 0;
    DigestBytes digest {};
    uint64_t remoteDate = 0;
    uint64_t checkInDate = 0;
    uint64_t value = 0;
};

// Verdicts of a comparison row that the difference window sets itself.
inline constexpr int32_t DiffStatusSame = 0;
inline constexpr int32_t DiffStatusDifferent = 3;

// One row of a comparison result list.
struct CDiffRow
{
    CFileRecord record;
    QString text;
    int32_t status = DiffStatusDifferent;
};

using CFileRecordArray = std::vector<CFileRecord>;
using CDiffRowArray = std::vector<CDiffRow>;
