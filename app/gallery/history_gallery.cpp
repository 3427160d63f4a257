// The gallery pages of the history windows: the History Explorer, its query sheet, Version Details,
// the version browser, View Project, Annotate and the Login Log, filled with sample rows.
#include "app/gallery/gallery_page.h"
#include "dialogs/annotate/annotate_data.h"
#include "dialogs/annotate/annotate_window.h"
#include "dialogs/history/history_explorer.h"
#include "dialogs/history/history_options_sheet.h"
#include "dialogs/history/history_services.h"
#include "dialogs/history/version_browser_dialog.h"
#include "dialogs/history/version_details_dialog.h"
#include "dialogs/history/view_project_dialog.h"
#include "dialogs/login/login_log_dialog.h"

#include <QDateTime>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// Answers every request with nothing: the gallery shows windows, it runs no operation.
class CQuietRequests : public IHistoryRequests
{
public:
    bool GetFileHistory(const QString&, uint64_t, int, const QStringList&, int, int, const QString&,
        const CHistorySortKeyArray&, uint64_t, uint64_t, CHistoryEntryArray&) override
    {
        return false;
    }
    bool GetProjectHistory(const QString&, uint64_t, int, int, const QStringList&, const QStringList&,
        const QStringList&, int, int, const QString&, const CHistorySortKeyArray&, uint64_t, uint64_t,
        CHistoryEntryArray&) override
    {
        return false;
    }
    bool GetProjectHistoryByDate(
        const QString&, uint64_t, int, uint64_t, uint64_t, CHistoryEntryArray&) override
    {
        return false;
    }
    // The only request here that fills an output argument, so that the query sheet has users to
    // offer.
    bool GetAllUsers(QStringList& users) override
    {
        users = {"admin", "alice", "bob", "carol"};
        return true;
    }
    bool GetChangeSetInfo(uint64_t, uint64_t, CChangeSetItemArray&) override { return false; }
    bool SaveComment(uint64_t, const QString&) override { return false; }
    bool PinItem(const QString&, uint64_t, int, uint64_t) override { return false; }
    bool PinItemById(const QString&, uint64_t, uint64_t, QString&) override { return false; }
    bool UnpinItem(const QString&, uint64_t, int) override { return false; }
    bool UnpinItemById(const QString&, uint64_t, int, QString&) override { return false; }
    bool Rollback(const QString&, uint64_t, int, uint64_t, const QString&) override { return false; }
    bool RefreshProject(const QString&, uint64_t, int) override { return false; }
    bool GetProjectItemsByLabel(uint64_t, uint64_t, CServerItemInfoArray&) override { return false; }
    QString FindFilePathById(uint64_t) override { return {}; }
    int CachedFileState(const QString&) override { return 0; }
    uint64_t CachedFileId(const QString&) override { return 0; }
    QString CurrentProject() override { return QStringLiteral("$/"); }
    bool CachedProjectId(const QString&, uint64_t&) override { return false; }
};

// Gives a time in 100-nanosecond steps since 1601, counted back from 30 November 2026. The
// milliseconds since 1970 are moved by the 11644473600000 between the two epochs and then
// multiplied by 10000. Time(2, 10) is 28 November 2026, 10:12:05 UTC. The fixed day and UTC make
// the value the same on every run and in every time zone; the hour must be 0 to 23.
uint64_t Time(int daysAgo, int hour)
{
    const QDateTime when = QDateTime(QDate(2026, 11, 30).addDays(-daysAgo), QTime(hour, 12, 5), Qt::UTC);
    return static_cast<uint64_t>(when.toMSecsSinceEpoch() + 11644473600000LL) * 10000ULL;
}

// The key and value1 follow from the version, so version 7 gets 107, the number VersionDetails
// passes too, and two rows of one version share both.
CHistoryEntry Entry(const QString& name, uint64_t version, int action, const QString& text,
    const QString& user, const QString& comment, int daysAgo, bool project = false)
{
    CHistoryEntry e;
    e.itemId = 12;
    e.itemName = name;
    e.version = version;
    e.versionKey = 100 + version;
    e.value1 = 100 + version;
    e.actionCode = action;
    e.actionText = text;
    e.user = user;
    e.comment = comment;
    // The remainder keeps the hour between 9 and 16: version 7 gives 16, version 8 gives 9.
    e.actionDate = Time(daysAgo, 9 + static_cast<int>(version % 8));
    e.itemTime2 = e.actionDate;
    e.flag2 = project ? 1 : 0;
    return e;
}

