/*
 * Loads a set of check-out values into widgets and, on OK, reads the widgets back into a private
 * copy that the caller fetches afterwards. The mode steers the form: 2 offers the recursive
 * options, and 0 treats the target as a folder followed by a file name. The constructor first
 * creates the widgets, then loads them, and connects the signals last. Until OK runs, the private
 * copy stays as it was passed in.
 */
#include "dialogs/operation/check_out_dialog.h"

#include "dialogs/operation/item_option_controls.h"
#include "resources/icon_resources.h"

#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CDialogCheckOut::CDialogCheckOut(
    const CCheckOutDialogValues& values, CItemDialogServices services, QWidget* parent)
    : CKVDialog(TemplateId, QSize(336, 151), parent)
    , m_values(values)
    , m_services(services)
{
    setWindowTitle(
        ItemDialogCaption(QStringLiteral("Check Out"), values.mode, values.itemPath, values.fileName));
    auto* commentLabel = Add<QLabel>(0, 7, 9, 36, 8, QStringLiteral("Co&mment:"));
    m_comment = Add<QLineEdit>(1157, 44, 7, 230, 13);
    m_comment->setMaxLength(MaxCommentLength);
    commentLabel->setBuddy(m_comment);
    auto* to = Add<QLabel>(0, 7, 27, 34, 8, QStringLiteral("&To:"));
    m_target = Add<QLineEdit>(1161, 44, 25, 184, 13);
    to->setBuddy(m_target);
    m_browse = MakeButton(1156, QStringLiteral("&Browse..."));
    Place(m_browse, 232, 25, 42, 13);
    m_recursive = Add<QCheckBox>(1043, 44, 43, 80, 10, QStringLiteral("&Recursive"));
    m_buildTree
        = Add<QCheckBox>(1015, 130, 43, 140, 10, QStringLiteral("B&uild tree(override working folder)"));
    m_dontGetLocalCopy = Add<QCheckBox>(1014, 44, 57, 120, 10, QStringLiteral("&Don't get local copy"));
    m_onlyWithShift = Add<QCheckBox>(
        1162, 44, 71, 220, 10, QStringLiteral("Only show this dialog when the &Shift key is down"));
    m_exclusive = Add<QCheckBox>(1383, 44, 100, 140, 10, QStringLiteral("Request &exclusive lock"));
    // Puts a label and its drop-down list in the same column; the three lists share one row and
    // differ only in x. The buddy link lets the label's shortcut key move the focus to the list.
    auto addList = [this](int id, int x, const QString& label, const QStringList& items) {
        auto* text = Add<QLabel>(0, x, 118, 80, 8, label);
        auto* list = Add<QComboBox>(id, x, 128, 80, 13);
        list->addItems(items);
        text->setBuddy(list);
        return list;
    };
    m_replaceWritable
        = addList(1402, 7, QStringLiteral("Replace Wri&table:"), ItemOptionLists::ReplaceWritable());
    m_setFileTime = addList(1403, 95, QStringLiteral("&Set file time:"), ItemOptionLists::SetFileTime());
    m_endOfLine = addList(1389, 183, QStringLiteral("&End of line:"), ItemOptionLists::EndOfLine());
    auto* ok = MakeButton(1134, QStringLiteral("OK"), true);
    auto* cancel = MakeButton(1135, QStringLiteral("Cancel"));
    auto* help = MakeButton(1048, QStringLiteral("&Help"));
    m_advanced = MakeButton(4, QStringLiteral("&Advanced >>"));
    Place(ok, 284, 7, 45, 14);
    Place(cancel, 284, 24, 45, 14);
    Place(help, 284, 41, 45, 14);
    Place(m_advanced, 284, 58, 45, 14);
    setWindowIcon(QIcon(IconResourcePath(458)));

    m_target->setText(InitialTargetText(values.mode, values.defaultFolder, values.fileName));
    m_recursive->setChecked(values.recursive != 0);
    m_dontGetLocalCopy->setChecked(values.dontGetLocalCopy != 0);
    m_dontGetLocalCopy->setEnabled(values.disableNoLocalCopy == 0);
    // The check box states the opposite of the stored value: showAlways 0 means ticked, and OnOK
    // turns it round again.
    m_onlyWithShift->setChecked(values.showAlways == 0);
    m_exclusive->setChecked(values.exclusiveLock != 0);
    // replaceWritable counts from 1 while the list counts from 0, so value 1 selects row 0; OnOK
    // adds the 1 back. The other two lists use the row number unchanged.
    SelectListIndex(m_replaceWritable, values.replaceWritable - 1);
    SelectListIndex(m_setFileTime, values.setFileTime);
    SelectListIndex(m_endOfLine, values.endOfLine);
    m_recursive->setVisible(values.mode == 2);
    // The slot hangs on clicked, which setChecked does not emit, so it is called once here to give
    // the build-tree box its starting visibility.
    OnRecursiveClicked();
    // With no item path, folder or file name there is nothing to build a target from, so the edit
    // and the Browse button are disabled just as for a fixed target.
    const bool nothingNamed
        = values.itemPath.isEmpty() && values.defaultFolder.isEmpty() && values.fileName.isEmpty();
    m_target->setEnabled(!values.targetFixed && !nothingNamed);
    m_browse->setEnabled(!values.targetFixed && !nothingNamed);
    // Cuts off the advanced part: 151 * 5 / 8 is 94 in layout units, so the exclusive lock at 100
    // and the lists from 118 down lie below the edge. Those widgets still exist and OnOK reads
    // them even if they were never shown.
    resize(width(), height() * 5 / 8);

    connect(m_recursive, &QCheckBox::clicked, this, &CDialogCheckOut::OnRecursiveClicked);
    connect(m_advanced, &QPushButton::clicked, this, &CDialogCheckOut::OnAdvanced);
    connect(m_browse, &QPushButton::clicked, this, &CDialogCheckOut::OnBrowse);
    connect(ok, &QPushButton::clicked, this, &CDialogCheckOut::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CDialogCheckOut::RequestHelp);
}

