/*
 * Carries out the main window's user-interface services on Qt: message boxes, file dialogs,
 * opening files and pages, starting programs and reading the Shift key. A message box takes its
 * icon, buttons and default button from the bits of one style value, and the chosen button is
 * translated back into a MessageBoxResult through the same button table. Local files go to
 * xdg-open in a child process that runs on after the call returns, so a failure it reports later
 * comes up as a message box of its own. Other URLs go to QDesktopServices.
 */
#include "mainwindow/qt_ui_services.h"

#include "foundation/global_functions.h"
#include "foundation/message_service.h"
#include "platform/app_folders.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QSortFilterProxyModel>
#include <QSpacerItem>
#include <QStandardPaths>
#include <QStyle>
#include <QUrl>
#include <QWidget>

namespace {

// Masking first keeps the button and default-button bits out of the comparison. A style without a
// known icon gives a box without one.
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

// The order of each list matters twice: MakeMessageBox counts the default button along it, and
// ShowMessageBox takes its last entry as the answer of a box closed without a button. Both call
// this with the same style, so they see the same list.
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
    // Any other button set becomes a lone OK, so the list has at least one entry and indexing
    // entry 0 or taking the last one is valid.
    default:
        return {{QMessageBox::Ok, MessageBoxResult::Ok}};
    }
}

} // namespace

int CQtMessageService::CaptionWidth(const QWidget& window)
{
    // Title bars mostly draw the caption in bold, beside the window's icon and its three buttons.
    QFont bold = window.font();
    bold.setBold(true);
    const int titleBarHeight = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    // With a caption 200 pixels wide and a title bar 24 high the result is 200 + 4 * 24 = 296.
    return QFontMetrics(bold).horizontalAdvance(window.windowTitle()) + 4 * titleBarHeight;
}

std::unique_ptr<QMessageBox> CQtMessageService::MakeMessageBox(
    QObject* owner, const QString& caption, const QString& text, unsigned style)
{
    // An owner that is null or not a widget gives a box without a parent.
    auto box = std::make_unique<QMessageBox>(BoxIcon(style),
        caption.isEmpty() ? QString::fromLatin1(AppIdentity::MessageCaption) : caption, text,
        QMessageBox::NoButton, qobject_cast<QWidget*>(owner));
    // Qt would otherwise guess the format, and a message holding a name with angle brackets could
    // be shown as rich text.
    box->setTextFormat(Qt::PlainText);
    const std::vector<BoxButton> buttons = BoxButtons(style);
    for (const BoxButton& entry : buttons)
        box->addButton(entry.button);
    // The default-button bits count in steps of DefaultButton2: none set gives index 0,
    // DefaultButton2 gives 1, the second button. An index past the list, such as 1 for a box with
    // just OK, falls back to the first button.
    const size_t defaultIndex
        = (style & MessageBoxStyle::DefaultButtonMask) / MessageBoxStyle::DefaultButton2;
    box->setDefaultButton(buttons[defaultIndex < buttons.size() ? defaultIndex : 0].button);
    // A short question would make the box narrower than its caption, which the title bar then cuts:
    // the box sizes itself to its layout, so a row of the caption's width holds it open.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        // The spacer goes into a new row below the existing ones and spans every column, so it
        // widens the whole grid without moving the text or the buttons. Its height of 0 adds no
        // line of its own.
        grid->addItem(new QSpacerItem(CaptionWidth(*box), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
            grid->rowCount(), 0, 1, grid->columnCount());
    }
    return box;
}

int CQtMessageService::ShowMessageBox(
    QObject* owner, const QString& caption, const QString& text, unsigned style, int /*helpContextId*/)
{
    const std::unique_ptr<QMessageBox> box = MakeMessageBox(owner, caption, text, style);
    // For standard buttons exec returns the button's own value, which the loop below looks up in
    // the list.
    const auto chosen = static_cast<QMessageBox::StandardButton>(box->exec());
    const std::vector<BoxButton> buttons = BoxButtons(style);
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

namespace {

// Lists only folders and executable files while the executables-only switch is on. Programs on this
// platform carry no extension a name filter could pick them by.
class CExecutableFilesFilter : public QSortFilterProxyModel
{
public:
    explicit CExecutableFilesFilter(QObject* parent)
        : QSortFilterProxyModel(parent)
    { }

    void SetExecutablesOnly(bool only)
    {
        m_executablesOnly = only;
        invalidateFilter();
    }

protected:
    // Folders pass whatever the switch says, or the user could not walk down to a program. Until a
    // file system model is the source, every row passes.
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!m_executablesOnly || files == nullptr)
            return true;
        const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
        return info.isDir() || info.isExecutable();
    }

private:
    // Starts on because the dialog opens with its first filter, the programs one, and
    // filterSelected comes when the user picks another.
    bool m_executablesOnly = true;
};

} // namespace

