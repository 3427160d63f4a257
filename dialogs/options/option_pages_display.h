#pragma once

#include "dialogs/kit/sheet_page.h"
#include "dialogs/options/option_values.h"

#include <QPushButton>

#include <array>
#include <functional>

class QCheckBox;

// The File List Columns page (template 423): which optional columns the file list shows. Each click
// flips the column's changed mark, so a box clicked twice counts as unchanged.
class COptionPageFileListColumns : public CSheetPage
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 423;
    explicit COptionPageFileListColumns(COptionColumnValues& values, QWidget* parent = nullptr);

    void WriteControls() override;
    void ReadControls() override;

private:
    COptionColumnValues& m_values;
    std::array<QCheckBox*, kOptionalColumnCount> m_boxes {};
};

// A push button that shows a colour and lets the user choose another; Chosen tells the page.
// Colours are kept as the options store them: 0x00BBGGRR.
class CColourPickerButton : public QPushButton
{
    Q_OBJECT
public:
    CColourPickerButton(const QString& text, QWidget* parent);

    void SetColour(int colour);
    int Colour() const { return m_colour; }
    // The colour chooser; tests replace it. It returns false when the user cancelled.
    using Chooser = std::function<bool(QWidget* parent, int& colour)>;
    static void SetChooser(Chooser chooser);

signals:
    void Chosen();

private:
    void OnClicked();
    int m_colour = 0;
};

// The File Status Color page (template 510): the text colours of the file list's rows by local status.
class COptionPageFileStatus : public CSheetPage
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 510;
    explicit COptionPageFileStatus(COptionColourValues& values, QWidget* parent = nullptr);

    void WriteControls() override;
    // The colours are read when they are picked; OK reads nothing.
    bool QueryClose() override { return true; }

private:
    COptionColourValues& m_values;
    std::array<CColourPickerButton*, 5> m_pickers {};
};
