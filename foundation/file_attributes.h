#pragma once

#include <QString>

#include <cstdint>
#include <ctime>

// File attributes as the rest of the program sees them. On this platform read-only means that the
// file has no write permission bits, hidden means a dot-file or one of the client's control files,
// and a folder reports FILE_ATTRIBUTE_DIRECTORY. A file with none of these reports
// FILE_ATTRIBUTE_NORMAL.
inline constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x00000001;
inline constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x00000002;
inline constexpr uint32_t FILE_ATTRIBUTE_SYSTEM = 0x00000004;
inline constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
inline constexpr uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
inline constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x00000080;
inline constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// Flags of MoveLocalFile.
inline constexpr uint32_t MOVEFILE_REPLACE_EXISTING = 0x1;
inline constexpr uint32_t MOVEFILE_COPY_ALLOWED = 0x2;

// 100 ns intervals between 1601-01-01 and 1970-01-01.
inline constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ULL;

// FileTime (100 ns since 1601-01-01 UTC) <-> a file's modification time. Times before 1601 clamp to
// 0; the sub-100 ns part of a timespec is dropped.
uint64_t FileTimeFromTimespec(const timespec& ts);
timespec TimespecFromFileTime(uint64_t fileTime);

// True for names this platform treats as hidden: dot-files and the client's control files.
bool IsHiddenFileName(const QString& fileName);

// The attributes of a stat() mode for the file at path (only its name is looked at).
uint32_t FileAttributesFromMode(unsigned mode, const QString& path);
