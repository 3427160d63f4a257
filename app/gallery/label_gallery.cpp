// The gallery pages of the label windows, the searches and their result window, the repository item
// chooser and the Links dialog.
#include "app/gallery/gallery_page.h"
#include "dialogs/differences/items_chooser_dialog.h"
#include "dialogs/history/links_dialog.h"
#include "dialogs/labels/label_dialog.h"
#include "dialogs/labels/label_diff_dialog.h"
#include "dialogs/labels/label_pickers.h"
#include "dialogs/labels/label_promotion_window.h"
#include "dialogs/labels/label_rename_dialog.h"
#include "dialogs/labels/label_show_window.h"
#include "dialogs/search/search_result_window.h"
#include "dialogs/search/search_status_dialog.h"
#include "dialogs/search/search_wildcard_dialog.h"
#include "mainwindow/main_frame.h"
#include "operations/interactive_session.h"
#include "workspace/directory_cache.h"

#include <QDateTime>
#include <QLineEdit>
#include <QTabWidget>

#include <memory>

namespace {

// Converts to 100-nanosecond steps since 1601: milliseconds times 10000, plus the steps from 1601
// to 1970. One second after the start of 1970 in UTC gives 10000000 more than epochOffset. The
// callers pass local times, so the number depends on the machine's time zone while the clock time
// stays the same.
uint64_t FileTimeOf(const QDateTime& at)
{
    constexpr int64_t epochOffset = 116444736000000000LL;
    return static_cast<uint64_t>(at.toMSecsSinceEpoch() * 10000 + epochOffset);
}

// The version also serves as the label id, so labels in one list need different versions. The
// creation path fills both text and createdAt, and the date is 14:05 on the day daysAgo before 30
// November 2026.
CLabelRecord Label(const QString& name, const QString& createdAt, bool own, bool project, uint64_t version,
    const QString& comment, int daysAgo)
{
    CLabelRecord r;
    r.labelId = version;
    r.labelName = name;
    r.ownLabel = own ? 1 : 0;
    r.text = createdAt;
    r.createdAt = createdAt;
    r.flag2 = project ? 1 : 0;
    r.version = version;
    r.user = QStringLiteral("alice");
    r.date = FileTimeOf(QDateTime(QDate(2026, 11, 30).addDays(-daysAgo), QTime(14, 5, 0)));
    r.comment = comment;
    return r;
}

// Two labels belong to index.html itself and Beta 2 comes from the project above it. LabelRename
// picks by position: index 0 is Release 2.1.
CLabelRecordArray SampleLabels()
{
    return {Label(QStringLiteral("Release 2.1"), QStringLiteral("$/Website/index.html"), true, false, 14,
                QStringLiteral("Shipped to production"), 2),
        Label(QStringLiteral("Beta 2"), QStringLiteral("$/Website"), false, true, 9,
            QStringLiteral("Beta drop"), 20),
        Label(
            QStringLiteral("Release 2.0"), QStringLiteral("$/Website/index.html"), true, false, 10, {}, 60)};
}

bool LabelDialog(const QDir& folder)
{
    CDialogLabel dialog(nullptr);
    // The field is found by the name ControlName gives for its id; findChild returns null for an
    // unknown name, so the id must be one the dialog uses.
    dialog.findChild<QLineEdit*>(CKVDialog::ControlName(1128))->setText(QStringLiteral("Release 2.2"));
    return SaveGalleryPicture(dialog, folder, QStringLiteral("label"));
}

bool LabelRename(const QDir& folder)
{
    CLabelRecordArray labels = SampleLabels();
    CDialogLabelRename dialog(nullptr);
    // Index 0 is Release 2.1, the label being renamed. The array is declared before the dialog and
    // so outlives it.
    dialog.SetLabel(labels, 0, QStringLiteral("$/Website/index.html"));
    dialog.findChild<QLineEdit*>(CKVDialog::ControlName(1171))->setText(QStringLiteral("Release 2.1.1"));
    return SaveGalleryPicture(dialog, folder, QStringLiteral("label_rename"));
}

bool DiffAgainstLabel(const QDir& folder)
{
    CDialogDiffAgainstLabel dialog(QStringLiteral("$/Website/index.html"), SampleLabels(), nullptr);
    return SaveGalleryPicture(dialog, folder, QStringLiteral("label_diff_against"));
}

bool ShowLabels(const QDir& folder)
{
    CDialogShowLabels window(QStringLiteral("$/Website/index.html"), 0, SampleLabels());
    window.resize(760, 360);
    return SaveGalleryPicture(window, folder, QStringLiteral("show_labels"));
}

// Fills the caller's tree and returns the same reference, so the call can stand as an argument.
// Each file is added before its record is set. Paths start at Website without $/, as
// LabelPromotion constructs the tree with that name.
CDirectoryCache& SampleLabelTree(CDirectoryCache& tree)
{
    tree.AddProject(QStringLiteral("Website"), QStringLiteral("images"));
    tree.AddProject(QStringLiteral("Website"), QStringLiteral("scripts"));
    for (const auto& [name, version, size] :
        std::vector<std::tuple<QString, uint64_t, uint64_t>> {{QStringLiteral("index.html"), 14, 5120},
            {QStringLiteral("about.html"), 3, 2048}, {QStringLiteral("style.css"), 22, 9100}}) {
        tree.AddFile(QStringLiteral("Website"), name);
        CCachedFileInfo record;
        record.name = name;
        record.serverVersion = version;
        record.size = size;
        record.remoteDate = FileTimeOf(QDateTime(QDate(2026, 10, 1), QTime(9, 30)));
        tree.SetFileRecord(QStringLiteral("Website"), name, record);
    }
    return tree;
}

// Serves two pages, label_promotion and label_structure, which differ in readOnly and the picture
// name. The tree is declared before the window and so outlives it.
bool LabelPromotion(const QDir& folder, bool readOnly, const QString& name)
{
    CDirectoryCache tree(QStringLiteral("Website"));
    const CLabelRecord record
        = Label(QStringLiteral("Beta 2"), QStringLiteral("$/Website"), true, true, 9, {}, 20);
    CDialogLabelPromotion window(QStringLiteral("Website"), readOnly, nullptr);
    window.SetLabel(record, SampleLabelTree(tree));
    return SaveGalleryPicture(window, folder, name);
}

bool AddToLabel(const QDir& folder)
{
    // The array starts with three default candidates that are then assigned by index, so a further
    // sample needs a larger size too.
    CLabelAddCandidateArray candidates(3);
    candidates[0] = {1, {}, QStringLiteral("$/Website/contact.html"), 0, 0, 0, 0, 4};
    candidates[1] = {2, {}, QStringLiteral("$/Website/fonts"), 1, 0, 0, 0, 2};
    candidates[2] = {3, {}, QStringLiteral("$/Website/robots.txt"), 0, 0, 0, 0, 1};
    CDialogAddToLabel dialog(nullptr);
    dialog.SetCandidates(QStringLiteral("Beta 2"), QStringLiteral("Website"), candidates);
    return SaveGalleryPicture(dialog, folder, QStringLiteral("label_add_to"));
}

bool ChangeFileVersion(const QDir& folder)
{
    CHistoryEntryArray versions(4);
    for (size_t i = 0; i < versions.size(); ++i) {
        // Gives versions 14, 13, 12 and 11, a week apart: 1 November, 25 October, 18 October and
        // 11 October 2026. The cast keeps the product a signed number of days.
        versions[i].version = 14 - i;
        versions[i].itemTime1 = FileTimeOf(QDateTime(QDate(2026, 11, 1).addDays(-7 * int(i)), QTime(10, 0)));
    }
    CDialogChangeFileVersion dialog(nullptr);
    // 14 is the version in versions[0], so it must stay in step with the loop.
    dialog.SetVersions(QStringLiteral("Beta 2"), QStringLiteral("index.html"), 14, versions);
    return SaveGalleryPicture(dialog, folder, QStringLiteral("label_change_version"));
}

bool SearchStatus(const QDir& folder)
{
    CDialogSearchStatus dialog(1, QStringLiteral("alice"), nullptr);
    return SaveGalleryPicture(dialog, folder, QStringLiteral("search_status"));
}

bool SearchWildcard(const QDir& folder)
{
    // The initial settings are made from the current time, not from a fixed sample date, so
    // pictures taken on different days may differ.
    CWildcardSearchSettings settings = CWildcardSearchSettings::Initial(true, QDateTime::currentDateTime());
    settings.pattern = QStringLiteral("*.html");
    settings.dateMode = CWildcardSearchSettings::PastDays;
    CDialogWildcardSearch dialog(settings, nullptr);
    return SaveGalleryPicture(dialog, folder, QStringLiteral("search_wildcard"));
}

bool SearchResult(const QDir& folder)
{
    const uint64_t checkIn = FileTimeOf(QDateTime(QDate(2026, 11, 20), QTime(16, 45)));
    // The second row has two users in one comma-separated text.
    const CSearchResultItemArray rows {{QStringLiteral("$/Website/index.html"), QStringLiteral("alice"),
                                           checkIn, QStringLiteral("/home/alice/site"), 3, 5120},
        {QStringLiteral("$/Website/style.css"), QStringLiteral("bob,alice"), checkIn,
            QStringLiteral("/home/bob/site"), 5, 9100},
        {QStringLiteral("$/Website/scripts/app.js"), QStringLiteral("carol"), checkIn,
            QStringLiteral("/srv/build/scripts"), 4, 48211}};
    CDialogSearchResult window(rows);
    window.resize(900, 420);
    return SaveGalleryPicture(window, folder, QStringLiteral("search_result"));
}

bool ItemsChooser(const QDir& folder)
{
    CGalleryProfile profile;
    CGalleryNoSecrets secrets;
    CMainFrameSetup setup;
    setup.userHive = &profile.Hive();
    setup.secrets = &secrets;
    CMainFrame frame(std::move(setup));
    // The chooser gets no cache as an argument, so the samples go into the session of a main
    // frame, which has to be built first and stay alive while the dialog is shown.
    CDirectoryCache& cache = frame.GetSession().GetDirectoryCache();
    for (const QString& name : {QStringLiteral("Docs"), QStringLiteral("Website")})
        cache.AddProject(QStringLiteral("$/"), name);
    cache.AddProject(QStringLiteral("$/Website"), QStringLiteral("images"));
    for (const QString& name : {QStringLiteral("index.html"), QStringLiteral("about.html")}) {
        cache.AddFile(QStringLiteral("$/Website"), name);
        CCachedFileInfo record;
        record.name = name;
        cache.SetFileRecord(QStringLiteral("$/Website"), name, record);
    }
    // Marks the root and every project added above as read, including the empty ones; no server
    // stands behind the gallery to deliver their items.
    for (const QString& path : {QStringLiteral("$/"), QStringLiteral("$/Docs"), QStringLiteral("$/Website"),
             QStringLiteral("$/Website/images")})
        cache.SetItemsRead(path);
    // Comes last, when $/Website is already in the cache.
    cache.SetCurrentProject(QStringLiteral("$/Website"));
    CDialogRepositoryItems dialog(true, nullptr);
    return SaveGalleryPicture(dialog, folder, QStringLiteral("items_chooser"));
}

bool Links(const QDir& folder)
{
    // The first link is the very file the dialog is opened for; the last differs in its third
    // field, so both values appear.
    const CShareLinkArray links {{QStringLiteral("$/Website/logo.png"), 1, 0},
        {QStringLiteral("$/Intranet/logo.png"), 2, 0}, {QStringLiteral("$/Old/logo.png"), 3, 1}};
    CDialogLinks dialog(QStringLiteral("$/Website/logo.png"), links, nullptr);
    return SaveGalleryPicture(dialog, folder, QStringLiteral("links"));
}

// The lambdas bind readOnly and the picture name. Each name here equals the picture its page
// writes, so a name given on the command line is also the file name.
const CGalleryPages pages {{QStringLiteral("label"), LabelDialog},
    {QStringLiteral("label_rename"), LabelRename}, {QStringLiteral("label_diff_against"), DiffAgainstLabel},
    {QStringLiteral("show_labels"), ShowLabels},
    {QStringLiteral("label_promotion"),
        [](const QDir& f) { return LabelPromotion(f, false, QStringLiteral("label_promotion")); }},
    {QStringLiteral("label_structure"),
        [](const QDir& f) { return LabelPromotion(f, true, QStringLiteral("label_structure")); }},
    {QStringLiteral("label_add_to"), AddToLabel}, {QStringLiteral("label_change_version"), ChangeFileVersion},
    {QStringLiteral("search_status"), SearchStatus}, {QStringLiteral("search_wildcard"), SearchWildcard},
    {QStringLiteral("search_result"), SearchResult}, {QStringLiteral("items_chooser"), ItemsChooser},
    {QStringLiteral("links"), Links}};

} // namespace
