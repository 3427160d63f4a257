#include "mainwindow/qt_ui_services.h"

#include "platform/app_folders.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>
#include <QWidget>

namespace {

QMessageBox::Icon BoxIcon(unsigned style)
{
    switch (style & MessageBoxStyle::IconMask) {
    case MessageBoxStyle::IconError:
        return QMessageBox::Critical;
    case MessageBoxStyle::IconQuestion:
        return QMessageBox::Question;
    case MessageBoxStyle::IconWarning:
        return QMessageBox::Warning;
    case MessageBoxStyle::IconInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

struct BoxButton
{
    QMessageBox::StandardButton button;
    int result;
};

std::vector<BoxButton> BoxButtons(unsigned style)
{
    switch (style & MessageBoxStyle::ButtonMask) {
    case MessageBoxStyle::OkCancel:
        return {{QMessageBox::Ok, MessageBoxResult::Ok}, {QMessageBox::Cancel, MessageBoxResult::Cancel}};
    case MessageBoxStyle::YesNoCancel:
        return {{QMessageBox::Yes, MessageBoxResult::Yes}, {QMessageBox::No, MessageBoxResult::No},
            {QMessageBox::Cancel, MessageBoxResult::Cancel}};
    case MessageBoxStyle::YesNo:
        return {{QMessageBox::Yes, MessageBoxResult::Yes}, {QMessageBox::No, MessageBoxResult::No}};
    default:
        return {{QMessageBox::Ok, MessageBoxResult::Ok}};
    }
}

} // namespace

int CQtMessageService::ShowMessageBox(
    QObject* owner, const QString& caption, const QString& text, unsigned style, int /*helpContextId*/)
{
    QMessageBox box(BoxIcon(style),
        caption.isEmpty() ? QString::fromLatin1(AppIdentity::MessageCaption) : caption, text,
        QMessageBox::NoButton, qobject_cast<QWidget*>(owner));
    box.setTextFormat(Qt::PlainText);
    const std::vector<BoxButton> buttons = BoxButtons(style);
    for (const BoxButton& entry : buttons)
        box.addButton(entry.button);
    const size_t defaultIndex
        = (style & MessageBoxStyle::DefaultButtonMask) / MessageBoxStyle::DefaultButton2;
    box.setDefaultButton(buttons[defaultIndex < buttons.size() ? defaultIndex : 0].button);
    const auto chosen = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const BoxButton& entry : buttons) {
        if (entry.button == chosen)
            return entry.result;
    }
    // Closed with Escape or the window's close button: the last button (Cancel, No or OK) answers.
    return buttons.back().result;
}

QString CQtFileDialogs::GetOpenFileName(
    QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QStringList CQtFileDialogs::GetOpenFileNames(
    QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
{
    return QFileDialog::getOpenFileNames(parent, caption, folder, filter);
}

QString CQtFileDialogs::GetSaveFileName(
    QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, folder, filter);
}

QString CQtFileDialogs::GetExistingDirectory(QWidget* parent, const QString& caption, const QString& folder)
{
    return QFileDialog::getExistingDirectory(parent, caption, folder);
}

QString CQtFileDialogs::GetSaveFileNameWithSuffix(QWidget* parent, const QString& caption,
    const QString& folder, const QString& filter, const QString& defaultSuffix)
{
    QFileDialog dialog(parent, caption, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

bool CQtLauncher::OpenUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

bool CQtLauncher::StartProgram(const QString& program, const QStringList& arguments, QString& message)
{
    if (QProcess::startDetached(program, arguments))
        return true;
    message = QStringLiteral("Cannot start %1").arg(program);
    return false;
}

bool CQtKeyboardState::IsShiftDown() const
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}
