#pragma once

// The main window of the structure commands' road tests: the structure commands installed over the
// item commands with their real dialogs.
#include "commands/structure_commands.h"
#include "dialogs/structure/structure_command_dialogs.h"
#include "resources/command_ids.h"
#include "tests/dialogs/kit/dialog_driving.h"
#include "tests/support/widgets/road_test_helpers.h"
#include "workspace/client_options.h"

#include <memory>

namespace structureroad {

using namespace dialogdriving;
using namespace roadtest;

class StructureRoadFixture : public ItemRoadFixture
{
protected:
    void SetUp() override
    {
        ItemRoadFixture::SetUp();
        m_structureDialogs = std::make_unique<CStructureCommandDialogs>(*m_frame);
        m_structure = std::make_unique<CStructureCommands>(
            *m_frame, *m_structureDialogs, *m_commands, m_commands->EnableStates());
        m_structure->Install();
        SetOptions([](CClientOptions& o) {
            o.SetSetFileTime(2);
            o.SetUndoCheckOutChangedFile(1);
        });
    }

    std::unique_ptr<CStructureCommandDialogs> m_structureDialogs;
    std::unique_ptr<CStructureCommands> m_structure;
};

} // namespace structureroad
