#pragma once

#include "workspace/client_options.h"

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

// What the ten pages of the Options sheet edit, in the pages' own terms (check boxes 0/1, list
// indexes, texts), and how they come from and go back to the client options. The pages show and edit
// these records; the Options command fills them before the sheet runs and stores them after OK.
struct COptionGeneralValues
{
    int makeDefaultProvider = 0;
    int deltaTransfer = 0;
    int recursive = 0;
    int doubleClick = -1;
    int checkInUnchanged = -1;
    QString tempFolder;
    int connectionType = -1;
    int exclusiveLocks = 0;
    int checkSocket = 0;
    int visualMerge = -1;
};

struct COptionFilesValues
{
    int alwaysKeepCheckedOut = 0;
    int removeAfterCheckIn = 0;
    int removeAfterDelete = 0;
    int replaceWritable = -1;
    int setFileTime = -1;
    int endOfLine = -1;
    int compareBy = -1;
    int readOnlyFlag = 0;
    int undoWarning = 0;
    int deployAfterCheckIn = 0;
};

struct COptionViewValues
{
    // -1 while the edit holds no number.
    int lineCount = 0;
    int loginLog = 0;
};

struct COptionDifferenceValues
{
    int ignoreEol = 0;
    int ignoreCase = 0;
    int ignoreTab = 0;
    int ignoreWhitespace = 0;
    int showIdentical = 0;
    int onlyInCompare = 0;
    int onlyInTo = 0;
    int differentInBoth = 0;
    int sameInBoth = 0;
};

struct COptionProgramValues
{
    QString compareTool;
    QString editor;
    QString diffArguments;
    QString mergeThreeArguments;
    QString viewArguments;
};

struct COptionFileTypeValues
{
    // Row i of both lists is one group; a pattern list is types each followed by ';'.
    QStringList names;
    QStringList patterns;
};

struct COptionProxyValues
{
    int type = 0;
    QString server;
    QString port;
    QString user;
    QString password;
    // Whether the password is what the keyring holds (or what the user typed): until then it is
    // not stored, so that a keyring that answers late or not at all loses nothing.
    bool passwordKnown = false;
};

// The nine optional columns of the file list, in the page's order.
inline constexpr int kOptionalColumnCount = 9;
const std::array<QString, kOptionalColumnCount>& OptionalColumnTitles();

struct COptionColumnValues
{
    std::array<int, kOptionalColumnCount> shown {};
    // Flipped by every click, so that a box clicked twice counts as unchanged.
    std::array<int, kOptionalColumnCount> changed {};
    bool AnyChanged() const;
};

struct COptionColourValues
{
    std::array<int, 5> colours {};
};

struct COptionValues
{
    COptionGeneralValues general;
    COptionFilesValues files;
    COptionDifferenceValues difference;
    CCommandDialogFlags listDialogs {};
    CCommandDialogFlags treeDialogs {};
    COptionProgramValues programs;
    COptionFileTypeValues fileTypes;
    COptionProxyValues proxy;
    COptionViewValues view;
    COptionColumnValues columns;
    COptionColourValues colours;
};

inline constexpr int kMaxStatusLines = 500000;
inline constexpr int kDefaultStatusLines = 500;

// The page values of loaded options. The column table is the one GetFileListColumns gave; the proxy
// password is left unknown (the keyring answers later). The provider box is not an option: the
// caller sets it from the machine-wide registration.
COptionValues ReadOptionValues(const CClientOptions& options, const std::vector<CFileListColumn>& columns);
// Writes every page value back into the options (not the column table, not the provider box).
void WriteOptionValues(const COptionValues& values, CClientOptions& options);
// The table with each optional column's shown flag taken from the page; titles, orders and "Name"
// stay.
std::vector<CFileListColumn> ApplyColumnChoice(
    const COptionColumnValues& values, std::vector<CFileListColumn> table);
// The port text as the store takes it: its leading decimal number, 0 when there is none.
int ParseProxyPort(const QString& text);