// Eight rows for seven versions, newest first, as version 7 has both a label and a check-in. The
// explorer, the version browser and the annotate page share them, and the comments of versions 2,
// 6 and 7 match the lines that AnnotateWindow gives to those versions.
CHistoryEntryArray FileHistory()
{
    const QString path = QStringLiteral("$/Website/src/checkout.js");
    CHistoryEntryArray entries {
        Entry(path, 7, HistoryActionLabel, "Labeled Release 2.1", "carol", "Release 2.1", 1),
        Entry(path, 7, 8, "Checked in", "alice", "Validate the card number before sending", 2),
        Entry(path, 6, 8, "Checked in", "bob", "Fix rounding of totals", 9),
        Entry(path, 5, 0x800, "Rolled back", "alice", "Back to the reviewed version", 15),
        Entry(path, 4, 8, "Checked in", "bob", "Shipping address form", 21),
        Entry(path, 3, 16, "Renamed from cart.js", "alice", "", 30),
        Entry(path, 2, 8, "Checked in", "alice", "Coupons", 41),
        Entry(path, 1, 1, "Added", "alice", "First version", 60),
    };
    // Row 0 is the label and each later row i holds version 8 - i, so this sets the flag on
    // version 4.
    entries[4].lastFlag = 1;
    return entries;
}

// Passes a pointer to the caller's object, so the requests must outlive the window or dialog that
// gets this context. The other two members stay null.
CHistoryWindowContext Context(CQuietRequests& requests)
{
    return {&requests, nullptr, nullptr};
}

bool HistoryExplorer(const QDir& folder)
{
    CQuietRequests requests;
    CHistoryExplorerQuery query;
    query.itemPath = QStringLiteral("$/Website/src/checkout.js");
    CDialogHistory& window = CDialogHistory::Open(FileHistory(), query, Context(requests), true);
    window.resize(1000, 420);
    window.List()->topLevelItem(1)->setSelected(true);
    const bool saved = SaveGalleryPicture(window, folder, QStringLiteral("history_explorer"));
    // Open returns a reference, not a window owned here, so the result is kept and the window
    // closed before requests, which it was given a pointer to, goes out of scope.
    CDialogHistory::CloseAll();
    return saved;
}

bool HistoryExplorerByVersion(const QDir& folder)
{
    CQuietRequests requests;
    CHistoryExplorerQuery query;
    query.kind = CHistoryExplorerQuery::Kind::ProjectByVersion;
    query.itemPath = QStringLiteral("$/Website");
    CHistoryEntryArray entries;
    // Eight rows, versions 24 down to 17, with the age growing as the version falls: version 24 is
    // by bob, 6 days old and at 9:12, version 17 by alice, 13 days old and at 10:12.
    for (uint64_t v = 24; v > 16; --v)
        entries.push_back(Entry("$/Website", v, 8, "Checked in", v % 2 ? "alice" : "bob",
            QStringLiteral("Change set %1").arg(v), static_cast<int>(30 - v), true));
    CDialogHistory& window = CDialogHistory::Open(std::move(entries), query, Context(requests), true);
    window.resize(900, 380);
    const bool saved = SaveGalleryPicture(window, folder, QStringLiteral("history_explorer_by_version"));
    CDialogHistory::CloseAll();
    return saved;
}

// Serves the seven history option pages: each call builds a new sheet and brings the tab with the
// given index to the front. QTabWidget ignores an index that has no tab, so a wrong one would
// picture the sheet on the tab it opened with.
bool HistoryOptions(const QDir& folder, int page, const QString& name)
{
    CQuietRequests requests;
    CRememberedHistoryQuery remembered;
    remembered.users = {"alice"};
    CPropertySheetHistoryOption sheet(0, QStringLiteral("$/Website"), remembered, 1, 1, requests, nullptr);
    sheet.Tabs()->setCurrentIndex(page);
    return SaveGalleryPicture(sheet, folder, name);
}

bool VersionDetails(const QDir& folder)
{
    CQuietRequests requests;
    CChangeSetItemArray items;
    for (const char* name : {"$/Website/src/checkout.js", "$/Website/src/cart.css", "$/Website/index.html"}) {
        CChangeSetItem item;
        item.name = QString::fromLatin1(name);
        item.version = 7;
        item.actionText = QStringLiteral("Checked in");
        item.comment = QStringLiteral("Validate the card number before sending");
        items.push_back(item);
    }
    CDialogVersionDetails dialog(QStringLiteral("$/Website/src/checkout.js"), 7, QStringLiteral("alice"),
        Time(2, 10), items, 107, requests, nullptr);
    return SaveGalleryPicture(dialog, folder, QStringLiteral("version_details"));
}

bool VersionBrowser(const QDir& folder)
{
    CQuietRequests requests;
    CDialogBrowseVersion dialog(
        FileHistory(), 1, QStringLiteral("$/Website/src/checkout.js"), 12, Context(requests), nullptr);
    dialog.List()->topLevelItem(0)->setSelected(true);
    return SaveGalleryPicture(dialog, folder, QStringLiteral("version_browser"));
}

