#pragma once

#include "dialogs/differences/reconcile_plan.h"
#include "operations/operation_records.h"

#include <functional>

class CClientOptions;
class CProgressRunner;
class IItemCommandDialogs;
class QWidget;

// The steps of a reconcile carried out by the progress runner: check in (after the Check In dialog),
// get, undo check out, and the local delete, which stays inside the working folder, never follows a
// link and reports each item it could not delete as an error line. The runner's cancelled flag is the
// run's status flag. The add step asks the Add File and Add Folder dialogs once each and adds files in
// one call per run of consecutive files with one target project, then each folder; a cancelled dialog
// skips its part only. User-interface thread.
class CRunnerReconcileSteps : public IReconcileSteps
{
public:
    CRunnerReconcileSteps(const CReconcileRows& rows, CProgressRunner& runner, IItemCommandDialogs& dialogs,
        std::function<CClientOptions()> loadOptions, std::function<void(const QString&, int)> writeOutput,
        QWidget* parent);

    void CheckIn(const std::vector<size_t>& rows, int& status) override;
    void Add(const std::vector<size_t>& files, const std::vector<size_t>& folders, int& status) override;
    void Get(const std::vector<size_t>& changed, const std::vector<size_t>& missing, int& status) override;
    void UndoCheckOut(const std::vector<size_t>& rows, int& status) override;
    void DeleteFromFolder(const std::vector<size_t>& rows, int& status) override;
    // After the check in: its rows, for the deploy after check in.
    void SetAfterCheckIn(std::function<void(const COperationResultArray& results, QWidget* parent)> after)
    {
        m_afterCheckIn = std::move(after);
    }

private:
    const CReconcileRows& m_rows;
    CProgressRunner& m_runner;
    IItemCommandDialogs& m_dialogs;
    std::function<CClientOptions()> m_loadOptions;
    std::function<void(const QString&, int)> m_writeOutput;
    QWidget* m_parent;
    std::function<void(const COperationResultArray& results, QWidget* parent)> m_afterCheckIn;
};
