#pragma once

#include "operations/command_status_view.h"

#include <QDialog>

class CCancelable;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// The small modal window in front of the user interface while an operation runs: the latest status
// line, a progress bar that appears with the first progress above 0, and Cancel, which asks the
// operation to stop; Escape and Enter press Cancel. The user cannot close it: it closes itself when the
// operation has ended.
class CDialogCommandStatus : public QDialog, public ICommandStatusView
{
    Q_OBJECT
public:
    static constexpr int DialogId = 352;

    CDialogCommandStatus(CCancelable& session, QWidget* parent);
    ~CDialogCommandStatus() override;

    bool IsShown() const override;
    QObject* PromptParent() override { return this; }
    void ShowStatusLine(const QString& text, int kind) override;
    void ShowProgress(int percent) override;
    void CommandDone() override;
    void RunModal() override;

    // The factory the progress runner takes: each window is a child of the active window.
    static CommandStatusViewFactory Factory();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void OnCancelButton();

    CCancelable& m_session;
    QPlainTextEdit* m_status;
    QProgressBar* m_progress;
    QPushButton* m_cancel;
    bool m_closingAllowed = false;
};
