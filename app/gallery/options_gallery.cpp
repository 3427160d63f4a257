// The gallery pages of the Options sheet and the file and project Properties sheets.
#include "app/gallery/gallery_page.h"
#include "dialogs/kit/sheet_page.h"
#include "dialogs/options/option_property_sheet.h"
#include "dialogs/properties/file_property_pages.h"
#include "dialogs/properties/item_property_sheets.h"
#include "dialogs/properties/project_property_pages.h"
#include "workspace/client_options.h"

#include <QDir>
#include <QTabWidget>

namespace {

// Draws three tabbed sheets, Options, file Properties and project Properties, with one picture for
// each tab. A page function fills in sample values, then for each tab builds a fresh sheet,
// activates the tab and saves it under a prefix plus the tab's name. The name arrays run parallel
// to the order of the pages in the sheets, so a page that is added, dropped or moved needs the
// same change in its array and loop bound.
const char* const kOptionPageNames[] = {"general", "files", "difference", "command_dialogs",
    "external_programs", "file_types", "proxy", "view", "file_list_columns", "file_status_color"};

// Every page of the Options sheet as a fresh installation shows it, with a few groups and a proxy.
bool OptionPages(const QDir& folder)
{
    // Locals are destroyed in reverse order, so the profile and the secrets outlive the options
    // object built on them.
    CGalleryProfile profile;
    CGalleryNoSecrets secrets;
    CClientOptions options(profile.Hive(), secrets);
    QString status;
    // Loading comes before the setters, so the samples are laid over the loaded values and not
    // overwritten by them.
    options.Load(status);
    options.SetFileTypeGroup(QStringLiteral("Sources"), QStringLiteral("*.cpp;*.h;"));
    options.SetProxyType(ClientOption::ProxySocks5);
    options.SetProxyServer(QStringLiteral("proxy.example.org"));
    options.SetProxyPort(1080);
    options.SetProxyUser(QStringLiteral("alice"));
    std::vector<CFileListColumn> columns;
    options.GetFileListColumns(columns);
    // The sheets are built from these values and not from the options object, so the settings have
    // to be in place before this line.
    COptionValues values = ReadOptionValues(options, columns);
    values.general.tempFolder = QStringLiteral("/home/alice/.cache/keystead");
    bool saved = true;
    for (int page = 0; page < 10; ++page) {
        COptionPropertySheet sheet(values, COptionPageContext {}, nullptr);
        sheet.SetActivePage(page);
        // The save stands left of && so that it runs even after an earlier failure: if page 2
        // fails, page 3 still gets its picture and the result stays false. Page 4 is written as
        // options_external_programs.
        saved = SaveGalleryPicture(
                    sheet, folder, QStringLiteral("options_") + QLatin1String(kOptionPageNames[page]))
            && saved;
    }
    return saved;
}

bool FileProperties(const QDir& folder)
{
    const QString path = QStringLiteral("$/Sample/src/main.cpp");
    CFileGeneralInfo info;
    info.mergeable = 1;
    info.version = 7;
    info.date = 133'540'000'000'000'000ULL;
    info.size = 2048;
    info.comment = QStringLiteral("Read the settings once at start.");
    // Same order as the AddPage calls below: index 2 is the links page, saved as
    // file_properties_links.
    const char* const names[] = {"general", "check_out_status", "links", "paths"};
    bool saved = true;
    for (int page = 0; page < 4; ++page) {
        CFilePropertyPropertySheet sheet(QStringLiteral("Properties of ") + path, nullptr);
        const CItemPropertyContext context;
        sheet.AddPage(new CPageFilePropertyGeneral(path, info, context));
        sheet.AddPage(new CPageFilePropertyCheckOutStatus(path, 12, context));
        sheet.AddPage(new CPageFilePropertyLinks(path, 12, context));
        sheet.AddPage(new CPageFilePropertyPaths(path, 12, context));
        sheet.SetActivePage(page);
        saved = SaveGalleryPicture(
                    sheet, folder, QStringLiteral("file_properties_") + QLatin1String(names[page]))
            && saved;
    }
    return saved;
}

bool ProjectProperties(const QDir& folder)
{
    const QString path = QStringLiteral("$/Sample");
    CProjectGeneralInfo info;
    info.subProjects = 3;
    info.deletedSubProjects = 1;
    info.files = 24;
    info.deletedFiles = 2;
    info.version = 41;
    // A constant instead of the current time, so the picture does not follow the clock.
    info.date = 133'540'000'000'000'000ULL;
    info.comment = QStringLiteral("Moved the documents out.");
    info.deletedItems
        = {{QStringLiteral("$/Sample/old"), 30, 1}, {QStringLiteral("$/Sample/notes.txt"), 31, 0}};
    const char* const names[] = {"general", "deleted_items", "rights"};
    bool saved = true;
    for (int page = 0; page < 3; ++page) {
        CProjectPropertyPropertySheet sheet(QStringLiteral("Project Properties"), nullptr);
        const CItemPropertyContext context;
        // A new sheet gets new page objects on each pass, so nothing carries over from the tab
        // drawn before.
        sheet.AddPage(new CPageProjectPropertyGeneral(path, info, context));
        sheet.AddPage(new CPageProjectPropertyDeletedItems(path, info.deletedItems, context));
        sheet.AddPage(new CPageProjectPropertyRight(path, 5, context));
        sheet.SetActivePage(page);
        saved = SaveGalleryPicture(
                    sheet, folder, QStringLiteral("project_properties_") + QLatin1String(names[page]))
            && saved;
    }
    return saved;
}

const CGalleryPages pages {{QStringLiteral("options"), OptionPages},
    {QStringLiteral("file_properties"), FileProperties},
    {QStringLiteral("project_properties"), ProjectProperties}};

} // namespace
