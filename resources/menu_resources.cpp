/*
 * Builds the program's menus as trees of MenuResourceItem and hands them out by resource id. Item,
 * Separator and Popup make the nodes, one function per resource nests them, and MenuResource keeps
 * the finished trees in a map built on its first call. Each resource has an unnamed root: the main
 * menu's root holds the pop-ups of the bar, while a context menu's root holds a single pop-up with
 * the real entries. ForwardedCommandId works apart from the trees and turns the project tree's own
 * command ids into the main menu's.
 */
#include "resources/menu_resources.h"

#include "resources/command_ids.h"

#include <map>

namespace {

using namespace CommandId;

// The text is stored whole, with its & and any tab and accelerator; nothing here splits it. The
// item list stays empty, which is what makes IsPopup false.
MenuResourceItem Item(const char* text, int id)
{
    return {QString::fromUtf8(text), id, {}};
}

// A default item has id 0, no text and no items, the three things IsSeparator tests. Given a text,
// it would count as a command with id 0 instead.
MenuResourceItem Separator()
{
    return {};
}

// The list must not be empty: IsPopup looks only at the items, so a pop-up without any would pass
// for a command with id 0, or for a separator if its text were empty too.
MenuResourceItem Popup(const char* text, std::vector<MenuResourceItem> items)
{
    return {QString::fromUtf8(text), 0, std::move(items)};
}

// The menu bar reads File, Edit, View, Source, Tools, Help. Source holds every command that acts on the
// selected project or files, grouped as the toolbar groups them; each pop-up lists its commands in the
// order they are documented for the user. Every item carries a letter of its own in its pop-up, except
// where the commands' given texts share one (Source: Delete and Show Differences, Rename and Annotate,
// Move and Merge Branches, Edit File and Explore Working Folder, Share To and Show Labels, Properties and
// Pin); the letter then runs the first of them, so Pin and Cloak Project follow Properties.
MenuResourceItem MainMenu()
{
    // The root stands for the bar itself, so it has no text. An accelerator after a tab is only
    // display text: changing it here does not change the key, which has its own table in
    // accelerator_resources.h.
    return Popup("",
        {
            Popup("&File",
                {
                    Item("&Connect to Server...\tCtrl+O", Login),
                    Item("&Select Repository...\tCtrl+R", SelectRepository),
                    Separator(),
                    Item("E&xit", Exit),
                }),
            Popup("&Edit",
                {
                    Item("Select &All\tCtrl+Shift+L", SelectAll),
                    Item("&Invert Selection", InvertSelection),
                    Separator(),
                    Item("&Clear Status Window", ClearStatusWindow),
                }),
            Popup("&View",
                {
                    Item("&Project Tree", ViewProjectTree),
                    Item("&Output", ViewOutput),
                    Item("Pending &Checkins", ViewPendingCheckins),
                    Separator(),
                    Item("Re&fresh\tF5", Refresh),
                }),
            Popup("&Source",
                {
                    Item("C&reate Project...", CreateProject),
                    Item("&Add Files... \tCtrl+A", AddFiles),
                    Item("&Label...", Label),
                    Item("&Delete...\t<Del>", Delete),
                    Item("Re&name...\tF2", Rename),
                    Item("&Move...", Move),
                    Separator(),
                    Item("&Get Latest Version\tCtrl+G", GetLatestVersion),
                    Item("Check &Out...\tCtrl+K", CheckOut),
                    Item("Check &In...\tCtrl+U", CheckIn),
                    Item("&Undo Check Out...", UndoCheckOut),
                    Item("Shelve Pending Checkins...", ShelvePendingCheckins),
                    Item("Unshelve Pending Checkins...", UnshelvePendingCheckins),
                    Separator(),
                    Item("&Share To...", ShareTo),
                    Item("&Branch...", Branch),
                    Item("&Merge Branches...", MergeBranches),
                    Separator(),
                    Item("&View File...", ViewFile),
                    Item("&Edit File...", EditFile),
                    Item("Show &Differences...\tCtrl+F", ShowDifferences),
                    Item("A&nnotate...\tCtrl+B", Annotate),
                    Item("&Properties...", Properties),
                    Item("Show &History...\tCtrl+H", ShowHistory),
                    Item("&Show Labels...", ShowLabels),
                    Separator(),
                    Item("&Pin", Pin),
                    Item("&Cloak Project", CloakProject),
                    Separator(),
                    Item("Set &Working Folder...\tCtrl+D", SetWorkingFolder),
                    Item("&Explore Working Folder...", ExploreWorkingFolder),
                    Item("Web Deplo&y...", WebDeploy),
                }),
            Popup("&Tools",
                {
                    Item("S&tatus Search...\tCtrl+S", StatusSearch),
                    Item("&Wildcard Search...\tCtrl+W", WildcardSearch),
                    Item("&Export File List...", ExportFileList),
                    Separator(),
                    Item("Change Passwo&rd...", ChangePassword),
                    Item("&Import Blowfish User Key...", ImportBlowfishUserKey),
                    Item("Login &Log...", LoginLog),
                    Separator(),
                    Item("&Options...", Options),
                }),
            Popup("&Help",
                {
                    Item("&Contents", HelpContents),
                    Item("&Index", HelpIndex),
                    Item("&Search...", HelpSearch),
                    Separator(),
                    Item("&Knowledge Base", KnowledgeBase),
                    Item("Support &Forum", SupportForum),
                    Item("&Technical Support", TechnicalSupport),
                    Separator(),
                    Item("&About...", About),
                }),
        });
}

MenuResourceItem ProjectTreeMenu()
{
    // This menu uses Tree ids of its own, so a command chosen here can be told from the same
    // command in the main menu. An id added here needs a pair in ForwardedCommandId too, or it
    // comes back from there unchanged.
    return Popup("",
        {Popup("Tree",
            {
                Item("Create &Project...", TreeCreateProject),
                Item("&Add Files...", TreeAddFiles),
                Item("Set &Working Folder...", TreeSetWorkingFolder),
                Separator(),
                Item("&Get Latest Version...", TreeGetLatestVersion),
                Item("Check &Out...", TreeCheckOut),
                Item("Check &In...", TreeCheckIn),
                Item("&Undo Check Out...", TreeUndoCheckOut),
                Item("Shelve Pending Checkins...", TreeShelve),
                Item("Unshelve Pending Checkins...", TreeUnshelve),
                Separator(),
                Item("Show &History...", TreeShowHistory),
                Item("&Show Labels...", TreeShowLabels),
                Item("Show &Difference...", TreeShowDifference),
                Item("Web Deplo&y...", TreeWebDeploy),
                Separator(),
                Item("&Label...", TreeLabel),
                Item("D&elete", TreeDelete),
                Item("Re&name", TreeRename),
                Separator(),
                Item("P&roperties...", TreeProperties),
            })});
}

MenuResourceItem FileListMenu()
{
    // These items carry the main menu's own ids and need no forwarding. The letters are chosen for
    // this pop-up alone: Delete takes T here because D belongs to Show Differences.
    return Popup("",
        {Popup("List",
            {
                Item("&View...", ViewFile),
                Item("&Edit...", EditFile),
                Separator(),
                Item("&Label...", Label),
                Item("&Get Latest Version", GetLatestVersion),
                Item("Check &Out", CheckOut),
                Item("Check &In...", CheckIn),
                Item("&Undo Check Out", UndoCheckOut),
                Item("Shelve Pending Checkins...", ShelvePendingCheckins),
                Item("Unshelve Pending Checkins...", UnshelvePendingCheckins),
                Separator(),
                Item("Show &History...", ShowHistory),
                Item("&Show Labels...", ShowLabels),
                Item("Show &Differences...", ShowDifferences),
                Item("&Annotate...", Annotate),
                Item("&Web Deploy...", WebDeploy),
                Separator(),
                Item("Dele&te", Delete),
                Item("Re&name", Rename),
                Separator(),
                Item("P&roperties...", Properties),
            })});
}

MenuResourceItem PaneCaptionMenu()
{
    // The pane ids appear neither in the main menu nor in the forwarding map, so
    // ForwardedCommandId returns them as they are.
    return Popup("",
        {Popup("Pane",
            {
                Item("&Floating", PaneFloating),
                Item("Doc&kable", PaneDockable),
                Item("&Auto Hide", PaneAutoHide),
                Item("&Hide", PaneHide),
            })});
}

MenuResourceItem PendingCheckinsMenu()
{
    // These ids are separate from the main menu's and are not forwarded either: PendingCheckIn is
    // 33045, while CheckIn is 32790.
    return Popup("",
        {Popup("Pending",
            {
                Item("Check &In", PendingCheckIn),
                Item("&Undo ...", PendingUndo),
                Separator(),
                Item("&Compare with the Lastest Version ...", PendingCompareWithLatest),
                Item("&View ...", PendingViewLocalFile),
                Separator(),
                Item("&Refresh", PendingRefresh),
            })});
}

} // namespace

