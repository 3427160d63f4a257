#pragma once

#include "connection/repository_info.h"
#include "foundation/request_item_records.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

class CCheckListCtrl;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QToolBar;

// What the enable rules of the pane's toolbar and list menu look at.
struct CPendingCommandState
{
    bool loggedIn = false;
    int rows = 0;
    int selected = 0;
    int checked = 0;
};
// The pane's toolbar commands (CommandId::Pending*, Shelve and Unshelve).
bool IsPendingToolbarCommandEnabled(int commandId, const CPendingCommandState& state);
// The items of the list's context menu.
bool IsPendingMenuCommandEnabled(int commandId, const CPendingCommandState& state);

// Whether the row's file is checked out on this computer (no computer named counts as here).
bool IsCheckedOutHere(const CPendingCheckin& row, const QString& thisComputer);

// The session's pending check-ins as the pane copies them, read between operations.
struct CPendingSessionView
{
    CPendingCheckinArray rows;
    uint64_t stamp = 0; // grows with each list the session reads that differs from the one before
    CPresetCommentArray presets;
};

// The pending rows a command acts on, in list order.
struct CPendingSelection
{
    QStringList serverPaths;
    std::vector<uint64_t> itemIds;
    QStringList localPaths;
    bool IsEmpty() const { return serverPaths.isEmpty(); }
};

// What the pane needs of the main window and the dialogs; the frame and the layers above wire them.
struct CPendingCheckinsServices
{
    // The session's list, stamp and presets; nullopt while the pane may not read (no main window shown,
    // no runner, an operation running).
    std::function<std::optional<CPendingSessionView>(bool withRows)> readSession;
    std::function<bool()> alwaysKeepCheckout;
    QString computerName;
    // Check in / undo the rows; true when the worker ran and succeeded.
    std::function<bool(const CPendingSelection& rows, const QString& comment, bool keepCheckedOut)> checkIn;
    std::function<bool(const CPendingSelection& rows)> undo;
    // The Shelve dialog over all records with the checked ones checked.
    std::function<void(
        const CPendingCheckinArray& all, const CPendingCheckinArray& checked, const QString& comment)>
        shelve;
    // The shelvesets fetch and the Unshelve dialog; true when it ended with OK.
    std::function<bool()> unshelve;
    std::function<void(const CPendingCheckin& row)> compareWithLatest;
    std::function<void(const CPendingCheckin& row)> viewLocalFile;
    // Asks the server for the pending check-ins (through the runner; the result is not examined).
    std::function<void()> fetchPending;
    std::function<void()> refreshFileList;
    std::function<void()> help;
    std::function<QIcon(int commandId)> icon;
};

// The Pending Checkins pane: the files the logged-in user holds checked out, each with a check box, a
// comment with the repository's presets, and the commands that check in, undo, shelve, unshelve,
// compare and view them. The pane keeps its own copy of the session's list and rebuilds it only when
// the session's change stamp has grown past its own (every row then starts checked, sorted by name).
// The comment and Keep Checked Out survive refreshes. User-interface thread; the session is read only
// between operations (through the services).
class CPendingCheckins : public QWidget
{
    Q_OBJECT
public:
    explicit CPendingCheckins(CPendingCheckinsServices services, QWidget* parent = nullptr);

    void Refresh(bool loggedIn);
    // Empties the list, the comment and the presets and forgets the stamp (a new login or session).
    void Clear();
    void SetComment(const QString& text);
    // Runs one of the pane's commands when it is enabled now.
    void ExecuteCommand(int commandId);
    // The list's context menu, items enabled by their rules.
    std::unique_ptr<QMenu> BuildListMenu();

    CPendingCommandState CommandState() const;
    void UpdateCommands();
    CCheckListCtrl* List() const { return m_list; }
    QComboBox* Presets() const { return m_presets; }
    QPlainTextEdit* CommentBox() const { return m_comment; }
    QToolBar* Toolbar() const { return m_toolbar; }
    QAction* Action(int commandId) const;
    const CPendingCheckinArray& Rows() const { return m_rows; }
    uint64_t Stamp() const { return m_stamp; }
    bool KeepCheckedOut() const { return m_keepCheckedOut; }
    QString Comment() const;

    // The text of the "Local Path" column for a row checked out on computer (here: the plain path).
    static QString LocalPathText(const CPendingCheckin& row, const QString& thisComputer);

private:
    void CreateToolbar();
    void FillPresets(const CPresetCommentArray& presets);
    void Rebuild(const CPendingSessionView& view);
    CPendingSelection CheckedRows() const;
    std::optional<CPendingCheckin> SelectedRow() const;
    void RefreshPending();
    void OnCheckIn();
    void OnUndo();
    void OnShelve();
    void OnUnshelve();
    void OnPresetChosen(int index);

    CPendingCheckinsServices m_services;
    QToolBar* m_toolbar = nullptr;
    QComboBox* m_presets = nullptr;
    QPlainTextEdit* m_comment = nullptr;
    CCheckListCtrl* m_list = nullptr;
    std::map<int, QAction*> m_actions;
    CPendingCheckinArray m_rows;
    CPresetCommentArray m_presetRecords;
    uint64_t m_stamp = 0;
    bool m_loggedIn = false;
    bool m_keepCheckedOut = false;
};
