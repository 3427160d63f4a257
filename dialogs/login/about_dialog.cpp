/*
 * Builds the fixed-layout About box: a product banner, the version, a web link and a notice on a
 * white background, closed by OK. Banner and link share one click handler that goes through the
 * main frame's launcher.
 */
#include "dialogs/login/about_dialog.h"

#include "mainwindow/main_frame.h"
#include "mainwindow/ui_services.h"
#include "platform/app_folders.h"
#include "resources/icon_resources.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

namespace {

const QUrl kMakerPage(QStringLiteral("https://www.vortelian.com/"));

} // namespace

CDialogAbout::CDialogAbout(QWidget* parent)
    : CKVDialog(TemplateId, QSize(253, 118), parent)
{
    const QString product = QString::fromLatin1(AppIdentity::MessageCaption);
    setWindowTitle(QStringLiteral("About %1").arg(product));
    setWindowIcon(QIcon(IconResourcePath(IconId::Application)));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    // The frame is looked up at the click, not when the dialog is built; without a frame or a
    // launcher the click does nothing.
    auto openMakerPage = [] {
        CMainFrame* frame = CMainFrame::Instance();
        if (frame != nullptr && frame->Services().launcher != nullptr)
            frame->Services().launcher->OpenUrl(kMakerPage);
    };
    auto* banner = Add<QLabel>(1520, 0, 0, 253, 42, QString());
    // The href "maker" is only a marker that makes the text clickable: the handler ignores it and
    // opens kMakerPage.
    banner->setText(
        QStringLiteral("<a href=\"maker\" style=\"text-decoration:none\"><b>%1</b></a>").arg(product));
    banner->setAlignment(Qt::AlignCenter);
    connect(banner, &QLabel::linkActivated, this, openMakerPage);
    auto* version
        = Add<QLabel>(1284, 7, 47, 229, 16, QStringLiteral("%1 %2").arg(product, QLatin1String(Version)));
    // Plain text keeps QLabel from interpreting any markup in the string.
    version->setTextFormat(Qt::PlainText);
    auto* logo = Add<QLabel>(1528, 7, 72, 81, 18, QStringLiteral("<a href=\"maker\">www.vortelian.com</a>"));
    connect(logo, &QLabel::linkActivated, this, openMakerPage);
    auto* ok = MakeButton(1, QStringLiteral("OK"), true);
    Place(ok, 196, 82, 50, 14);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* notice
        = Add<QLabel>(1455, 7, 99, 239, 8, QStringLiteral("Copyright (C) Vortelian. All rights reserved."));
    notice->setTextFormat(Qt::PlainText);
}
