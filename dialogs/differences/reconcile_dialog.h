#pragma once

#include "dialogs/differences/reconcile_plan.h"

#include <QDialog>

#include <functional>

class CClientOptions;
class QComboBox;

// Reads and stores the four reconcile choices as the client options hold them.
CReconcileChoices ReconcileChoicesFromOptions(const CClientOptions& options);
void StoreReconcileChoices(const CReconcileChoices& choices, CClientOptions& options);

// The Reconcile dialog: one action per kind of difference between a server project at its latest
// version and its working folder. OK stores the choices (also when all are "Ignore", which then ends
// as Cancel) and runs the steps in their order through the given steps; Cancel and Escape change
// nothing. Modal, user-interface thread.
class CReconcileDialog : public QDialog
{
public:
    // loadOptions gives the options to read and to save; the dialog saves them after OK.
    CReconcileDialog(const CReconcileRows& rows, const QString& userName, IReconcileSteps& steps,
        std::function<CClientOptions()> loadOptions, std::function<void(CClientOptions&)> saveOptions,
        QWidget* parent);

    QComboBox* Choice(int index) const { return m_choices[index]; }
    // The status flag the steps left (0 when every step ran clean).
    int Status() const { return m_status; }

    void accept() override;

private:
    CReconcileChoices ReadChoices() const;

    CReconcileRows m_rows;
    QString m_userName;
    IReconcileSteps& m_steps;
    std::function<CClientOptions()> m_loadOptions;
    std::function<void(CClientOptions&)> m_saveOptions;
    QComboBox* m_choices[4] {};
    int m_status = 0;
};
