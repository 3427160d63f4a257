/*
 * Holds the main window's toolbar as a fixed table of slots and hands out a view of it that stays
 * valid after the call.
 */
#include "resources/toolbar_resources.h"

#include "resources/command_ids.h"

#include <array>

std::span<const ToolbarResourceItem> MainToolbarResource()
{
    using namespace CommandId;
    // Empty braces keep id 0 and so make a separator; image numbers count the buttons only, 0 to
    // 18.
    static constexpr std::array<ToolbarResourceItem, 24> toolbar = {{
        {CreateProject, 0},
        {AddFiles, 1},
        {Label, 2},
        {Delete, 3},
        {},
        {GetLatestVersion, 4},
        {CheckOut, 5},
        {CheckIn, 6},
        {UndoCheckOut, 7},
        {ShareTo, 8},
        {Branch, 9},
        {},
        {ViewFile, 10},
        {EditFile, 11},
        {},
        {ShowDifferences, 12},
        {Properties, 13},
        {ShowHistory, 14},
        {},
        {SetWorkingFolder, 15},
        {Refresh, 16},
        {},
        {DeltaTransfer, 17},
        {HelpContents, 18},
    }};
    return toolbar;
}
