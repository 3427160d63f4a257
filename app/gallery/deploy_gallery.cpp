// The gallery pages of web deploy: the Deploy dialog over sample targets and the FTP login dialog.
#include "app/gallery/gallery_page.h"
#include "dialogs/deploy/deploy_dialog.h"
#include "dialogs/login/login_ftp_server_dialog.h"

#include <algorithm>

namespace {

bool DeployDialog(const QDir& folder)
{
    // Both are declared before the dialog that is handed them: locals are destroyed in reverse
    // order, so the settings and the secret store outlive it.
    CGalleryProfile profile;
    CGalleryNoSecrets secrets;
    const QString root = QStringLiteral("$/Website");
    CDeployTargetArray targets;
    for (const QString& name : {QStringLiteral("index.html"), QStringLiteral("styles/site.css")}) {
        // Each file gives one row for the local folder and one for the FTP folder, so two names
        // make four rows. The same relative name is appended to the target folder and to the
        // project root: styles/site.css becomes /srv/www/site/styles/site.css and
        // $/Website/styles/site.css.
        targets.push_back({0, root, QStringLiteral("/srv/www/site/") + name, root + u'/' + name, 1,
            QStringLiteral("/srv/www/site"), 0});
        targets.push_back({1, root, QStringLiteral("ftp.example.com/public_html/") + name, root + u'/' + name,
            0, QStringLiteral("ftp.example.com/public_html"), 1});
    }
    // The loop appends rows file by file; this puts them in order of target, ignoring case.
    std::sort(targets.begin(), targets.end(), [](const CDeployTarget& a, const CDeployTarget& b) {
        return a.target.compare(b.target, Qt::CaseInsensitive) < 0;
    });
    CDialogDeploy dialog(targets,
        {root + QStringLiteral("/index.html"), root + QStringLiteral("/styles/site.css")}, 0, profile.Hive(),
        secrets, nullptr);
    return SaveGalleryPicture(dialog, folder, QStringLiteral("deploy_dialog"));
}

bool LoginFtpServerDialog(const QDir& folder)
{
    CDialogLoginFtpServer dialog(QStringLiteral("ftp.example.com/public_html"), nullptr);
    return SaveGalleryPicture(dialog, folder, QStringLiteral("login_ftp_server_dialog"));
}

const CGalleryPages pages {
    {QStringLiteral("deploy_dialog"), DeployDialog},
    {QStringLiteral("login_ftp_server_dialog"), LoginFtpServerDialog},
};

} // namespace