// Returns a reference into static data, so a caller can hold on to the tree without copying it.
const MenuResourceItem& MenuResource(int resourceId)
{
    // All five trees are built together on the first call. A new menu needs a line here besides
    // its builder function, or looking it up yields the empty item.
    static const std::map<int, MenuResourceItem> menus = {
        {ResourceId::MainFrame, MainMenu()},
        {ResourceId::ProjectTreeMenu, ProjectTreeMenu()},
        {ResourceId::FileListMenu, FileListMenu()},
        {ResourceId::PaneCaptionMenu, PaneCaptionMenu()},
        {ResourceId::PendingCheckinsMenu, PendingCheckinsMenu()},
    };
    // An unknown id still needs an object for the reference to bind to. This one has no items, so
    // a loop over them does nothing.
    static const MenuResourceItem none;
    const auto found = menus.find(resourceId);
    return found == menus.end() ? none : found->second;
}

// TreeCheckOut, 32808, gives CheckOut, 32789. An id that is not a key, such as 32789 itself, comes
// back as it is, and since no target is also a key, a second call changes nothing.
int ForwardedCommandId(int contextCommandId)
{
    // Holds one pair for each of the 17 commands in ProjectTreeMenu; the two have to be kept in
    // step.
    static const std::map<int, int> forwarded = {
        {TreeCreateProject, CreateProject},
        {TreeAddFiles, AddFiles},
        {TreeSetWorkingFolder, SetWorkingFolder},
        {TreeGetLatestVersion, GetLatestVersion},
        {TreeCheckOut, CheckOut},
        {TreeCheckIn, CheckIn},
        {TreeUndoCheckOut, UndoCheckOut},
        {TreeShelve, ShelvePendingCheckins},
        {TreeUnshelve, UnshelvePendingCheckins},
        {TreeShowHistory, ShowHistory},
        {TreeShowLabels, ShowLabels},
        {TreeShowDifference, ShowDifferences},
        {TreeWebDeploy, WebDeploy},
        {TreeLabel, Label},
        {TreeDelete, Delete},
        {TreeRename, Rename},
        {TreeProperties, Properties},
    };
    const auto found = forwarded.find(contextCommandId);
    return found == forwarded.end() ? contextCommandId : found->second;
}
