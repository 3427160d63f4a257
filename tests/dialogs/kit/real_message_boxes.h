#pragma once

// The program's own message boxes in a test, answered by keys pressed into them as the user would: for
// the questions whose Enter and Escape must give the safe answer.

#include "foundation/message_service.h"
#include "mainwindow/qt_ui_services.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <vector>

namespace dialogdriving {

// Installs the program's QMessageBox service for its lifetime and records each question and the button
// that answered it; on destruction the service given (the fixture's) is installed again.
class RealMessageBoxes : public IMessageService
{
public:
    explicit RealMessageBoxes(IMessageService* restore)
        : m_restore(restore)
    {
        SetMessageService(this);
    }
    ~RealMessageBoxes() override { SetMessageService(m_restore); }
    RealMessageBoxes(const RealMessageBoxes&) = delete;
    RealMessageBoxes& operator=(const RealMessageBoxes&) = delete;

    int ShowMessageBox(QObject* owner, const QString& caption, const QString& text, unsigned style,
        int helpContextId) override
    {
        texts << text;
        answers.push_back(m_real.ShowMessageBox(owner, caption, text, style, helpContextId));
        return answers.back();
    }

    QStringList texts;
    std::vector<int> answers;

private:
    CQtMessageService m_real;
    IMessageService* m_restore;
};

inline const char* KeyName(int key)
{
    return key == Qt::Key_Return ? "Enter" : key == Qt::Key_Escape ? "Escape" : "another key";
}

// Presses keys, one a tick, into the focused control of the next modal window of type T that opens,
// for as long as that window stays open: {Enter, Escape} gives Escape only to a window that Enter left
// open. Ends with the test that started it (see widgets_application.cpp) or after five seconds.
template<class T = QDialog> void PressIntoNext(std::vector<int> keys)
{
    struct State
    {
        std::vector<int> keys;
        QPointer<T> window;
        bool found = false;
        int ticks = 0;
    };
    auto state = std::make_shared<State>();
    state->keys = std::move(keys);
    auto timer = new QTimer(QCoreApplication::instance());
    timer->setObjectName(QStringLiteral("dialog-driver"));
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, state] {
        if (++state->ticks > 250)
            return timer->deleteLater();
        if (!state->found) {
            auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
            if (window == nullptr || !window->isVisible())
                return;
            state->window = window;
            state->found = true;
        }
        T* window = state->window.data();
        if (window == nullptr || !window->isVisible() || state->keys.empty())
            return timer->deleteLater();
        QWidget* focused = window->focusWidget() != nullptr ? window->focusWidget() : window;
        const int key = state->keys.front();
        state->keys.erase(state->keys.begin());
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(focused, &press);
    });
    timer->start();
}

} // namespace dialogdriving
