#pragma once

#include "operations/operation_prompts.h"

#include <QThread>

#include <mutex>
#include <vector>

// Answers questions from a script and records what was asked, on which thread and over which parent.
class ScriptedPrompter : public IOperationPrompter
{
public:
    CPromptAnswer Ask(const CPromptQuestion& question, QObject* parent) override
    {
        std::lock_guard lock(m_mutex);
        asked.push_back(question);
        parents.push_back(parent);
        threads.push_back(QThread::currentThread());
        if (answers.empty())
            return {};
        const CPromptAnswer next = answers.front();
        answers.erase(answers.begin());
        return next;
    }

    std::vector<CPromptAnswer> answers;
    std::vector<CPromptQuestion> asked;
    std::vector<QObject*> parents;
    std::vector<QThread*> threads;

private:
    std::mutex m_mutex;
};