void CDialogCheckOut::OnRecursiveClicked()
{
    m_buildTree->setVisible(m_values.mode == 2 && m_recursive->isChecked());
}

void CDialogCheckOut::OnAdvanced()
{
    if (m_expanded)
        return;
    m_expanded = true;
    // Undoes the cut made by the constructor. Both steps divide integers, so the height can end a
    // little short: 400 gives 250 and then 400 again, but 403 gives 251 and then 401.
    resize(width(), height() * 8 / 5);
    m_advanced->hide();
}

void CDialogCheckOut::OnBrowse()
{
    const QString text = m_target->text();
    // For a file the browser starts in the folder part: "/work/a/x.c" gives "/work/a/", and a text
    // without a slash gives an empty start. The chosen folder then gets the file name through the
    // same helper that filled the edit at first.
    const QString start = m_values.mode == 0 ? text.left(text.lastIndexOf(u'/') + 1) : text;
    const QString chosen = BrowseForFolder(m_services.fileDialogs, this, start);
    if (chosen.isEmpty())
        return;
    m_target->setText(m_values.mode == 0 ? InitialTargetText(0, chosen, m_values.fileName) : chosen);
}

void CDialogCheckOut::OnOK()
{
    // The target is resolved against the default folder and file name passed in, which the dialog
    // never changes.
    m_values.localPath
        = ResolveTargetText(m_values.mode, m_target->text(), m_values.defaultFolder, m_values.fileName);
    m_values.comment = m_comment->text();
    m_values.recursive = m_recursive->isChecked() ? 1 : 0;
    m_values.buildTree = m_buildTree->isChecked() ? 1 : 0;
    m_values.dontGetLocalCopy = m_dontGetLocalCopy->isChecked() ? 1 : 0;
    m_values.exclusiveLock = m_exclusive->isChecked() ? 1 : 0;
    m_values.showAlways = m_onlyWithShift->isChecked() ? 0 : 1;
    m_values.replaceWritable = m_replaceWritable->currentIndex() + 1;
    m_values.setFileTime = m_setFileTime->currentIndex();
    m_values.endOfLine = m_endOfLine->currentIndex();
    StoreShowDialogChoice(m_services, m_values.mode == 2, 1, m_onlyWithShift->isChecked());
    accept();
}