// The three indexes point into the array that holds the item: first child project, next sibling
// and first child file, with 0 for none. That works because index 0 is the root, which is nobody's
// child or sibling. The item id is 50 plus the version, so versions in one array must differ to
// keep the ids apart.
CServerItemInfo Item(
    const QString& name, int project, int first, int next, uint64_t version, int firstFile = 0)
{
    CServerItemInfo item;
    item.itemId = 50 + version;
    item.name = name;
    item.itemFlag = project;
    item.firstProjectIndex = first;
    item.nextSiblingIndex = next;
    item.firstFileIndex = firstFile;
    item.version = version;
    item.size = 1200 * version;
    item.remoteDate = Time(static_cast<int>(version), 11);
    return item;
}

bool ViewProject(const QDir& folder)
{
    CQuietRequests requests;
    // From Website, first project 1 leads to src, whose sibling 2 is images, and there 0 ends the
    // chain; first file 3 leads to index.html, then 4, about.html, and 5, robots.txt. The indexes
    // depend on the order here, so an item put in between means renumbering those after it.
    CServerItemInfoArray items {Item("Website", 1, 1, 0, 24, 3), Item("src", 1, 0, 2, 12),
        Item("images", 1, 0, 0, 4), Item("index.html", 0, 0, 4, 9), Item("about.html", 0, 0, 5, 3),
        Item("robots.txt", 0, 0, 0, 1)};
    CDialogViewProject dialog(QStringLiteral("$/Website"), QStringLiteral("Website"), 24, std::move(items),
        Context(requests), nullptr);
    dialog.resize(760, 420);
    return SaveGalleryPicture(dialog, folder, QStringLiteral("view_project"));
}

bool AnnotateWindow(const QDir& folder)
{
    const CHistoryEntryArray history = FileHistory();
    const QStringList lines {"function checkout(cart) {\n", "  const total = sum(cart.items);\n",
        "  if (!validCard(cart.card))\n", "    return error('card');\n", "  applyCoupons(cart);\n",
        "  return send(cart, round(total));\n", "}\n"};
    const CAnnotateData data = Annotate::BuildAnnotateData(QStringLiteral("$/Website/src/checkout.js"),
        {{1, 0, 1}, {7, 2, 3}, {2, 4, 4}, {6, 5, 5}, {1, 6, 6}}, lines, history);
    CDialogBlame window(nullptr);
    window.SetAnnotateData(data);
    window.resize(900, 360);
    window.HighlightBlockAt(2);
    return SaveGalleryPicture(window, folder, QStringLiteral("annotate"));
}

bool LoginLog(const QDir& folder)
{
    CDialogLoginLog dialog(nullptr);
    // Newest first; the first two rows are the same computer an hour apart.
    dialog.SetLogins(0,
        {{"192.168.1.20", "alice-laptop.example.com", 1, Time(0, 8), 0},
            {"192.168.1.20", "alice-laptop.example.com", 0, Time(0, 7), 0},
            {"10.0.4.7", "build-server.example.com", 1, Time(1, 22), 6},
            {"10.0.4.9", "admin-desk.example.com", 1, Time(3, 10), 9}});
    dialog.resize(640, 300);
    return SaveGalleryPicture(dialog, folder, QStringLiteral("login_log"));
}

// The lambdas bind the tab index and the picture name, so that seven pages share HistoryOptions.
// The indexes follow the order of the tabs in the sheet and have to change with it.
const CGalleryPages pages {
    {QStringLiteral("history_explorer"), HistoryExplorer},
    {QStringLiteral("history_explorer_by_version"), HistoryExplorerByVersion},
    {QStringLiteral("history_options_general"),
        [](const QDir& f) { return HistoryOptions(f, 0, QStringLiteral("history_options_general")); }},
    {QStringLiteral("history_options_dates"),
        [](const QDir& f) { return HistoryOptions(f, 1, QStringLiteral("history_options_dates")); }},
    {QStringLiteral("history_options_users"),
        [](const QDir& f) { return HistoryOptions(f, 2, QStringLiteral("history_options_users")); }},
    {QStringLiteral("history_options_file_names"),
        [](const QDir& f) { return HistoryOptions(f, 3, QStringLiteral("history_options_file_names")); }},
    {QStringLiteral("history_options_actions"),
        [](const QDir& f) { return HistoryOptions(f, 4, QStringLiteral("history_options_actions")); }},
    {QStringLiteral("history_options_comments"),
        [](const QDir& f) { return HistoryOptions(f, 5, QStringLiteral("history_options_comments")); }},
    {QStringLiteral("history_options_sort"),
        [](const QDir& f) { return HistoryOptions(f, 6, QStringLiteral("history_options_sort")); }},
    {QStringLiteral("version_details"), VersionDetails},
    {QStringLiteral("version_browser"), VersionBrowser},
    {QStringLiteral("view_project"), ViewProject},
    {QStringLiteral("annotate"), AnnotateWindow},
    {QStringLiteral("login_log"), LoginLog},
};

} // namespace
