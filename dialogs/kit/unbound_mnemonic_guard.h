#pragma once

#include <QObject>

class QWidget;

// Keeps Alt with a character that no control of a window carries as its mnemonic from typing that
// character into the control with the focus: such a key does nothing. A mnemonic that a control does
// carry never gets here, since the window's shortcuts take it before the focus control sees the key.
//
// The guard watches each control of its window from the moment it takes the focus, so controls made
// after the window opened are covered too. User-interface thread only.
class CUnboundMnemonicGuard : public QObject
{
    Q_OBJECT
public:
    // Watches the controls of window; the guard is a child of window and ends with it.
    explicit CUnboundMnemonicGuard(QWidget& window);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Watch(QWidget* control);

    QWidget& m_window;
};
