/*
 * Turns the options sheet's answers into a history query and runs it. The answers are first merged
 * into the query remembered for the run; an explorer query is then built from that merged state
 * plus the few values taken straight from the sheet, and can be run repeatedly. Merge has to come
 * before From, or the explorer would use the previous filters.
 */
#include "dialogs/history/history_query.h"

#include "dialogs/history/history_services.h"
#include "foundation/global_functions.h"

namespace {

uint64_t ToFileTime(const QDateTime& local)
{
    uint64_t fileTime = 0;
    CGlobalFunctions::VariantDateToFileTime(local, fileTime);
    return fileTime;
}

} // namespace

QDateTime CHistorySheetQuery::EarliestDate()
{
    return QDateTime(QDate(1973, 1, 1), QTime(0, 0));
}

QDateTime CHistorySheetQuery::LatestDate()
{
    return QDateTime(QDate(9999, 12, 31), QTime(0, 0));
}

// These dates are only starting values: the first Merge replaces both with the sheet's range.
CRememberedHistoryQuery::CRememberedHistoryQuery()
    : from(QDateTime::currentDateTime().addDays(-365))
    , to(QDateTime::currentDateTime())
{ }

void CRememberedHistoryQuery::Merge(const CHistorySheetAnswers& answers)
{
    const CHistorySheetQuery& q = answers.query;
    const bool first = firstQuery != 0;
    if (first || answers.usersShown)
        users = q.users;
    if (first) {
        commentsMode = answers.commentsMode;
        commentKind = q.nonEmptyCommentsOnly;
        commentText = q.commentSearchText;
    } else if (answers.commentsShown) {
        commentsMode = answers.commentsMode;
        // Mode 2 keeps the sheet's kind and text, mode 1 gives kind 1 with no text, and mode 0
        // gives kind 0 with no text.
        commentKind = commentsMode == 2 ? q.nonEmptyCommentsOnly : (commentsMode == 1 ? 1 : 0);
        commentText = commentsMode == 2 ? q.commentSearchText : QString();
    }
    if (first || answers.sortShown)
        sortKeys = q.sortKeys;
    if (first || answers.datesShown) {
        dateMode = answers.dateMode;
        from = q.from;
        to = q.to;
    }
    if (first || answers.fileNamesShown) {
        fileNameMode = answers.fileNameMode;
        extensions = q.extensions;
        substrings = q.substrings;
    }
    actionsMode = answers.actionsMode;
    // Mode 0 means no action filter, so the full mask is set even when the page was not opened.
    if (actionsMode == 0)
        actionMask = HistoryActions::All;
    else if (first || answers.actionsShown)
        actionMask = q.actionMask;
    // A file's history is always by item; remembering that would overwrite the user's choice for
    // projects.
    if (!q.isFileHistory)
        viewByItem = q.viewByItem != 0 ? 1 : 0;
    firstQuery = 0;
}

CHistoryExplorerQuery CHistoryExplorerQuery::From(
    const CRememberedHistoryQuery& remembered, const CHistorySheetAnswers& answers, uint64_t itemId)
{
    const CHistorySheetQuery& sheet = answers.query;
    CHistoryExplorerQuery query;
    query.kind = sheet.isFileHistory ? Kind::File
                                     : (sheet.viewByItem != 0 ? Kind::ProjectByItem : Kind::ProjectByVersion);
    // Path, kind and recursion belong to the current sheet; the filters and dates come from the
    // remembered query.
    query.itemPath = sheet.itemPath;
    query.itemId = itemId;
    query.users = remembered.users;
    query.actionMask = remembered.actionMask;
    query.commentKind = remembered.commentKind;
    query.commentText = remembered.commentText;
    query.sortKeys = remembered.sortKeys;
    query.from = ToFileTime(remembered.from);
    query.to = ToFileTime(remembered.to);
    query.recursive = sheet.recursive;
    query.extensions = remembered.extensions;
    query.substrings = remembered.substrings;
    return query;
}

bool RunHistoryQuery(
    IHistoryRequests& requests, const CHistoryExplorerQuery& query, CHistoryEntryArray& entries)
{
    // Results go into a local array so that a failed request leaves the caller's entries as they
    // were.
    CHistoryEntryArray fresh;
    const int idKnown = query.itemId != 0 ? 1 : 0;
    bool ok = false;
    switch (query.kind) {
    case CHistoryExplorerQuery::Kind::File:
        ok = requests.GetFileHistory(query.itemPath, query.itemId, idKnown, query.users, query.actionMask,
            query.commentKind, query.commentText, query.sortKeys, query.from, query.to, fresh);
        break;
    case CHistoryExplorerQuery::Kind::ProjectByItem:
        ok = requests.GetProjectHistory(query.itemPath, query.itemId, idKnown, query.recursive, query.users,
            query.extensions, query.substrings, query.actionMask, query.commentKind, query.commentText,
            query.sortKeys, query.from, query.to, fresh);
        break;
    case CHistoryExplorerQuery::Kind::ProjectByVersion:
        // The history by version is limited by dates alone; users, actions, comments and names are
        // not sent.
        ok = requests.GetProjectHistoryByDate(
            query.itemPath, query.itemId, idKnown, query.from, query.to, fresh);
        break;
    }
    if (!ok)
        return false;
    if (query.IsByItem())
        CGlobalFunctions::SortHistoryEntries(fresh, query.sortKeys, query.IsFileHistory(), query.itemPath);
    entries = std::move(fresh);
    return true;
}
