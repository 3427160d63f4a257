#pragma once

#include <QDialog>
#include <QSize>

#include <utility>

class QPushButton;

// The base of the program's dialogs. It gives every dialog the product caption until the dialog sets
// its own, sends F1 and the Help button to the help topic of its template and page, names controls by
// their resource id ("c1164") so that tests and the gallery find them, sizes the window from its
// design size in dialog units, and remembers the window's rectangle per dialog kind while the program
// runs, so that a dialog opens again where the user left it.
//
// Buttons made through MakeButton never take Enter on their own; only the one made default does, and
// Ctrl+Enter presses it from anywhere in the dialog, a multi-line comment box too.
//
// When the dialog opens, the control the dialog gave the focus keeps it, else the first control in tab
// order that takes typing or choices takes it (a read-only text does not). A button other than the
// default one never does, so that a blank typed as text presses nothing; a dialog of such buttons
// only keeps the focus itself. An edit taking the focus shows its text unselected with the cursor at
// its end, unless the dialog opens on a field of its choice with the text selected (OpenOnField), as
// where the text is a remembered value that typing should replace.
//
// Alt with a character that no control of the dialog carries as its mnemonic does nothing: it never
// types the character into a text field.
// User-interface thread only.
class CKVDialog : public QDialog
{
    Q_OBJECT
public:
    CKVDialog(int templateId, QSize dialogUnits, QWidget* parent);

    int TemplateId() const { return m_templateId; }

    // Forgets every remembered rectangle (tests start from the design size).
    static void ForgetRememberedGeometry();

    // Sets the control's objectName to "c<id>".
    static void NameControl(QWidget* control, int id);
    static QString ControlName(int id);

    void setVisible(bool visible) override;

protected:
    // The dialog id whose help topic is shown; the template's own unless the dialog hosts pages of
    // their own ids.
    virtual int HelpDialogId() const { return m_templateId; }
    // The help page of the dialog's state; 0 unless the dialog has several.
    virtual int HelpPage() const { return 0; }
    // Sends the help request of HelpDialogId and HelpPage to the help service.
    void RequestHelp();

    // The field takes the focus when the dialog opens, with its text selected, so that typing replaces
    // what it holds.
    void OpenOnField(QWidget* field);

    QPushButton* MakeButton(int id, const QString& text, bool isDefault = false);
    // Puts the control at its design place, given in dialog units.
    void Place(QWidget* control, int x, int y, int width, int height);
    // The same control made, named (id 0: no name) and placed in one step.
    template<class Control, class... Args>
    Control* Add(int id, int x, int y, int width, int height, Args&&... args)
    {
        auto* control = new Control(std::forward<Args>(args)..., this);
        if (id != 0)
            NameControl(control, id);
        Place(control, x, y, width, height);
        return control;
    }

    // A message box owned by this dialog with the product caption; returns the button chosen.
    int ShowMessage(const QString& text, unsigned style);

    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    // The control that takes the focus when the dialog opens; null when none can.
    QWidget* InitialFocusControl();
    void PressDefaultButton();

    int m_templateId;
    bool m_placed = false;
    bool m_opened = false;
};
