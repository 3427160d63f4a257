#pragma once

#include <QString>
#include <QWidget>

#include <utility>

// One page of a property sheet: a template number (its help topic), a tab title, and controls placed
// in dialog units and named by their resource id ("c<id>"), as the dialogs are.
//
// A page keeps its values in members of its own or in a record it was given. WriteControls shows
// them, ReadControls takes them back from the controls; the sheet calls ReadControls when the user
// leaves the page and QueryClose when OK is pressed while the page is showing. User-interface thread.
class CSheetPage : public QWidget
{
    Q_OBJECT
public:
    CSheetPage(int templateId, QString title, QWidget* parent = nullptr);

    int TemplateId() const { return m_templateId; }
    QString Title() const { return m_title; }

    virtual void WriteControls() { }
    virtual void ReadControls() { }
    // The confirm step while the page is showing at OK: false keeps the sheet open on this page.
    virtual bool QueryClose();
    // Gives each label with a mnemonic the control made after it as its buddy, so that Alt and the
    // letter reach the control and the '&' is not shown.
    void SetLabelBuddies();
    // Runs Initialise the first time the page is shown.
    void EnsureInitialised();

protected:
    // What the page does when it first shows (requests of its own); nothing by default.
    virtual void Initialise() { }
    void Place(QWidget* control, int x, int y, int width, int height);
    template<class Control, class... Args>
    Control* Add(int id, int x, int y, int width, int height, Args&&... args)
    {
        auto* control = new Control(std::forward<Args>(args)..., this);
        if (id != 0)
            control->setObjectName(QStringLiteral("c%1").arg(id));
        Place(control, x, y, width, height);
        return control;
    }
    // A message box owned by the page with the product caption; the button chosen.
    int ShowMessage(const QString& text, unsigned style);

private:
    int m_templateId;
    QString m_title;
    bool m_initialised = false;
};
