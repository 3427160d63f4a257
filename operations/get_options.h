#pragma once

#include <QString>

// What the user chose for a get (the "File Modified", "Set File Time", "Compare Files by" and
// "EOL" options, and whether fetched files stay writable), as the get and project get read them.
namespace ModifiedFileAction {
inline constexpr int Cancel = 0;
inline constexpr int Ask = 1;
inline constexpr int Replace = 2;
inline constexpr int Skip = 3;
inline constexpr int Merge = 4;
} // namespace ModifiedFileAction

struct CGetOptions
{
    int makeWritable = 0; // non-zero leaves every fetched or unchanged file writable
    int compareMode = 0; // 0 by time, 1 by checksum
    int eolStyle = 0; // 0 keeps line ends; 1 Windows, 2 Unix, 3 Mac
    int modifiedFileAction = ModifiedFileAction::Ask;
    int fileTimeMode = 0; // 0 current time, 1 modification time, 2 check-in time
};

// What the session start hands the session: the options it reads once, and the connection whose
// directory cache it opens.
struct CSessionStartSettings
{
    QString tempFolder; // empty: the session keeps its temp folder
    bool checkSocketValid = false;
    bool deltaTransfer = false;
    int connectionType = 0; // 0 local, 1 broadband, 2 narrowband
    QString server;
    QString port;
    QString repository;
    QString user;
    // Where the cache file lives; empty: the product's folder in the user's application data.
    QString cacheFolder;
};
