/*
 * Two labels are dressed by one helper as empty panes, in the palette's base and placeholder
 * colours.
 */
#include "mainwindow/pane_placeholders.h"

namespace {

void DressAsEmptyPane(QLabel& label, const QString& text)
{
    label.setText(text);
    label.setTextFormat(Qt::PlainText);
    label.setAlignment(Qt::AlignCenter);
    label.setWordWrap(true);
    // A QLabel takes no focus by click or Tab unless it is given a policy.
    label.setFocusPolicy(Qt::StrongFocus);
    // The background role is painted only with this on.
    label.setAutoFillBackground(true);
    label.setBackgroundRole(QPalette::Base);
    label.setForegroundRole(QPalette::PlaceholderText);
}

} // namespace

CFileListPlaceholder::CFileListPlaceholder(QWidget* parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("fileListView"));
    DressAsEmptyPane(*this, QStringLiteral("No repository is open."));
}

CProjectTreePlaceholder::CProjectTreePlaceholder(QWidget* parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("projectTreeView"));
    DressAsEmptyPane(*this, QString());
}
