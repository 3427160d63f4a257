/*
 * Pushes the rule source's answers onto the actions, either directly or through a single-shot
 * timer that gathers requests; both ways end in UpdateNow.
 */
#include "mainwindow/command_updater.h"

#include "mainwindow/command_actions.h"

#include <QAction>

CCommandUpdater::CCommandUpdater(CCommandActions& actions, RuleSource rules)
    : m_actions(actions)
    , m_rules(std::move(rules))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(CoalesceMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &CCommandUpdater::UpdateNow);
    connect(&m_actions, &CCommandActions::MenuAboutToShow, this, &CCommandUpdater::UpdateNow);
}

void CCommandUpdater::UpdateNow()
{
    // A direct update also covers a pending one, so the timer need not fire again.
    m_timer.stop();
    for (const int id : m_actions.CommandIds()) {
        const std::optional<CommandState> state = m_rules(id);
        for (QAction* action : m_actions.Actions(id)) {
            action->setEnabled(state && state->enabled);
            // This tests whether a check state was given, not its value: a given false still makes
            // the action checkable and unchecks it.
            if (state && state->checked) {
                action->setCheckable(true);
                action->setChecked(*state->checked);
            }
        }
    }
}

void CCommandUpdater::ScheduleUpdate()
{
    // A running timer is not restarted, so requests at 0 and 40 ms share the update due at 50 ms
    // and cannot keep postponing it.
    if (!m_timer.isActive())
        m_timer.start();
}
