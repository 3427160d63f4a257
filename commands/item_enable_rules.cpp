/*
 * Decides whether an item command is enabled and remembers the answer for each command. State
 * recomputes an entry only when it is stale and a marking event has occurred, and otherwise
 * repeats the stored value.
 */
#include "commands/item_enable_rules.h"

#include <algorithm>

bool ItemCommandEnabled(
    CachedItemCommand command, int commandTarget, const std::vector<CSelectedRowState>& rows)
{
    if (commandTarget == 0)
        return true;
    // One fitting row is enough, and no rows give false. With one row checked out by me and one
    // free, both Check Out and Check In are enabled.
    const auto any = [&](auto test) { return std::any_of(rows.begin(), rows.end(), test); };
    switch (command) {
    case CachedItemCommand::CheckOut:
        return any([](const CSelectedRowState& row) { return !(row.checkedOut && row.checkedOutByMe); });
    case CachedItemCommand::CheckIn:
        return any([](const CSelectedRowState& row) { return row.checkedOut && row.checkedOutByMe; });
    case CachedItemCommand::UndoCheckOut:
        return any([](const CSelectedRowState& row) { return row.checkedOut; });
    case CachedItemCommand::ShareTo:
    case CachedItemCommand::Branch:
        break;
    }
    return false;
}

void CCachedEnableStates::MarkSelectionChanged()
{
    m_selectionChanged = true;
    m_stale.fill(true);
}

void CCachedEnableStates::MarkSessionStarted()
{
    // The stale flags start as true and a logged-out query does not clear them, so the first
    // logged-in query computes.
    m_selectionChanged = true;
}

bool CCachedEnableStates::State(
    CachedItemCommand command, bool loggedIn, const std::function<bool()>& recompute)
{
    const auto index = static_cast<size_t>(command);
    if (!loggedIn) {
        m_states[index] = false;
        return false;
    }
    if (m_selectionChanged && m_stale[index]) {
        m_states[index] = recompute();
        m_stale[index] = false;
    }
    return m_states[index];
}
