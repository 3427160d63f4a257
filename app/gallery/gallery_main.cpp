// The developer's look tool: renders the program's windows offscreen, each filled with sample data, to
// PNG files in one folder, so that a change to a window can be looked at without a desktop. Each
// window family registers its pages in a file of its own beside this one. With --check it fails when
// any window shows a layout fault, so that the tests keep the windows tidy.
#include "app/gallery/gallery_page.h"
#include "platform/app_folders.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER [--check] [PAGE...]\n", argv[0]);
        return 2;
    }
    // The arguments are read before QApplication, which takes out those it knows.
    QStringList wanted;
    bool check = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0)
            check = true;
        else
            wanted << QString::fromLocal8Bit(argv[i]);
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    QApplication app(argc, argv);
    InitAppIdentity();
    const QDir folder(output);
    if (!folder.mkpath(QStringLiteral(".")))
        return 1;
    bool allSaved = true;
    for (const auto& [name, render] : GalleryPages()) {
        if (wanted.isEmpty() || wanted.contains(name))
            allSaved = render(folder) && allSaved;
    }
    if (check && GalleryLayoutFaultCount() > 0) {
        std::fprintf(stderr, "%d layout faults\n", GalleryLayoutFaultCount());
        return 1;
    }
    return allSaved ? 0 : 1;
}
