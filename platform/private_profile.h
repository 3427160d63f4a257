#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <sys/types.h>

// A small private-profile (INI) reader and writer with the semantics the client's profile files were
// designed around:
// - "[section]" lines open a section; "key=value" lines belong to the section above them.
// - Section and key names are matched without regard to case; surrounding blanks are ignored.
// - A value keeps everything after the first '=' ("a;b", "#x" and "x=y" stay as they are); only
//   surrounding blanks and one pair of matching quotes around the whole value are taken off.
// - The first matching section and the first matching key in it win.
// - Lines that begin with ';' are comments.
// Files are read as UTF-8 (text that is not valid UTF-8 as Latin-1) or, with a byte-order mark, as
// UTF-16LE, and written back in the same encoding. Lists of sections or keys are not offered.

// Reads the value of key in section of the file at path. Gives at most maxChars - 1 characters (the
// room a character buffer of maxChars leaves beside its terminator), or defaultValue, cut the same
// way, when the file, the section or the key is missing or the file cannot be read.
QString GetPrivateProfileString(const QString& section, const QString& key, const QString& defaultValue,
    int maxChars, const QString& path);

// Sets key in section of the file at path to value, creating the file, the section or the key as
// needed and keeping every other line. The file is replaced atomically (a temp file in the same
// folder, fsync, rename) under an exclusive lock on its folder and gets exactly the permission bits
// mode. The folder must exist. Returns false, leaving the file unchanged, when a name is empty, a
// name or the value holds a line break, a section name holds ']', a key name holds '=' or begins
// with '[' or ';', or the file cannot be read or written; errno then tells why.
bool WritePrivateProfileString(
    const QString& section, const QString& key, const QString& value, const QString& path, mode_t mode);

// Sets several keys of one section as WritePrivateProfileString sets one, in a single replacement of
// the file: a crash leaves all of them written or none. Refuses (writing nothing) when any name or
// value would be refused alone.
bool WritePrivateProfileStrings(const QString& section, const QList<QPair<QString, QString>>& keysAndValues,
    const QString& path, mode_t mode);
