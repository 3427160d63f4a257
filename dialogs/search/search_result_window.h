#pragma once

#include "dialogs/kit/kv_dialog.h"
#include "dialogs/search/search_walk.h"

#include <map>

class CSortListCtrl;
class ISearchWorkers;

// The buttons of the Search Result window.
namespace SearchResultButton {
inline constexpr int Close = 1155;
inline constexpr int View = 1201;
inline constexpr int Get = 1076;
inline constexpr int CheckOut = 1202;
inline constexpr int CheckIn = 1288;
inline constexpr int UndoCheckOut = 1289;
inline constexpr int ShowDifferences = 1290;
inline constexpr int ShowHistory = 1291;
inline constexpr int Export = 1049;
inline constexpr int WebDeploy = 1519;
inline constexpr int Help = 1048;
} // namespace SearchResultButton

// Search Result: the modeless window listing the files a search found, with View, Get Latest Version,
// Check Out, Check In, Undo Check Out, Show Differences, Show History, Web Deploy and Export on the
// selected rows. The commands go to the main window's workers (ISearchWorkers); after a successful check
// out, check in or undo the rows are read again from the directory cache. Its rows are its own copy
// and keep their order; the list refers to them by index.
//
// Closing only hides the window; the next window to open deletes the hidden ones, and CloseAll (which
// the main window calls when it closes) closes and deletes them all. User-interface thread only.
class CDialogSearchResult : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 313;

    explicit CDialogSearchResult(const CSearchResultItemArray& rows, QWidget* parent = nullptr);
    ~CDialogSearchResult() override;

    static void CloseAll();
    static size_t WindowCount() { return OpenWindows().size(); }

    const CSearchResultItemArray& Rows() const { return m_rows; }
    CSortListCtrl* List() const { return m_list; }
    // The paths of the selected rows, top to bottom as listed.
    QStringList GetSelectedPaths() const;
    void RefreshRowsFromCache();
    void UpdateButtons();

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;
    void showEvent(QShowEvent* event) override;

private:
    static std::map<CDialogSearchResult*, char>& OpenWindows();
    static void PurgeClosedWindows();

    void SetupColumns();
    void FillList();
    // Runs one of the Get, Check Out, Check In and Undo family over the selection.
    void RunFileCommand(int button);
    void OnView();
    void OnShowDifferences();
    void OnShowHistory();
    void OnWebDeploy();
    void OnExport();
    void AfterCheckOutChange(const QString& project);

    CSortListCtrl* m_list = nullptr;
    std::map<int, QPushButton*> m_buttons;
    CSearchResultItemArray m_rows;
    bool m_columnsSized = false;
};

// The selected paths' common project and names when they all lie in one project (compared without
// regard to case); false otherwise.
bool SplitIntoOneProject(const QStringList& paths, QString& project, QStringList& names);
