#pragma once

#include "commands/project_difference_rules.h"
#include "compare/project_compare.h"
#include "dialogs/differences/difference_row_update.h"
#include "dialogs/differences/reconcile_plan.h"

#include <QDialog>

#include <functional>
#include <initializer_list>

class CDirectoryCache;
class IDifferenceItemWorkers;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QTreeWidget;

// What the opener hands the window: the two sides, the view options and the finished comparison.
struct CProjectDifferenceSetup
{
    CCompareSide compareSide;
    CCompareSide toSide;
    bool recursive = false;
    bool onlyInCompare = true;
    bool onlyInTo = true;
    bool differentInBoth = true;
    bool sameInBoth = true;
    QString compareLabel;
    QString toLabel;
    CProjectCompare* engine = nullptr; // the opener's; it outlives the window
};

// What the window's commands reach of the program. Any function may be empty: its command then does
// nothing.
struct CProjectDifferenceServices
{
    QString userName;
    // This computer's name: a check out made here shows its folder alone, one made elsewhere the
    // machine's name before it.
    QString computerName;
    IDifferenceItemWorkers* workers = nullptr;
    std::function<void(const QString& text, int kind)> writeOutput;
    // The file comparison of the selected rows (one row with its partner, or two rows of one side).
    std::function<void(const CDifferenceSelection& selection, QWidget* parent)> showDifference;
    std::function<void(const CDifferenceSelection& selection, QWidget* parent)> viewFile;
    // Properties of a server item; true when a recover happened and the rows are stale.
    std::function<bool(const QString& path, bool isFile, QWidget* parent)> properties;
    // The Reconcile dialog; true after OK.
    std::function<bool(const CReconcileRows& rows, QWidget* parent)> reconcile;
    // The save-file box of the report; an empty path cancels.
    std::function<QString(QWidget* parent)> askReportPath;
    // The window's help topic.
    std::function<void()> help;
    // Adds the selected local-side rows' items to the project (files through the Add File dialog, one
    // folder through the Add Folder dialog); true when the add ran and succeeded.
    std::function<bool(const CDifferenceSelection& selection, const QString& project, QWidget* parent)>
        addItems;
    // Deletes the selected server-side rows' items through the Delete dialog; true when they were deleted.
    std::function<bool(const CDifferenceSelection& selection, QWidget* parent)> deleteServerItems;
    // The history of one server item.
    std::function<void(const QString& path, uint64_t itemId, bool isFile, QWidget* parent)> showHistory;
    // The session's directory cache as a command left it; the rows are updated in place from it.
    std::function<CDirectoryCache*()> cache;
    // The server's digests of files (request 88), read through the progress runner.
    ReadServerDigests readServerDigests;
    // Brings the main window up to date after a command changed the server or the working folder:
    // its file list when it shows the project (an empty project: the list stays), then its panes.
    std::function<void(const QString& project)> refreshMainWindow;
};

// The Project Difference window: the two sides of a project comparison as two aligned lists, a grey
// band where an item is missing, the differences coloured (red changed, blue only in the compare
// location, green only in the to location, legend in the status bar). Toolbar, context menu and F5/Del
// run the commands on the rows of the list that last had the focus. Filters and Recursive change the
// open window only. Modal, user-interface thread; the engine belongs to the opener.
class CProjectDifferenceWindow : public QDialog
{
public:
    // The dialog id its help topic is asked for by (the Help button and F1).
    static constexpr int HelpDialogId = 481;

    CProjectDifferenceWindow(
        CProjectDifferenceSetup setup, CProjectDifferenceServices services, QWidget* parent);
    ~CProjectDifferenceWindow() override;

    // For tests and the gallery.
    QTreeWidget* CompareList() const { return m_lists[0]; }
    QTreeWidget* ToList() const { return m_lists[1]; }
    QAction* CommandAction(int commandId) const;
    QString StatusText(int pane) const;
    const CDiffRowArray& Rows(int side) const { return m_results[side].rows; }
    void SetActiveList(bool left);
    CDifferenceSelection CurrentSelection() const;

    void Refresh();
    void Reload();
    void RunCommand(int commandId);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* BuildSide(int side, const QString& caption);
    void BuildToolBarAndMenu();
    // Short columns (user, date) take the width of their widest cell where their share of the screen is
    // narrower.
    static void WidenToTheirCells(QTreeWidget& list, std::initializer_list<int> columns);
    void FillList(int side);
    void SetColumns(int side);
    void FitLastColumns();
    void UpdateCommandStates();
    void ToggleFilter(int commandId);
    void DeleteSelected();
    void DeleteLocalRows(const CDifferenceSelection& selection);
    void AddSelected();
    void ShowHistoryOfSelected();
    void MarkDeleted(const std::vector<size_t>& indexes);
    void UpdateAfterCommand(DifferenceRowChange change, const std::vector<size_t>& indexes);
    void RefreshMainWindow(const QString& project);
    void RedrawRows(const std::vector<size_t>& selected);
    void WriteReport();
    void RouteItem(int commandId);
    void SyncScroll(int from, int value);

    CProjectDifferenceSetup m_setup;
    CProjectDifferenceServices m_services;
    CCompareSideResult m_results[2];
    QTreeWidget* m_lists[2] {};
    QLabel* m_panes[5] {};
    QMenu* m_menu = nullptr;
    bool m_activeLeft = true;
    bool m_rowsEdited = false;
    bool m_syncing = false;
    bool m_fitting = false; // the fit's own header changes are not the user's
    CDifferenceCommandStates m_states;
};
