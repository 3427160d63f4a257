#pragma once

class CClientOptions;
class IKeyboardState;

// The show-dialog options of the item commands, by the kind numbers the commands use.
namespace CommandDialogKind {
inline constexpr int ListGetLatest = 0; // "Command On List Get Latest"
inline constexpr int TreeGetLatest = 1; // "Command On Tree Get Latest"
inline constexpr int ListCheckOut = 2; // "Command On List Checkout"
inline constexpr int TreeCheckOut = 3; // "Command On Tree Checkout"
inline constexpr int ListUndoCheckOut = 4; // "Command On List Undo Checkout"
inline constexpr int TreeUndoCheckOut = 5; // "Command On Tree Undo Checkout"
inline constexpr int ListEditAndView = 6; // "Command On List Edit And View"
inline constexpr int TreeDeploy = 7; // "Command On Tree Deploy"
} // namespace CommandDialogKind

// The show-dialog option of a kind (0-7) as the options hold it; TRUE for any other kind.
bool CommandDialogOption(int kind, const CClientOptions& options);

// Whether a command shows its option dialog: always while Shift is held (keyboard may be null: not
// held), else when the kind's show-dialog option is set. Pure apart from asking the keyboard.
bool ShouldShowCommandDialog(int kind, const CClientOptions& options, const IKeyboardState* keyboard);