QString CQtFileDialogs::GetProgramFileName(QWidget* parent, const QString& caption, const QString& folder)
{
    // Both filters have the pattern *, so the name filter hides nothing; the text tells which one
    // is chosen. The same string is therefore used for the dialog and for the comparison in the
    // handler.
    const QString programs = QStringLiteral("Programs (*)");
    QFileDialog dialog(parent, caption, folder, programs + QStringLiteral(";;All files (*)"));
    // The platform's own dialog would ignore the filter model.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The dialog is the filter's parent and destroys it when this function returns.
    auto* filter = new CExecutableFilesFilter(&dialog);
    dialog.setProxyModel(filter);
    QObject::connect(&dialog, &QFileDialog::filterSelected, filter,
        [filter, programs](const QString& chosen) { filter->SetExecutablesOnly(chosen == programs); });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString CQtFileDialogs::GetSaveFileNameWithSuffix(QWidget* parent, const QString& caption,
    const QString& folder, const QString& filter, const QString& defaultSuffix)
{
    QFileDialog dialog(parent, caption, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name typed without a suffix gets this one: "list" with the suffix "txt" comes back as
    // "list.txt".
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

namespace {

// xdg-open's exit codes, as its manual gives them.
QString OpenerFailureReason(int exitCode)
{
    switch (exitCode) {
    case 1:
        return QStringLiteral("the desktop's opener (xdg-open) did not understand the request");
    case 2:
        return QStringLiteral("the file does not exist");
    case 3:
        return QStringLiteral("no application is set to open files of this type, or a program the "
                              "desktop's opener (xdg-open) needs is missing");
    // OpenUrl asks for a reason just for non-zero codes, so 0 does not reach this branch from
    // there.
    default:
        return QStringLiteral("the application set to open files of this type failed");
    }
}

} // namespace

QString CQtLauncher::OpenFailureText(const QString& path, int exitCode, const QByteArray& errorOutput)
{
    QString text = QStringLiteral("Cannot open ") + path + QStringLiteral(": ")
        + OpenerFailureReason(exitCode) + QLatin1Char('.');
    // Trimming comes before the split: output ending in a line break would otherwise have an empty
    // last line. From "first\nsecond\n" the message takes "second".
    const QString detail = QString::fromLocal8Bit(errorOutput).trimmed();
    if (!detail.isEmpty())
        text += QStringLiteral("\n\n") + detail.section(QLatin1Char('\n'), -1);
    if (exitCode == 3)
        text += QStringLiteral("\n\nChoose a default application for it in the desktop's settings, or set a "
                               "viewer in Tools > Options > External Programs.");
    return text;
}

// True means that the request was handed over, not that a file is on the screen. For a local file
// the opener's verdict arrives after the return, in the handler of finished.
bool CQtLauncher::OpenUrl(const QUrl& url)
{
    if (!url.isLocalFile())
        return QDesktopServices::openUrl(url);
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    const QString path = url.toLocalFile();
    // Without xdg-open Qt gets a try of its own, and the user hears about the missing package just
    // when that fails too.
    if (opener.isEmpty()) {
        if (QDesktopServices::openUrl(url))
            return true;
        CGlobalFunctions::ShowMessageBox(nullptr,
            QStringLiteral("Cannot open ") + path
                + QStringLiteral(": the desktop's opener xdg-open (package \"xdg-utils\") is not installed."),
            MessageBoxStyle::IconWarning, 0);
        return false;
    }
    // The opener may stay until the application it started ends; its answer comes when it exits.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(opener);
    process->setArguments({path});
    process->setStandardInputFile(QProcess::nullDevice());
    // Standard error stays connected, since the handler quotes its last line in the message.
    process->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(
        process, &QProcess::finished, process, [process, path](int exitCode, QProcess::ExitStatus status) {
            // An opener that crashed or was killed has no meaningful exit code, so it ends without
            // a message.
            if (status == QProcess::NormalExit && exitCode != 0)
                CGlobalFunctions::ShowMessageBox(nullptr,
                    OpenFailureText(path, exitCode, process->readAllStandardError()),
                    MessageBoxStyle::IconWarning, 0);
            // The process is still emitting its signal here, so it is deleted later from the event
            // loop.
            process->deleteLater();
        });
    process->start();
    // A process that fails to start does not emit finished, so the handler would not free it; it
    // is deleted here and Qt's own way is tried.
    if (!process->waitForStarted()) {
        delete process;
        return QDesktopServices::openUrl(url);
    }
    return true;
}

// The program runs detached and may outlive this one; its later exit code is not seen here. The
// arguments go as a list, without a shell to split or expand them. The message is written on
// failure and left as it was on success.
bool CQtLauncher::StartProgram(const QString& program, const QStringList& arguments, QString& message)
{
    if (QProcess::startDetached(program, arguments))
        return true;
    message = QStringLiteral("Cannot start %1").arg(program);
    return false;
}

bool CQtKeyboardState::IsShiftDown() const
{
    // Asks the window system for the keys held at this moment; keyboardModifiers would give the
    // state as of the last event Qt handled.
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}
