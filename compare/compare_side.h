#pragma once

#include <QString>

#include <cstdint>

// What one side of a project comparison is.
inline constexpr int32_t CompareSideLocalFolder = 0;
inline constexpr int32_t CompareSideServerProject = 1; // latest or a given version
inline constexpr int32_t CompareSideServerLabel = 2; // as of a label

// Versions of a server-project side with a meaning of their own.
inline constexpr uint64_t CompareSideLatestVersion = 0; // refreshed from the server first
inline constexpr uint64_t CompareSideCachedVersion = ~uint64_t {0}; // as the directory cache holds it

// One side of a project comparison: a plain value, copied and swapped by assignment.
struct CCompareSide
{
    QString path; // the local folder, or the server project path beginning "$/"
    uint64_t itemId = 0; // the project's id on the server; 0 when unknown
    int32_t kind = CompareSideLocalFolder;
    uint64_t version = CompareSideLatestVersion; // server project sides only
    uint64_t labelId = 0; // label sides only
    uint64_t labelProjectId = 0; // label sides only: the project id that goes with the label

    bool IsServerSide() const { return kind == CompareSideServerProject || kind == CompareSideServerLabel; }
};
