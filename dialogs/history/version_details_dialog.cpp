/*
 * Shows the details of one version and lets the change set's comment be edited. The constructor
 * fills the controls once from its arguments, and the items it keeps also supply the stored
 * comment that the typed text is compared with later. The Close button and the window's close box
 * both end in OnCloseButton, which lets SaveCommentIfChanged decide whether the dialog may end and
 * turns its saved flag into the dialog's result.
 */
#include "dialogs/history/version_details_dialog.h"

#include "dialogs/history/history_services.h"
#include "dialogs/kit/dialog_units.h"
#include "foundation/global_functions.h"
#include "foundation/message_service.h"
#include "mainwindow/plain_text.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QLineEdit* ReadOnlyEdit(QWidget* parent, int id, const QString& text)
{
    auto* edit = new QLineEdit(text, parent);
    CKVDialog::NameControl(edit, id);
    edit->setReadOnly(true);
    return edit;
}

} // namespace

// The items are moved into the dialog, but requests is held by reference and must outlive it,
// because it is used when the dialog closes.
CDialogVersionDetails::CDialogVersionDetails(const QString& path, uint64_t version, const QString& user,
    uint64_t actionTime, CChangeSetItemArray items, uint64_t changeSetKey, IHistoryRequests& requests,
    QWidget* parent)
    : CKVDialog(TemplateId, QSize(330, 250), parent)
    , m_items(std::move(items))
    , m_changeSetKey(changeSetKey)
    , m_requests(requests)
{
    setWindowTitle(QStringLiteral("Version Details"));
    auto* pathEdit = ReadOnlyEdit(this, 1411, path);
    pathEdit->setToolTip(PlainToolTip(path));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Project/File:"), pathEdit);
    form->addRow(QStringLiteral("Version:"), ReadOnlyEdit(this, 1323, QString::number(version)));
    form->addRow(QStringLiteral("User:"), ReadOnlyEdit(this, 1047, user));
    form->addRow(
        QStringLiteral("Date:"), ReadOnlyEdit(this, 1325, CGlobalFunctions::FormatLocalDateTime(actionTime)));
    m_comment = new QPlainTextEdit(this);
    NameControl(m_comment, 1157);
    // Tab moves on to the next control instead of putting a tab character into the comment.
    m_comment->setTabChangesFocus(true);
    // The comment is read from the first item. With no items the box starts empty, and
    // SaveCommentIfChanged falls back in the same way, so an untouched box does not count as a
    // change.
    m_comment->setPlainText(m_items.empty() ? QString() : m_items.front().comment);
    form->addRow(QStringLiteral("Comment:"), m_comment);

    m_list = new QTreeWidget(this);
    NameControl(m_list, 1298);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setHeaderLabels({"Name", "Version", "Action", "Comment"});
    const int widths[] = {150, 100, 200, 200};
    for (int i = 0; i < 4; ++i)
        m_list->setColumnWidth(i, MapDesignPixels(m_list->font(), widths[i]));
    FillList();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* close = MakeButton(1155, QStringLiteral("Close"));
    QPushButton* help = MakeButton(1048, QStringLiteral("Help"));
    buttons->addWidget(close);
    buttons->addWidget(help);
    // Close goes through OnCloseButton and not straight to reject, which would skip the question
    // about a changed comment.
    connect(close, &QPushButton::clicked, this, &CDialogVersionDetails::OnCloseButton);
    connect(help, &QPushButton::clicked, this, [this] { RequestHelp(); });

    // The comment and the change set's list share the height; the list would otherwise be squeezed
    // to a row or two by the comment box.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form, 1);
    layout->addWidget(new QLabel(QStringLiteral("Items modified as part of this change set:"), this));
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
}

// Rows are appended without clearing the list, so a second call would show each item twice.
void CDialogVersionDetails::FillList()
{
    for (const CChangeSetItem& item : m_items)
        m_list->addTopLevelItem(new QTreeWidgetItem({CGlobalFunctions::GetItemName(item.name),
            QString::number(item.version), item.actionText, item.comment}));
}

QString CDialogVersionDetails::CommentText() const
{
    return m_comment->toPlainText();
}

bool CDialogVersionDetails::SaveCommentIfChanged(bool& saved)
{
    saved = false;
    const QString stored = m_items.empty() ? QString() : m_items.front().comment;
    const QString typed = CommentText();
    // Unchanged text ends the dialog without a question, and saved stays false, so the result is
    // Rejected.
    if (typed == stored)
        return true;
    const int answer = ShowMessage(
        QStringLiteral("Save the changes?"), MessageBoxStyle::YesNo | MessageBoxStyle::IconQuestion);
    // Any answer but Yes drops the typed text and lets the dialog end.
    if (answer != MessageBoxResult::Yes)
        return true;
    saved = m_requests.SaveComment(m_changeSetKey, typed);
    // A failed save keeps the dialog open so that the typed comment is not lost.
    return saved;
}

void CDialogVersionDetails::OnCloseButton()
{
    bool saved = false;
    if (!SaveCommentIfChanged(saved))
        return;
    done(saved ? QDialog::Accepted : QDialog::Rejected);
}

void CDialogVersionDetails::closeEvent(QCloseEvent* event)
{
    // The event is ignored first because OnCloseButton decides on its own whether the dialog ends.
    // Accepting it would close the window even after a failed save.
    event->ignore();
    OnCloseButton();
}
