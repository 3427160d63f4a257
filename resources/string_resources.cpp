/*
 * Keeps the program's texts in one map from id to UTF-8 string. LoadResourceString fetches a whole
 * entry, and CommandPrompt and CommandTooltip each cut one side of its line feed out of it. The
 * map is built on first use and not changed afterwards.
 */
#include "resources/string_resources.h"

#include "resources/command_ids.h"

#include <map>

namespace {

const std::map<int, const char*>& StringTable()
{
    using namespace CommandId;
    // A string that starts with a line feed has a tooltip but an empty prompt. Ids must differ,
    // since the map keeps just one of two equal keys.
    static const std::map<int, const char*> table = {
        {StringId::AppTitle, "Vortelian Brimvault Keystead"},
        {StringId::IdleMessage, "Ready"},
        {IndicatorId::UserName, "User Name"},
        {IndicatorId::EncryptStatus, "Encrypt Status"},
        {IndicatorId::Sort, "Sort"},
        {IndicatorId::FileCount, "File Count"},
        {PaneId::ProjectTree, "Project Tree"},
        {PaneId::Output, "Output"},
        {PaneId::PendingCheckins, "Pending Checkins"},
        {Login, "Connect to a server and log in\nConnect to Server"},
        {SelectRepository, "Choose the repository to work in\nSelect Repository"},
        {Exit, "Quit the program\nExit"},
        {CreateProject, "\nCreate Project"},
        {AddFiles, "\nAdd Files"},
        {Label, "\nLabel"},
        {Delete, "\nDelete"},
        {Rename, "\nRename"},
        {Move, "\nMove"},
        {GetLatestVersion, "\nGet Latest Version"},
        {CheckOut, "\nCheck Out Files/Project"},
        {CheckIn, "\nCheck In Files/Project"},
        {UndoCheckOut, "\nUndo Check Out"},
        {ShelvePendingCheckins, "\nShelve Pending Checkins"},
        {UnshelvePendingCheckins, "\nUnshelve Pending Checkins"},
        {ShareTo, "\nShare To"},
        {Branch, "\nBranch"},
        {ViewFile, "\nView File"},
        {EditFile, "\nEdit File"},
        {ShowDifferences, "\nShow Differences"},
        {Properties, "\nProperties"},
        {ShowHistory, "\nShow History"},
        {SetWorkingFolder, "\nSet Working Folder"},
        {Refresh, "\nRefresh"},
        {DeltaTransfer, "\nDelta Transfer"},
        {HelpContents, "\nHelp"},
    };
    return table;
}

} // namespace

QString LoadResourceString(int id)
{
    const auto found = StringTable().find(id);
    return found == StringTable().end() ? QString() : QString::fromUtf8(found->second);
}

QString CommandPrompt(int id)
{
    // Field 0 ends at the first line feed: Login gives "Connect to a server and log in", while a
    // plain text such as "Ready" comes back whole.
    return LoadResourceString(id).section(QLatin1Char('\n'), 0, 0);
}

QString CommandTooltip(int id)
{
    // Field 1 follows the line feed, so Login gives "Connect to Server"; a text without a line
    // feed gives an empty result.
    return LoadResourceString(id).section(QLatin1Char('\n'), 1, 1);
}
