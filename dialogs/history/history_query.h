#pragma once

#include "connection/request_records.h"
#include "foundation/shared_records.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>

class IHistoryRequests;

namespace HistoryActions {
inline constexpr int Default = 0x849FF; // every action but pin and unpin
inline constexpr int All = 0xE49FF;
} // namespace HistoryActions

// The query that the "History Options" sheet collects while it is open; the pages write into it on
// every change of their controls.
struct CHistorySheetQuery
{
    QString itemPath;
    int isFileHistory = 0;
    int viewByItem = 0; // always 1 for a file's history
    int recursive = 0;
    QDateTime from;
    QDateTime to;
    QStringList users;
    QStringList extensions;
    QStringList substrings;
    int actionMask = HistoryActions::Default;
    QString commentSearchText;
    int nonEmptyCommentsOnly = 0;
    CHistorySortKeyArray sortKeys {{CHistorySortKey::ActionDate, 0}};

    static QDateTime EarliestDate(); // 1973-01-01 00:00:00 local
    static QDateTime LatestDate(); // 9999-12-31 00:00:00 local
};

// What the sheet answered besides the query: the modes of the pages, which pages were shown and
// the "Include Inherited Label" box.
struct CHistorySheetAnswers
{
    CHistorySheetQuery query;
    int dateMode = 0;
    int fileNameMode = 0;
    int actionsMode = 1;
    int commentsMode = 0;
    int includeInheritedLabels = 1;
    bool datesShown = false;
    bool usersShown = false;
    bool fileNamesShown = false;
    bool actionsShown = false;
    bool commentsShown = false;
    bool sortShown = false;
};

// The history query that Show History keeps for the rest of the run (never saved). The first query of
// the run takes every answer of the sheet; later ones only those of the pages the user opened.
struct CRememberedHistoryQuery
{
    CRememberedHistoryQuery();

    int firstQuery = 1;
    int viewByItem = 1;
    int dateMode = 0;
    QDateTime from;
    QDateTime to;
    QStringList users;
    int fileNameMode = 0;
    QStringList extensions;
    QStringList substrings;
    int actionsMode = 1;
    int actionMask = HistoryActions::Default;
    int commentsMode = 0;
    int commentKind = 0; // handed to the request: 1 asks for non-empty comments only
    QString commentText;
    CHistorySortKeyArray sortKeys;

    void Merge(const CHistorySheetAnswers& answers);
};

// One history query as a History Explorer runs it (and runs it again on Refresh).
struct CHistoryExplorerQuery
{
    enum class Kind { File, ProjectByItem, ProjectByVersion };
    Kind kind = Kind::File;
    QString itemPath;
    uint64_t itemId = 0;
    QStringList users;
    int actionMask = HistoryActions::Default;
    int commentKind = 0;
    QString commentText;
    CHistorySortKeyArray sortKeys;
    uint64_t from = 0; // UTC file times
    uint64_t to = 0;
    int recursive = 0;
    QStringList extensions;
    QStringList substrings;

    bool IsFileHistory() const { return kind == Kind::File; }
    bool IsByItem() const { return kind != Kind::ProjectByVersion; }

    // The query of a sheet's answers merged into the remembered query.
    static CHistoryExplorerQuery From(
        const CRememberedHistoryQuery& remembered, const CHistorySheetAnswers& answers, uint64_t itemId);
};

// Runs the query through the requests and sorts the entries by its keys (the history by version
// stays in the server's order). False, with entries untouched, when the request failed.
bool RunHistoryQuery(
    IHistoryRequests& requests, const CHistoryExplorerQuery& query, CHistoryEntryArray& entries);
