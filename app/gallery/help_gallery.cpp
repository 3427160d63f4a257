// Gallery pages of the help window: a topic page as a dialog's Help button opens it, and the index
// narrowed by a typed keyword.
#include "app/gallery/gallery_page.h"
#include "mainwindow/help_pages.h"
#include "mainwindow/help_window.h"

#include <QLineEdit>

namespace {

bool HelpTopic(const QDir& folder)
{
    CHelpWindow window;
    window.ShowPage(HelpPages::TopicUrl(308));
    return SaveGalleryPicture(window, folder, QStringLiteral("help_window_topic"));
}

bool HelpIndex(const QDir& folder)
{
    CHelpWindow window;
    window.ShowIndexTab();
    if (auto* filter = window.findChild<QLineEdit*>(QStringLiteral("helpIndexFilter")))
        filter->setText(QStringLiteral("pro"));
    return SaveGalleryPicture(window, folder, QStringLiteral("help_window_index"));
}

const CGalleryPages pages {
    {QStringLiteral("help_window_topic"), HelpTopic},
    {QStringLiteral("help_window_index"), HelpIndex},
};

} // namespace
