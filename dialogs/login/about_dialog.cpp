#include "dialogs/login/about_dialog.h"

#include "mainwindow/main_frame.h"
#include "mainwindow/ui_services.h"
#include "platform/app_folders.h"
#include "resources/icon_resources.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

CDialogAbout::CDialogAbout(QWidget* parent, const QString& productPage)
    : CKVDialog(TemplateId, QSize(253, 118), parent)
{
    const QString product = QString::fromLatin1(AppIdentity::MessageCaption);
    setWindowTitle(QStringLiteral("About %1").arg(product));
    setWindowIcon(QIcon(IconResourcePath(IconId::Application)));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    const QUrl page = productPage.isEmpty() ? QUrl() : QUrl::fromUserInput(productPage);
    const bool linked = page.isValid();
    auto openPage = [page] {
        CMainFrame* frame = CMainFrame::Instance();
        if (frame != nullptr && frame->Services().launcher != nullptr)
            frame->Services().launcher->OpenUrl(page);
    };
    auto* banner = Add<QLabel>(1520, 0, 0, 253, 42, QString());
    banner->setText(linked
            ? QStringLiteral("<a href=\"page\" style=\"text-decoration:none\"><b>%1</b></a>").arg(product)
            : QStringLiteral("<b>%1</b>").arg(product));
    banner->setAlignment(Qt::AlignCenter);
    auto* version
        = Add<QLabel>(1284, 7, 47, 229, 16, QStringLiteral("%1 %2").arg(product, QLatin1String(Version)));
    version->setTextFormat(Qt::PlainText);
    const QString shown = page.host().isEmpty() ? page.toDisplayString() : page.host();
    auto* link = Add<QLabel>(
        1528, 7, 72, 81, 18, QStringLiteral("<a href=\"page\">%1</a>").arg(shown.toHtmlEscaped()));
    link->setVisible(linked);
    if (linked) {
        connect(banner, &QLabel::linkActivated, this, openPage);
        connect(link, &QLabel::linkActivated, this, openPage);
    }
    auto* ok = MakeButton(1, QStringLiteral("OK"), true);
    Place(ok, 196, 82, 50, 14);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
