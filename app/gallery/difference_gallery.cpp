// The gallery pages of the Project Difference window, the Show Differences dialog and the Reconcile
// dialog.
#include "app/gallery/gallery_page.h"
#include "dialogs/differences/project_difference_window.h"
#include "dialogs/differences/reconcile_dialog.h"
#include "dialogs/differences/show_differences_dialog.h"
#include "foundation/md5_digest.h"
#include "operations/compare_side_loading.h"
#include "workspace/client_options.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

// Serves both sides from two flat sample folders on disk under the side's own name: the server side as
// a project whose files carry the digests, check-out users and dates the server would list, the local
// side as a folder whose files are read from the sample folder.
class SampleLoader : public CCompareSideLoader
{
public:
    SampleLoader(QString serverFiles, QString localFiles)
        : m_serverFiles(std::move(serverFiles))
        , m_localFiles(std::move(localFiles))
    { }
    // Adds the side's root and then one child per sample file. A non-zero result means failure,
    // and the error text is passed on to the tree to fill; a failed root ends the load before any
    // sample is read.
    int LoadSide(const CCompareSide& side, DirectoryStruct& tree, QString& error) override
    {
        const bool server = side.IsServerSide();
        const QChar separator = server ? u'/' : QDir::separator();
        CFileRecord root;
        root.kind = 0;
        root.path = side.path;
        // The root's name is the last part of its path: in $/Sample the slash is at 1, so the name
        // starts at 2 and is Sample. Without a separator lastIndexOf gives -1 and the whole path
        // is kept.
        root.name = side.path.mid(side.path.lastIndexOf(separator) + 1);
        if (tree.AddRoot(root, error) != 0)
            return 1;
        const QDir files(server ? m_serverFiles : m_localFiles);
        CFileRecordArray records;
        // Both sides are listed in the same order whatever the case of the names: README.md comes
        // after parser.cpp, where a case-sensitive sort would put it first.
        for (const QString& name : files.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase))
            records.push_back(
                server ? ServerFile(side.path, files.filePath(name)) : LocalFile(files.filePath(name)));
        return tree.AddChildren(side.path, records, error);
    }

private:
    // The record gets a path in the project, but its digest is taken from the sample on disk, so a
    // local file with the same bytes has the same digest.
    static CFileRecord ServerFile(const QString& project, const QString& sample)
    {
        CFileRecord file;
        file.name = QFileInfo(sample).fileName();
        file.path = project + u'/' + file.name;
        file.version = 3;
        file.dateText = QStringLiteral("2026-11-02 09:41:00");
        if (file.name == QStringLiteral("parser.cpp")) {
            file.checkOutUsers = QStringLiteral("bob");
            file.checkOutMachine = QStringLiteral("build-02");
            file.checkOutFolder = QStringLiteral("/home/bob/sample");
        }
        CMD5Digest::DigestFile(sample, file.digest);
        return file;
    }
    // The local comparison reads the file itself, so the record names the sample on disk.
    static CFileRecord LocalFile(const QString& sample)
    {
        CFileRecord file;
        file.name = QFileInfo(sample).fileName();
        file.path = sample;
        return file;
    }

    QString m_serverFiles;
    QString m_localFiles;
};

void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

