/*
 * Keeps the register of gallery pages and turns a sample window into a PNG file. CGalleryPages
 * objects fill the register as they are constructed, and the main program looks pages up there.
 * Both save functions show the window, process its events and hand a picture to WritePicture,
 * which saves it, prints the faults found in the window and adds them to one running count that
 * GalleryLayoutFaultCount returns.
 */
#include "app/gallery/gallery_page.h"
#include "app/gallery/layout_faults.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QWidget>

#include <cstdio>

namespace {

int& LayoutFaults()
{
    static int count = 0;
    return count;
}

} // namespace

std::map<QString, GalleryRender>& GalleryPages()
{
    // Created on first use, because CGalleryPages objects in other source files are constructed
    // before main in an order that is not fixed between files.
    static std::map<QString, GalleryRender> pages;
    return pages;
}

CGalleryPages::CGalleryPages(std::initializer_list<std::pair<const QString, GalleryRender>> pages)
{
    // A name already registered keeps its first function; insert does not replace it.
    for (const auto& page : pages)
        GalleryPages().insert(page);
}

namespace {

// Writes the picture of the shown window to FOLDER/NAME.png and prints the faults found in it.
bool WritePicture(QWidget& window, const QPixmap& picture, const QDir& folder, const QString& name)
{
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    const bool saved = picture.save(path, "PNG");
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
    const QStringList faults
        = FindLayoutFaults(window) + FindFocusFaults(window) + FindMnemonicFaults(window);
    for (const QString& fault : faults)
        std::printf("  %s: %s\n", qPrintable(name), qPrintable(fault));
    LayoutFaults() += static_cast<int>(faults.size());
    return saved;
}

} // namespace

bool SaveGalleryPicture(QWidget& window, const QDir& folder, const QString& name)
{
    window.show();
    QApplication::processEvents();
    return WritePicture(window, window.grab(), folder, name);
}

bool SaveGalleryPictureWithTitleBar(QWidget& window, const QDir& folder, const QString& name)
{
    window.show();
    QApplication::processEvents();
    QStyleOptionTitleBar bar;
    bar.initFrom(&window);
    bar.text = window.windowTitle();
    bar.icon = window.windowIcon();
    bar.titleBarFlags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
    bar.subControls = QStyle::SC_All;
    bar.state |= QStyle::State_Active;
    bar.titleBarState = Qt::WindowActive;
    QFont bold = window.font();
    bold.setBold(true);
    const int height = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, &window);
    bar.rect = QRect(0, 0, window.width(), height);
    const QPixmap content = window.grab();
    // The grabbed content goes below the bar, so the picture is taller by the bar's height.
    QPixmap picture(window.width(), height + content.height());
    picture.fill(Qt::white);
    {
        // The block ends the painter before the picture is used again.
        QPainter painter(&picture);
        painter.setFont(bold);
        window.style()->drawComplexControl(QStyle::CC_TitleBar, &bar, &painter, &window);
        painter.drawPixmap(0, height, content);
    }
    return WritePicture(window, picture, folder, name);
}

int GalleryLayoutFaultCount()
{
    return LayoutFaults();
}
