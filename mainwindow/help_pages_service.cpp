#include "mainwindow/help_pages_service.h"

#include "mainwindow/ui_services.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

CHelpPagesService::CHelpPagesService(QString helpFolder, ILauncher& launcher, OutputLine output)
    : m_folder(std::move(helpFolder))
    , m_launcher(launcher)
    , m_output(std::move(output))
{ }

void CHelpPagesService::ShowHelpTopic(int contextId)
{
    OpenPage(QStringLiteral("topic%1.html").arg(contextId));
}

void CHelpPagesService::ShowContents()
{
    OpenPage(QStringLiteral("index.html"));
}

void CHelpPagesService::ShowIndex()
{
    OpenPage(QStringLiteral("index.html"));
}

void CHelpPagesService::ShowSearch()
{
    OpenPage(QStringLiteral("index.html"));
}

QString CHelpPagesService::InstalledHelpFolder()
{
    return QDir(QCoreApplication::applicationDirPath())
        .absoluteFilePath(QStringLiteral("../share/keystead/help"));
}

void CHelpPagesService::OpenPage(const QString& page)
{
    const QDir folder(m_folder);
    QString path = folder.absoluteFilePath(page);
    if (!QFileInfo(path).isFile())
        path = folder.absoluteFilePath(QStringLiteral("index.html"));
    if (!m_folder.isEmpty() && QFileInfo(path).isFile() && m_launcher.OpenUrl(QUrl::fromLocalFile(path)))
        return;
    if (m_saidNotAvailable)
        return;
    m_saidNotAvailable = true;
    if (m_output)
        m_output(QString::fromLatin1(NotAvailableLine), 1);
}
