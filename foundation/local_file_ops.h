#pragma once

#include "foundation/file_attributes.h"
#include "foundation/local_file.h"

#include <QString>

#include <cstdint>

// The only way the program opens, closes, moves, copies, deletes, flushes and queries local files.
// Each call takes the path's lock slot, looks up whether the path has a memory-resident body and
// works on the body or on the disk file. Failures throw CKVException, except in the NoThrow
// wrappers, which return true, or false with the exception's text.

// Opens file on path: attaches the path's body when it has one, else makes a body (a create, or a
// read of a file up to 1 GiB that fits the budget; never with modeReadThrough or modeOnDisk) or opens
// the disk file. 901 for a missing file without modeCreate, 910 for share modes that do not fit an
// open body.
void OpenLocalFile(const QString& path, uint32_t openFlags, CLocalFile& file);
// The same for callers that hold the object by pointer; a null object throws 905 with the path.
void OpenLocalFile(const QString& path, uint32_t openFlags, CLocalFile* file);
// The first step of CLocalFile::Close: counts a memory open out of its body or closes the disk file.
void CloseLocalFile(CLocalFile& file);
// Drops the path's body without writing it; its marked attributes and times go to an existing disk
// file. 910 while the body is open.
void ReleaseMemoryFile(const QString& path);
// Drops the body and deletes the disk file when there is one (read-only or not).
void DeleteLocalFile(const QString& path);
// Moves a body in memory, else the disk file (across file systems: copy, sync, delete). flags are
// MOVEFILE_REPLACE_EXISTING and MOVEFILE_COPY_ALLOWED.
void MoveLocalFile(const QString& from, const QString& to, uint32_t flags);
void MoveLocalFileReplace(const QString& from, const QString& to);
// Copies in memory when the source is resident or fits the budget, else on disk (keeping the
// modification time).
void CopyLocalFile(const QString& from, const QString& to, bool failIfExists = false);
// Writes the path's body to disk and drops it from memory. 910 while it is open elsewhere.
void FlushMemoryFile(const QString& path);

// The body's attributes (INVALID_FILE_ATTRIBUTES for a body made by a create where no disk file
// was), else the disk file's; a missing disk file throws.
uint32_t GetLocalFileAttributes(const QString& path);
// FILE_ATTRIBUTE_READONLY removes every write bit; without it the owner's write bit is added to a
// read-only file. The other attributes do not change the disk file. A symbolic link is left alone
// (neither it nor what it leads to changes), as it is by SetLocalFileTime.
void SetLocalFileAttributes(const QString& path, uint32_t attributes);
// Last-write time as a FileTime (100 ns since 1601-01-01 UTC).
uint64_t GetLocalFileTime(const QString& path);
// 910 while the path's body is open.
void SetLocalFileTime(const QString& path, uint64_t fileTime);
uint64_t GetLocalFileSize(const QString& path);
// Nothing when the path has a body or is a file on disk; 901 with the path otherwise (a folder too).
void CheckFileExists(const QString& path);

bool CheckFileExistsNoThrow(const QString& path, QString* errorText = nullptr);
bool ReleaseMemoryFileNoThrow(const QString& path, QString* errorText = nullptr);
bool DeleteLocalFileNoThrow(const QString& path, QString* errorText = nullptr);

// Disk helpers, without locks or bodies.
uint64_t GetDiskFileSize(const QString& path);
uint64_t GetDiskFileTime(const QString& path);
void SetDiskFileTime(const QString& path, uint64_t lastWriteTime);
// INVALID_FILE_ATTRIBUTES when the path does not exist.
uint32_t GetDiskFileAttributes(const QString& path);
// Gives the disk file tempPath the permission bits of the disk file targetPath it is about to
// replace, so a private temp file does not narrow who may read the result. Nothing when either is
// not a regular file on disk (a memory-resident body has no mode yet).
void TakeDiskFileMode(const QString& targetPath, const QString& tempPath) noexcept;
// The same, but a path that cannot be looked at throws the mapped error.
uint32_t GetDiskFileAttributesOrThrow(const QString& path);
void SetDiskFileAttributes(const QString& path, uint32_t attributes);
void DiskCopyFile(const QString& from, const QString& to, bool failIfExists);
void DiskMoveFile(const QString& from, const QString& to, uint32_t flags);
// Deletes the file (a symbolic link itself, not its target); nothing when the path does not exist.
void DiskDeleteFile(const QString& path);
