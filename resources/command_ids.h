#pragma once

// Command ids of the main window's menus, toolbar and accelerators, and the ids of its panes and
// status-bar indicators. The numbers are part of the program's resource tables: context menus forward
// their commands to the main window by these ids, and help and settings refer to them.
namespace CommandId {
inline constexpr int Login = 32771;
inline constexpr int AddFiles = 32773;
inline constexpr int CreateProject = 32774;
inline constexpr int SetWorkingFolder = 32775;
inline constexpr int Delete = 32776;
inline constexpr int Rename = 32777;
inline constexpr int Label = 32780;
inline constexpr int Move = 32781;
inline constexpr int ViewFile = 32782;
inline constexpr int RefreshFileList = 32784;
inline constexpr int GetLatestVersion = 32788;
inline constexpr int CheckOut = 32789;
inline constexpr int CheckIn = 32790;
inline constexpr int UndoCheckOut = 32791;
inline constexpr int ShareTo = 32792;
inline constexpr int Branch = 32793;
inline constexpr int ShowHistory = 32794;
inline constexpr int ShowDifferences = 32795;
inline constexpr int CloakProject = 32796;
inline constexpr int ChangePassword = 32797;
inline constexpr int ImportBlowfishUserKey = 32798;
inline constexpr int Options = 32799;
inline constexpr int Exit = 32802;
inline constexpr int About = 32803;
inline constexpr int EditFile = 32832;
inline constexpr int WebDeploy = 32837;
inline constexpr int ClearStatusWindow = 32840;
inline constexpr int HelpContents = 32841;
inline constexpr int HelpSearch = 32843;
inline constexpr int HelpIndex = 32844;
inline constexpr int Properties = 32878;
inline constexpr int DeltaTransfer = 32886;
inline constexpr int SelectRepository = 32889;
inline constexpr int ExploreWorkingFolder = 32890;
inline constexpr int SelectAll = 32891;
inline constexpr int InvertSelection = 32892;
inline constexpr int Refresh = 32893;
inline constexpr int MergeBranches = 32894;
inline constexpr int Pin = 32895;
inline constexpr int ShowLabels = 32896;
inline constexpr int StatusSearch = 32967;
inline constexpr int LoginLog = 32982;
inline constexpr int ExportFileList = 32984;
inline constexpr int Annotate = 33013;
inline constexpr int WildcardSearch = 33028;
inline constexpr int ShelvePendingCheckins = 33047;
inline constexpr int UnshelvePendingCheckins = 33048;
inline constexpr int SupportForum = 33070;
inline constexpr int KnowledgeBase = 33071;
inline constexpr int TechnicalSupport = 33072;

// The View menu's pane commands share their numbers with the panes.
inline constexpr int ViewProjectTree = 33000;
inline constexpr int ViewOutput = 33001;
inline constexpr int ViewPendingCheckins = 33063;

// The caption menu of a docking pane.
inline constexpr int PaneFloating = 33039;
inline constexpr int PaneDockable = 33040;
inline constexpr int PaneAutoHide = 33041;
inline constexpr int PaneHide = 33042;

// The project tree's context menu; each forwards to the main-menu command named in the menu table.
inline constexpr int TreeCreateProject = 32804;
inline constexpr int TreeSetWorkingFolder = 32806;
inline constexpr int TreeLabel = 32807;
inline constexpr int TreeCheckOut = 32808;
inline constexpr int TreeCheckIn = 32810;
inline constexpr int TreeUndoCheckOut = 32811;
inline constexpr int TreeShowHistory = 32813;
inline constexpr int TreeShowDifference = 32814;
inline constexpr int TreeDelete = 32815;
inline constexpr int TreeRename = 32816;
inline constexpr int TreeProperties = 32817;
inline constexpr int TreeGetLatestVersion = 32836;
inline constexpr int TreeAddFiles = 32845;
inline constexpr int TreeShowLabels = 32971;
inline constexpr int TreeWebDeploy = 33038;
inline constexpr int TreeShelve = 33073;
inline constexpr int TreeUnshelve = 33074;

// The Pending Checkins pane's own commands.
inline constexpr int PendingCheckIn = 33045;
inline constexpr int PendingKeepCheckedOut = 33046;
inline constexpr int PendingCompareWithLatest = 33049;
inline constexpr int PendingViewLocalFile = 33050;
inline constexpr int PendingUndo = 33051;
inline constexpr int PendingRefresh = 33052;
inline constexpr int PendingHelp = 33053;
} // namespace CommandId

// The docking panes.
namespace PaneId {
inline constexpr int ProjectTree = 33000;
inline constexpr int Output = 33001;
inline constexpr int PendingCheckins = 33063;
} // namespace PaneId

// Status-bar indicators of the main window, panes 1 to 4.
namespace IndicatorId {
inline constexpr int EncryptStatus = 59143;
inline constexpr int Sort = 59144;
inline constexpr int FileCount = 59145;
inline constexpr int UserName = 59146;
} // namespace IndicatorId

// Menu, toolbar, accelerator and icon resources.
namespace ResourceId {
inline constexpr int MainFrame = 128; // menu, toolbar, accelerators, icon and title of the main window
inline constexpr int ProjectTreeMenu = 168;
inline constexpr int FileListMenu = 170;
inline constexpr int PaneCaptionMenu = 508;
inline constexpr int PendingCheckinsMenu = 553;
inline constexpr int LocationBar = 518;
} // namespace ResourceId
