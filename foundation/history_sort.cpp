// The sort of history entries that the history windows offer.
#include "foundation/global_functions.h"
#include "foundation/shared_records.h"

#include <algorithm>

namespace {

int Sign(int value)
{
    // Reduces the result to -1, 0 or 1, so that CompareHistoryEntries can negate it for a
    // descending key without overflow.
    return value > 0 ? 1 : (value < 0 ? -1 : 0);
}

int CompareTexts(const QString& a, const QString& b)
{
    return Sign(QString::compare(a, b, Qt::CaseInsensitive));
}

int CompareByKind(
    const CHistoryEntry& a, const CHistoryEntry& b, int kind, const CHistorySortSettings& settings)
{
    switch (kind) {
    case CHistorySortKey::Name:
        return CompareTexts(
            CGlobalFunctions::GetHistoryDisplayPath(a.itemName, settings.namesOnly, settings.baseProject),
            CGlobalFunctions::GetHistoryDisplayPath(b.itemName, settings.namesOnly, settings.baseProject));
    case CHistorySortKey::User:
        return CompareTexts(a.user, b.user);
    case CHistorySortKey::ActionDate:
        return CGlobalFunctions::CompareFileTimes(a.actionDate, b.actionDate);
    case CHistorySortKey::Version:
        return CGlobalFunctions::CompareFileTimes(a.version, b.version);
    case CHistorySortKey::ActionText:
        return CompareTexts(a.actionText, b.actionText);
    default:
        // An unknown kind counts as equal, which leaves the decision to the next key.
        return 0;
    }
}

} // namespace

QString CGlobalFunctions::GetHistoryDisplayPath(
    const QString& path, bool namesOnly, const QString& baseProject)
{
    if (namesOnly)
        return GetItemName(path);
    const QString root = QStringLiteral("$/");
    if (baseProject == root)
        return path;
    // Slashes at the end are cut and exactly one is put back, so that base "$/A" does not match
    // "$/AB/x".
    QString prefix = baseProject;
    while (prefix.endsWith(u'/'))
        prefix.chop(1);
    prefix += u'/';
    if (path.size() < prefix.size())
        return path == baseProject ? GetItemName(baseProject) : path;
    if (!path.startsWith(prefix, Qt::CaseInsensitive))
        return path;
    // Keep the base project's own name in front: cut its parent and the '/' after the parent.
    const QString parent = GetParentPath(baseProject);
    // For base "$/A/B" the parent "$/A" gives cut 4, and "$/A/B/c.txt" becomes "B/c.txt". For base
    // "$/A" the parent is the root, whose length already includes the slash, so the cut is 2.
    const qsizetype cut = parent == root ? parent.size() : parent.size() + 1;
    return path.mid(cut);
}

int CGlobalFunctions::CompareHistoryEntries(
    const CHistoryEntry* a, const CHistoryEntry* b, const CHistorySortSettings& settings)
{
    if (settings.keys.empty() || !a || !b)
        return 0;
    // The first key that tells the entries apart decides; a later key counts only while all before
    // it gave 0.
    for (const CHistorySortKey& key : settings.keys) {
        int result = CompareByKind(*a, *b, key.kind, settings);
        if (!key.ascending)
            result = -result;
        if (result != 0)
            return result;
    }
    return 0;
}

void CGlobalFunctions::SortHistoryEntries(std::span<CHistoryEntry> entries,
    std::span<const CHistorySortKey> keys, bool namesOnly, const QString& baseProject)
{
    if (entries.empty() || keys.empty())
        return;
    const CHistorySortSettings settings {keys, namesOnly, baseProject};
    // The sort is stable, so entries that are equal under every key keep their order. The settings
    // only refer to the caller's keys, which must stay unchanged while it runs.
    std::stable_sort(entries.begin(), entries.end(), [&](const CHistoryEntry& a, const CHistoryEntry& b) {
        return CompareHistoryEntries(&a, &b, settings) < 0;
    });
}
