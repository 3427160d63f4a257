/*
 * Decides from a snapshot of the selection whether each structure command is enabled, and for Pin
 * and Cloak Project also which text it shows. The rules are pure functions: they call no cache and
 * keep no state, so the same input gives the same answer. They split on the command target,
 * judging the project for the tree and the rows for the file list.
 */
#include "commands/structure_enable_rules.h"

namespace {

const QString Root = QStringLiteral("$/");

bool OnTreeBelowRoot(const CStructureState& state)
{
    return state.project != Root;
}

} // namespace

namespace StructureRules {

bool IsCheckedOutKind(int iconKind)
{
    return iconKind >= 3 && iconKind <= 8;
}

// In the tree "$/" itself stays disabled, while files selected inside "$/" can be deleted.
bool Delete(const CStructureState& state)
{
    if (!state.loggedIn)
        return false;
    return state.commandTarget == 1 ? !state.rows.empty() : OnTreeBelowRoot(state);
}

bool Rename(const CStructureState& state)
{
    if (!state.loggedIn)
        return false;
    // The size test comes first because front() on an empty vector is undefined.
    if (state.commandTarget == 1)
        return state.rows.size() == 1 && !state.rows.front().checkedOut;
    return OnTreeBelowRoot(state);
}

bool TreeOrAnyFile(const CStructureState& state)
{
    return state.loggedIn && (state.commandTarget == 0 || !state.rows.empty());
}

bool TreeOrOneFile(const CStructureState& state)
{
    return state.loggedIn && (state.commandTarget == 0 || state.rows.size() == 1);
}

bool ShareTo(const CStructureState& state)
{
    if (state.commandTarget == 0)
        return state.projectCached;
    if (state.rows.empty())
        return false;
    // One cached pinned row disables the whole selection; uncached rows do not block it.
    for (const CStructureRow& row : state.rows)
        if (row.cached && row.iconKind == 1)
            return false;
    return true;
}

// Row order matters: kinds 0, 2 enable the command, but an uncached row ahead of the 2 disables
// it.
bool Branch(const CStructureState& state)
{
    if (state.commandTarget == 0)
        return true;
    // The first uncached row or branchable row decides; other kinds pass on to the next row.
    for (const CStructureRow& row : state.rows) {
        if (!row.cached)
            return false;
        if (row.iconKind == 2)
            return true;
    }
    return false;
}

bool MergeBranches(const CStructureState& state)
{
    if (!state.loggedIn || state.commandTarget != 1 || state.rows.size() != 1)
        return false;
    const CStructureRow& row = state.rows.front();
    return row.cached && row.iconKind != 1;
}

CStructureCommandState Pin(const CStructureState& state)
{
    const QString pin = QStringLiteral("&Pin");
    if (!state.loggedIn)
        return {};
    if (state.commandTarget != 1 || state.rows.size() != 1)
        return {false, pin};
    const CStructureRow& row = state.rows.front();
    // An uncached row gives no pin state, so the text stays untouched.
    if (!row.cached)
        return {true, std::nullopt};
    if (row.iconKind == 1)
        return {true, QStringLiteral("Un&pin")};
    // Kinds 3 to 8 show the pin text but disabled.
    return {row.iconKind == 0 || row.iconKind == 2, pin};
}

CStructureCommandState CloakProject(const CStructureState& state)
{
    if (!state.loggedIn || state.commandTarget == 1 || !state.projectCached)
        return {};
    return {
        true, state.projectCloaked ? QStringLiteral("Un&cloak Project") : QStringLiteral("&Cloak Project")};
}

} // namespace StructureRules
