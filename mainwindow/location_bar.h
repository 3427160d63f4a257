#pragma once

#include <QToolBar>

class QLabel;
class QLineEdit;

// The location bar under the main window's toolbar: "Source location:" and an edit that shows the
// server path of the project selected in the tree. Enter in the edit asks the frame to go to the typed
// path (GoToPathRequested, handled before returning); the caret then ends at the end of the text and the
// edit keeps the focus. The edit stretches over the bar's whole width.
class CKVDialogBar : public QToolBar
{
    Q_OBJECT
public:
    explicit CKVDialogBar(QWidget* parent = nullptr);

    QString GetLocationText() const;
    void SetLocationText(const QString& text);
    QLineEdit* Edit() { return m_edit; }

signals:
    void GoToPathRequested();

private:
    void OnEnter();

    QLabel* m_label;
    QLineEdit* m_edit;
};
