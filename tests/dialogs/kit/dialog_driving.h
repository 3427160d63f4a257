#pragma once

// Drives the real dialogs from a test: scripted message boxes, a help recorder, steps run on each
// modal dialog as it opens, and typing and clicking into the "c<id>" controls.

#include "dialogs/kit/kv_dialog.h"
#include "foundation/message_service.h"
#include "mainwindow/ui_services.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace dialogdriving {

// Records every message box and answers from a script, else with the box's default button.
class ScriptedMessages : public IMessageService
{
public:
    int ShowMessageBox(QObject*, const QString&, const QString& text, unsigned style, int) override
    {
        texts << text;
        if (!answers.empty()) {
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        }
        return CConsoleMessageService::DefaultButton(style);
    }
    QStringList texts;
    std::deque<int> answers;
};

class RecordingHelp : public IHelpViewer
{
public:
    void ShowHelpTopic(int contextId) override { topics.push_back(contextId); }
    void ShowContents() override { }
    void ShowIndex() override { }
    void ShowSearch() override { }
    std::vector<int> topics;
};

// Runs step on each modal dialog of type T as it opens, while the code under test waits in exec.
template<class T> void OnDialog(std::function<void(T&)> step, int times = 1)
{
    auto remaining = std::make_shared<int>(times);
    auto timer = new QTimer(QCoreApplication::instance());
    // Ended with the test that made it (see widgets_application.cpp), so that a step whose dialog never
    // opened cannot act on another test's dialog.
    timer->setObjectName(QStringLiteral("dialog-driver"));
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, remaining, step] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible() || dialog->property("visited").toBool())
            return;
        dialog->setProperty("visited", true);
        step(*dialog);
        if (--*remaining == 0)
            timer->deleteLater();
    });
    timer->start();
}

// Lets queued work run until done says so, for at most five seconds.
inline void WaitFor(const std::function<bool()>& done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

template<class W> W* Control(QWidget& dialog, int id)
{
    return dialog.findChild<W*>(CKVDialog::ControlName(id));
}

inline void Type(QWidget& dialog, int id, const QString& text)
{
    auto* edit = Control<QLineEdit>(dialog, id);
    ASSERT_NE(edit, nullptr) << id;
    edit->selectAll();
    edit->del();
    // Typed key by key, as the user would, so that the edit's limits and notifications apply.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
    }
}

inline void Click(QWidget& dialog, int id)
{
    auto* button = Control<QPushButton>(dialog, id);
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

// Clicks the check box, so that its clicked handlers run as for the user's click.
inline void ClickBox(QWidget& dialog, int id)
{
    auto* box = Control<QCheckBox>(dialog, id);
    ASSERT_NE(box, nullptr) << id;
    box->click();
}

// Steps through the drop-down list with the arrow keys, as the user would, until index is selected.
inline void PickEntry(QWidget& dialog, int id, int index)
{
    auto* list = Control<QComboBox>(dialog, id);
    ASSERT_NE(list, nullptr) << id;
    for (int step = 0; step < list->count() && list->currentIndex() != index; ++step) {
        QKeyEvent press(
            QEvent::KeyPress, list->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
        QApplication::sendEvent(list, &press);
    }
    EXPECT_EQ(list->currentIndex(), index) << id;
}

} // namespace dialogdriving
