/*
 * Answers one command id from a snapshot of the frame's state, without keeping anything between
 * calls. Ids that share a condition are grouped in one switch: some have a fixed answer, the rest
 * need a connection or a login, and the item commands also look at which pane is the target and
 * how many rows are selected.
 */
#include "mainwindow/command_enable_rules.h"

#include "resources/command_ids.h"

std::optional<bool> FrameCommandEnabled(int commandId, const CommandEnableState& state)
{
    using namespace CommandId;
    const bool treeTarget = state.commandTarget == 0;
    const bool listTarget = state.commandTarget == 1;
    switch (commandId) {
    case Login:
    case ImportBlowfishUserKey:
    case HelpContents:
    case HelpSearch:
    case HelpIndex:
    case About:
    case KnowledgeBase:
    case SupportForum:
    case TechnicalSupport:
    case ViewProjectTree:
    case ViewOutput:
    case ViewPendingCheckins:
    case Exit:
        return true;
    // A plain false is a rule of its own; it differs from the empty answer at the end, which
    // leaves the decision to another rule source.
    case LoginLog:
        return false;
    case SelectRepository:
        return state.connected;
    case AddFiles:
    case SetWorkingFolder:
    case RefreshFileList:
    case ChangePassword:
    case Options:
    case ClearStatusWindow:
    case StatusSearch:
    case ExportFileList:
    case WildcardSearch:
    case SelectAll:
    case InvertSelection:
    case Refresh:
        return state.loggedIn;
    case CreateProject:
        return state.loggedIn && treeTarget;
    case Properties:
    case ShowHistory:
    case ShowLabels:
        // With the tree as target the list's selection is ignored, so zero or five selected rows
        // still enable these; with the list as target exactly one row is needed.
        return state.loggedIn && (treeTarget || state.selectedCount == 1);
    case ViewFile:
        return state.loggedIn && listTarget && state.selectedCount == 1;
    case EditFile:
    case Annotate:
        return state.loggedIn && listTarget && state.rowCount > 0 && state.selectedCount == 1;
    case Label:
    case Move:
    case GetLatestVersion:
    case UnshelvePendingCheckins:
        return state.loggedIn && (treeTarget || state.selectedCount > 0);
    default:
        return std::nullopt;
    }
}
