#pragma once

#include <array>
#include <functional>
#include <vector>

// What the enable rules need of one selected file-list row, from the directory cache.
struct CSelectedRowState
{
    bool checkedOut = false; // somebody holds a check out
    bool checkedOutByMe = false; // the logged-in user is one of the check-out users
};

// The item commands whose enabled state is kept between marking events.
enum class CachedItemCommand { CheckOut = 0, CheckIn, UndoCheckOut, ShareTo, Branch };

// The state of Check Out, Check In or Undo Check Out for the command target (0 tree, 1 file list) and
// the selected rows in list order. The tree is always a target; on the file list Check Out needs a row
// not checked out by me, Check In a row checked out by me, Undo Check Out a row checked out by anyone.
bool ItemCommandEnabled(
    CachedItemCommand command, int commandTarget, const std::vector<CSelectedRowState>& rows);

// The cached enabled states of the item commands that are costly to decide: a state is recomputed
// only when a focus or selection change of the tree or the file list has marked it stale since its
// last computation (and some marking event happened at all); otherwise the last state stands. Not
// logged in, every state is false. User-interface thread.
class CCachedEnableStates
{
public:
    // A focus or selection change of the tree or the file list: every state is to be recomputed.
    void MarkSelectionChanged();
    // A successful login or repository selection: the states may be computed from now on.
    void MarkSessionStarted();
    // The command's state; recompute is called only when the state is stale.
    bool State(CachedItemCommand command, bool loggedIn, const std::function<bool()>& recompute);
    // The state last decided, without recomputing (while an operation runs).
    bool LastState(CachedItemCommand command) const { return m_states[static_cast<size_t>(command)]; }

private:
    static constexpr size_t CommandCount = 5;
    bool m_selectionChanged = false;
    std::array<bool, CommandCount> m_states {};
    std::array<bool, CommandCount> m_stale {true, true, true, true, true};
};
