#pragma once

#include "dialogs/kit/sheet_page.h"
#include "dialogs/options/option_page_context.h"
#include "dialogs/options/option_values.h"

#include <array>

class QCheckBox;
class QLineEdit;

// The Difference page (template 426): what the compare tool ignores and which rows the project
// difference shows.
class COptionPageDifference : public CSheetPage
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 426;
    explicit COptionPageDifference(COptionDifferenceValues& values, QWidget* parent = nullptr);

    void WriteControls() override;
    void ReadControls() override;

private:
    std::array<int*, 9> Members();

    COptionDifferenceValues& m_values;
    std::array<QCheckBox*, 9> m_boxes {};
};

// The Command Dialogs page (template 154): which commands show their options dialog without Shift.
class COptionPageCommandDialogs : public CSheetPage
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 154;
    COptionPageCommandDialogs(
        CCommandDialogFlags& listFlags, CCommandDialogFlags& treeFlags, QWidget* parent = nullptr);

    void WriteControls() override;
    void ReadControls() override;

private:
    CCommandDialogFlags& m_list;
    CCommandDialogFlags& m_tree;
    std::array<QCheckBox*, 4> m_listBoxes {};
    std::array<QCheckBox*, 4> m_treeBoxes {};
};

// The External Programs page (template 152): the viewer/editor and the diff/merge program with their
// argument templates. OK while it shows trims the two diff/merge templates.
class COptionPageExternalPrograms : public CSheetPage
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 152;
    COptionPageExternalPrograms(
        COptionProgramValues& values, COptionPageContext context, QWidget* parent = nullptr);

    void WriteControls() override;
    void ReadControls() override;
    bool QueryClose() override;

private:
    // Placeholder texts say what an empty box means (which compare program runs then); tool tips
    // name the placeholders the argument boxes take.
    void ExplainPrograms();
    void Browse(QString& program);

    COptionProgramValues& m_values;
    COptionPageContext m_context;
    QLineEdit* m_editor = nullptr;
    QLineEdit* m_viewArguments = nullptr;
    QLineEdit* m_compareTool = nullptr;
    QLineEdit* m_diffArguments = nullptr;
    QLineEdit* m_mergeArguments = nullptr;
};
