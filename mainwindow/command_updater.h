#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

class CCommandActions;

// Brings every command's enabled (and checked) state up to date in one place: when a menu is about to
// open (at once) and, coalesced, shortly after the selection, the focus, the login state or the options
// changed. The rule of a command is asked from the rule source, which answers nothing for a command
// without a rule: such a command is disabled. It must not outlive the actions. User-interface thread
// only.
class CCommandUpdater : public QObject
{
    Q_OBJECT
public:
    // Whether the command is enabled, and whether it shows checked (nothing: not a check command).
    struct CommandState
    {
        bool enabled = false;
        std::optional<bool> checked;
    };
    using RuleSource = std::function<std::optional<CommandState>(int id)>;

    CCommandUpdater(CCommandActions& actions, RuleSource rules);

    // Updates every command now.
    void UpdateNow();
    // Updates every command once, soon, however often it is asked before then.
    void ScheduleUpdate();
    bool IsUpdateScheduled() const { return m_timer.isActive(); }

    static constexpr int CoalesceMilliseconds = 50;

private:
    CCommandActions& m_actions;
    RuleSource m_rules;
    QTimer m_timer;
};