bool ProjectDifference(const QDir& folder)
{
    // The temporary folder is removed when this object goes, so it must outlive the comparison,
    // which reads the sample files from it.
    QTemporaryDir dir;
    const QString server = dir.filePath(QStringLiteral("server"));
    const QString local = dir.filePath(QStringLiteral("local"));
    QDir().mkpath(server);
    QDir().mkpath(local);
    const char* same[] = {"build.cmake", "main.cpp", "README.md"};
    for (const char* name : same) {
        Write(server + u'/' + QLatin1String(name), "same\n");
        Write(local + u'/' + QLatin1String(name), "same\n");
    }
    // The samples cover four cases: three equal files, parser.cpp different at the same length of
    // four bytes, removed.h on the server only and scratch.txt in the local folder only.
    Write(server + QStringLiteral("/parser.cpp"), "old\n");
    Write(local + QStringLiteral("/parser.cpp"), "new\n");
    Write(server + QStringLiteral("/removed.h"), "x\n");
    Write(local + QStringLiteral("/scratch.txt"), "y\n");

    CProjectDifferenceSetup setup;
    setup.compareSide = {QStringLiteral("$/Sample"), 5, CompareSideServerProject, CompareSideLatestVersion};
    setup.toSide = {QStringLiteral("/home/alice/work/sample"), 0, CompareSideLocalFolder};
    // The loader reads the two temporary folders and uses the side paths just for the records, so
    // neither $/Sample nor the folder under /home/alice has to exist.
    CProjectCompare engine(setup.compareSide, setup.toSide, true, true, true, true, true,
        std::make_unique<SampleLoader>(server, local));
    QString error;
    if (engine.Compare(error) != 0)
        return false;
    // The setup takes a plain pointer, so the engine must stay alive as long as the window. The
    // comparison has run by then, and a failed one produces no picture.
    setup.engine = &engine;
    CProjectDifferenceWindow window(setup, CProjectDifferenceServices {}, nullptr);
    // Rows count from 0, so this is the fourth. topLevelItem gives null beyond the end, so the
    // samples must yield at least four rows.
    window.CompareList()->topLevelItem(3)->setSelected(true);
    return SaveGalleryPicture(window, folder, QStringLiteral("project_difference"));
}

// One page writes two pictures, the file form and the project form of the same dialog, neither
// under the page's own name. If the first cannot be saved, the second is not tried.
bool ShowDifferences(const QDir& folder)
{
    CShowDifferencesEnvironment environment;
    environment.loadOptions = [] { return CClientOptions(); };
    // As in the program: both "..." pickers and both local boxes are there.
    environment.pickVersion = [](const QString&, bool, QWidget*) { return QString(); };
    environment.pickLabel = [](const QString&, const CLabelRecordArray&, QWidget*) { return QString(); };
    environment.chooseLocalFile = [](const CLocalFileBox&, QWidget*) { return QString(); };
    environment.chooseLocalFolder = [](const QString&, QWidget*) { return QString(); };
    CShowDifferencesDialog files(
        {true, QStringLiteral("$/Sample/parser.cpp"), DiffSideText::Version, QStringLiteral("12"),
            QStringLiteral("/home/alice/work/sample/parser.cpp"), DiffSideText::Latest, QString()},
        environment, nullptr);
    CShowDifferencesDialog projects(
        {false, QStringLiteral("$/Sample"), DiffSideText::Label, QStringLiteral("Release 1"),
            QStringLiteral("$/Sample"), DiffSideText::Latest, QString()},
        environment, nullptr);
    return SaveGalleryPicture(files, folder, QStringLiteral("show_differences_file"))
        && SaveGalleryPicture(projects, folder, QStringLiteral("show_differences_project"));
}

// Leaves the int that each method gets by reference as the caller set it.
class NoSteps : public IReconcileSteps
{
public:
    void CheckIn(const std::vector<size_t>&, int&) override { }
    void Add(const std::vector<size_t>&, const std::vector<size_t>&, int&) override { }
    void Get(const std::vector<size_t>&, const std::vector<size_t>&, int&) override { }
    void UndoCheckOut(const std::vector<size_t>&, int&) override { }
    void DeleteFromFolder(const std::vector<size_t>&, int&) override { }
};

bool Reconcile(const QDir& folder)
{
    CReconcileRows rows;
    rows.projectPath = QStringLiteral("$/Sample");
    NoSteps steps;
    CClientOptions options;
    options.SetReconcileNotInWorkingFolder(3);
    options.SetReconcileNotInProject(1);
    options.SetReconcileHaveCheckedOut(4);
    options.SetReconcileNotCheckedOut(3);
    // The lambda copies the options, so they must be set before this line; what the dialog hands
    // back to be saved is dropped.
    CReconcileDialog dialog(
        rows, QStringLiteral("alice"), steps, [options] { return options; }, [](CClientOptions&) {}, nullptr);
    return SaveGalleryPicture(dialog, folder, QStringLiteral("reconcile"));
}

const CGalleryPages pages {{QStringLiteral("project_difference"), ProjectDifference},
    {QStringLiteral("show_differences"), ShowDifferences}, {QStringLiteral("reconcile"), Reconcile}};

} // namespace
