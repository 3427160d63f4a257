#pragma once

#include "platform/registry_store.h"

#include <QString>

#include <cstdint>

// The key under the user hive that holds the program's options and remembered settings.
inline const QString ExplorerSettingsKey
    = QStringLiteral("SOFTWARE\\Vortelian\\Brimvault Keystead\\Explorer");

// Single-value registry access. Each call reads or writes one value of one key and keeps nothing.
// Every function returns 1 on success and 0 on failure; the readers then store their default in the
// out-parameter, which they never leave untouched. Readers ignore the stored type and read its bytes
// into a fixed buffer: 4 bytes for a number, 20 bytes (10 UTF-16 units) for a boolean, 4096 bytes
// (2048 units) for a text; a value larger than its buffer is a failure. Booleans are stored as "TRUE"
// and "FALSE", integers as decimal text or as REG_DWORD.

// Creates the key (and every missing key above it); 1 when it exists afterwards.
int RegEnsureKey(CRegistryStore& root, const QString& subKey);
// 1 when the key exists.
int RegKeyExists(CRegistryStore& root, const QString& subKey);

int RegReadDword(CRegistryStore& root, const QString& subKey, const QString& valueName, uint32_t& value,
    uint32_t defaultValue);
int RegWriteDword(CRegistryStore& root, const QString& subKey, const QString& valueName, uint32_t value);

// The stored text up to its first zero unit.
int RegReadString(CRegistryStore& root, const QString& subKey, const QString& valueName, QString& value,
    const QString& defaultValue);
int RegWriteString(
    CRegistryStore& root, const QString& subKey, const QString& valueName, const QString& value);

// "TRUE" gives 1 and "FALSE" 0, in any case; any other text gives the default and still returns 1.
int RegReadBool(
    CRegistryStore& root, const QString& subKey, const QString& valueName, int& value, int defaultValue);
// Writes "TRUE" when flag is exactly 1, "FALSE" for every other value.
int RegWriteBool(CRegistryStore& root, const QString& subKey, const QString& valueName, int flag);

// Converts the text like wtol: leading blanks, an optional sign, the leading digits; no digits give 0
// (and the call still returns 1). Numbers beyond the int range are clamped.
int RegReadInt(
    CRegistryStore& root, const QString& subKey, const QString& valueName, int& value, int defaultValue);
// Writes the number as decimal text ("%d").
int RegWriteInt(CRegistryStore& root, const QString& subKey, const QString& valueName, int value);

// The leading integer of a text as wtol reads it; exposed for the readers of list values.
int ParseLeadingInt(const QString& text);
