#include "app/gallery/gallery_page.h"
#include "app/gallery/layout_faults.h"

#include <QApplication>
#include <QPixmap>
#include <QWidget>

#include <cstdio>

std::map<QString, GalleryRender>& GalleryPages()
{
    static std::map<QString, GalleryRender> pages;
    return pages;
}

CGalleryPages::CGalleryPages(std::initializer_list<std::pair<const QString, GalleryRender>> pages)
{
    for (const auto& page : pages)
        GalleryPages().insert(page);
}

bool SaveGalleryPicture(QWidget& window, const QDir& folder, const QString& name)
{
    window.show();
    QApplication::processEvents();
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    const bool saved = window.grab().save(path, "PNG");
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
    for (const QString& fault : FindLayoutFaults(window))
        std::printf("  %s: %s\n", qPrintable(name), qPrintable(fault));
    return saved;
}
