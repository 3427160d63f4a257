// The directory-cache file: UTF-16LE lines ended by LF, written whole through a temp file renamed
// over the cache file, guarded between processes by the ".lck" file.
#include "workspace/directory_cache.h"

#include "foundation/global_functions.h"
#include "foundation/kv_exception.h"
#include "foundation/local_file.h"
#include "platform/atomic_file_writer.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <vector>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the cache file is UTF-16LE and is copied as is");

namespace {

const QString kVersionLine = QStringLiteral("$$$Version: 3.0$");
const QString kOldVersionLine = QStringLiteral("$$$Version: $");
const QString kOldTempMarker = QStringLiteral("^_^Vorte_Temp_Project^_^");
const QString kTempProject = QStringLiteral("$Temp$");
const QString kFormatError = QStringLiteral("Wrong directory cache file format");
constexpr qsizetype kMinImageGrowth = 64 * 1024;
// Deeper trees than this are not something a server sends; a file claiming one is damaged.
constexpr size_t kMaxTreeDepth = 1000;

void SetMessage(QString& message, const QString& text)
{
    message = text;
}

QString OpenErrorText(const QString& path)
{
    return QStringLiteral("Error opening directory cache file ") + path;
}

// A write goes only under the lock: without it another instance's save could come between, and
// the loser's project tree or temp file would be lost. The cache keeps its changes meanwhile.
bool RefusedWithoutLock(const CDirectoryCacheLock& lock, const QString& path, QString& message)
{
    if (lock.IsHeld())
        return false;
    if (lock.WasBusy())
        message
            = QStringLiteral("The directory cache file %1 is in use by another instance of the client: it "
                             "was not written, and the changes are kept for the next save")
                  .arg(path);
    else if (!lock.Refusal().isEmpty())
        message = OpenErrorText(path) + QStringLiteral(": ") + lock.Refusal();
    else
        message = OpenErrorText(path);
    return true;
}

QString FormatOffset(int64_t offset)
{
    return QStringLiteral("%1").arg(static_cast<int32_t>(offset), 10);
}

CCacheFileStamp StampOf(const struct stat& st)
{
    CCacheFileStamp stamp;
    stamp.valid = true;
    stamp.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.size = st.st_size;
    stamp.inode = st.st_ino;
    return stamp;
}

QString ErrnoText(int errnum, const QString& path)
{
    try {
        ThrowErrnoFileError(errnum, path);
        ThrowFileError(FileError::General, path);
    } catch (const CKVException& e) {
        return e.GetErrorMessage().left(256);
    }
    return QString();
}

} // namespace

// Reads LF-ended UTF-16LE lines from a file image. A last line without LF still counts; the end
// of the image gives no line.
class CDirectoryCache::CLineReader
{
public:
    explicit CLineReader(const QByteArray& image)
        : m_image(image)
    { }

    bool ReadLine(QString& line)
    {
        QStringView view;
        if (!ReadLineView(view))
            return false;
        line = view.toString();
        return true;
    }
    // The line as it stands in the image: valid while the image is.
    bool ReadLineView(QStringView& line)
    {
        const qsizetype units = m_image.size() / 2;
        if (m_pos >= units)
            return false;
        const auto* data = reinterpret_cast<const char16_t*>(m_image.constData());
        qsizetype end = m_pos;
        while (end < units && data[end] != u'\n')
            ++end;
        line = QStringView(data + m_pos, end - m_pos);
        m_pos = end < units ? end + 1 : end;
        return true;
    }

    // Line ends from here to the end of the image: room to make for what the lines will fill.
    qsizetype LineEndsLeft() const
    {
        const auto* data = reinterpret_cast<const char16_t*>(m_image.constData());
        const qsizetype units = m_image.size() / 2;
        return m_pos < units ? std::count(data + m_pos, data + units, u'\n') : 0;
    }
    int64_t BytePosition() const { return m_pos * 2; }
    // Positions at a byte offset; an odd one cannot start a line.
    bool SeekToByte(int64_t offset)
    {
        if (offset < 0 || offset % 2 != 0)
            return false;
        m_pos = std::min<int64_t>(offset / 2, m_image.size() / 2 + 1);
        return true;
    }

private:
    const QByteArray& m_image;
    qsizetype m_pos = 1; // after the byte-order mark
};

// Appends LF-ended UTF-16LE lines to a file image. A save writes tens of thousands of lines, so
// each is copied straight in; the image grows by doubling and Finish() cuts it to what was written.
class CDirectoryCache::CLineWriter
{
public:
    // Room for expectedSize bytes is made at once: a save is usually the size of the last one.
    explicit CLineWriter(QByteArray& image, qsizetype expectedSize = 0)
        : m_image(image)
        , m_used(image.size())
    {
        if (expectedSize > m_used)
            m_image.resize(expectedSize);
        m_base = m_image.data();
    }

    void WriteLine(QStringView text)
    {
        const qsizetype bytes = (text.size() + 1) * 2;
        if (m_image.size() - m_used < bytes)
            Grow(bytes);
        char* out = m_base + m_used;
        if (!text.isEmpty())
            memcpy(out, text.utf16(), static_cast<size_t>(bytes - 2));
        out[bytes - 2] = '\n';
        out[bytes - 1] = '\0';
        m_used += bytes;
    }
    void WriteBytes(const QByteArray& bytes)
    {
        if (m_image.size() - m_used < bytes.size())
            Grow(bytes.size());
        memcpy(m_base + m_used, bytes.constData(), static_cast<size_t>(bytes.size()));
        m_used += bytes.size();
    }
    qsizetype Size() const { return m_used; }
    char* At(qsizetype offset) { return m_base + offset; }
    QByteArray& Finish()
    {
        m_image.resize(m_used);
        return m_image;
    }

private:
    void Grow(qsizetype bytes)
    {
        m_image.resize(m_image.size() + std::max({m_image.size(), kMinImageGrowth, bytes}));
        m_base = m_image.data();
    }

    QByteArray& m_image;
    qsizetype m_used;
    char* m_base = nullptr;
};

void CDirectoryCache::SetCacheFilePath(const QString& path)
{
    // What this instance last read or wrote was another file: nothing of this one counts as removed.
    if (path != m_cacheFilePath)
        m_baseImage.clear();
    m_cacheFilePath = path;
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash > 0)
        CGlobalFunctions::CreateDirectoryChain(path.left(slash));
}

bool CDirectoryCache::ReadFileImage(
    QByteArray& image, CCacheFileStamp& stamp, QString& message, QString* unreadable) const
{
    // Why a file that is there could not be read; a missing file leaves it empty.
    const auto failed = [&](const QString& text, const QString& why) {
        SetMessage(message, text);
        if (unreadable)
            *unreadable = why;
        return false;
    };
    CDiskFile file;
    try {
        file.Open(
            m_cacheFilePath, CLocalFile::modeRead | CLocalFile::shareDenyWrite | CLocalFile::typeBinary);
    } catch (const CKVException& e) {
        const bool missing = e.Code() == FileError::FileNotFound || e.Code() == FileError::PathNotFound;
        return failed(OpenErrorText(m_cacheFilePath), missing ? QString() : e.GetErrorMessage().left(256));
    }
    struct stat st
    { };
    if (::fstat(file.Descriptor(), &st) != 0) {
        const QString text = ErrnoText(errno, m_cacheFilePath);
        return failed(text, text);
    }
    stamp = StampOf(st);
    if (st.st_size > INT32_MAX) {
        SetMessage(message, kFormatError);
        return false;
    }
    try {
        image.resize(static_cast<qsizetype>(st.st_size));
        image.resize(static_cast<qsizetype>(file.Read(image.data(), image.size())));
    } catch (const CKVException& e) {
        image.clear();
        const QString text = e.GetErrorMessage().left(256);
        return failed(text, text);
    } catch (const std::bad_alloc&) {
        image.clear();
        const QString text = FormatFileErrorMessage(FileError::NoMemory, m_cacheFilePath);
        return failed(text, text);
    }
    return true;
}

bool CDirectoryCache::CheckVersionLine(CLineReader& reader, QString& message)
{
    QString line;
    if (reader.ReadLine(line)) {
        if (QString::compare(line, kOldVersionLine, Qt::CaseInsensitive) == 0) {
            m_oldFormat = 1;
            return true;
        }
        if (QString::compare(line, kVersionLine, Qt::CaseInsensitive) == 0) {
            m_oldFormat = 0;
            return true;
        }
    }
    SetMessage(message, kFormatError);
    return false;
}

bool CDirectoryCache::ReadMapSection(CLineReader& reader, const CCacheFileStamp& stamp, QString& message)
{
    m_sectionOffset = 0;
    int64_t treePosition = 0;
    if (!m_oldFormat) {
        QString line;
        bool ok = false;
        if (!reader.ReadLine(line))
            return SetMessage(message, kFormatError), false;
        const int64_t offset = line.trimmed().toLongLong(&ok);
        treePosition = reader.BytePosition();
        if (!ok || offset < treePosition || !reader.SeekToByte(offset))
            return SetMessage(message, kFormatError), false;
        m_sectionOffset = offset;
        m_sectionStamp = stamp;
    }
    QString key, value;
    if (!reader.ReadLine(key)) {
        if (m_oldFormat)
            return SetMessage(message, kFormatError), false;
        key.clear();
    }
    while (!key.isEmpty()) {
        if (!reader.ReadLine(value) || value.isEmpty())
            break;
        key = Key(key);
        if (!m_removedWorkingFolders.contains(key) && !m_changedWorkingFolders.contains(key)) {
            m_workingFolders[key] = value;
            ForgetMapImage();
        }
        if (!reader.ReadLine(key))
            break;
    }
    if (treePosition != 0)
        reader.SeekToByte(treePosition);
    return true;
}

bool CDirectoryCache::ReadOldFileList(CLineReader& reader, const QString& projectPath, QString& message)
{
    QString name, folder;
    while (true) {
        if (!reader.ReadLine(name))
            return SetMessage(message, kFormatError), false;
        if (name.isEmpty())
            return true;
        if (!reader.ReadLine(folder))
            return SetMessage(message, kFormatError), false;
        AddFile(projectPath, name);
        if (CCachedFileInfo* file = FindFile(projectPath, name))
            file->SetCheckOutFolder(folder);
    }
}

bool CDirectoryCache::ReadTreeSection(CLineReader& reader, QString& message)
{
    ForgetTreeImage();
    QString line;
    if (!reader.ReadLine(line) || QString::compare(line, m_rootPath, Qt::CaseInsensitive) != 0)
        return SetMessage(message, kFormatError), false;
    if (!reader.ReadLine(line))
        return SetMessage(message, kFormatError), false;
    m_root->record.cloaked = (line.toInt() & 2) ? 1 : 0;
    // Three lines a project: its name, its flags and the empty line that closes it.
    m_projects.reserve(m_projects.size() + reader.LineEndsLeft() / 3);

    // The projects being read, from the root down to the current one. Only the older form needs
    // the paths as written, for its file lists.
    struct Level
    {
        CProjectNode* node;
        QString key;
        QString path;
    };
    std::vector<Level> levels {{m_root.get(), Key(m_rootPath), m_rootPath}};
    QStringView flags;
    while (true) {
        if (!reader.ReadLine(line))
            return SetMessage(message, kFormatError), false;
        if (!line.isEmpty()) {
            const QString name
                = QString::compare(line, kOldTempMarker, Qt::CaseInsensitive) == 0 ? kTempProject : line;
            // A name with a separator would reach a project the tree does not hold.
            if (name.contains(u'/') || levels.size() > kMaxTreeDepth)
                return SetMessage(message, kFormatError), false;
            if (!reader.ReadLineView(flags))
                return SetMessage(message, kFormatError), false;
            const Level& parent = levels.back();
            const QString childName = Key(name);
            QString childKey = JoinPath(parent.key, childName);
            auto added = std::make_unique<CProjectNode>();
            added->record.name = name;
            CProjectNode* child = parent.node->subProjects.Insert(childName, added);
            if (child)
                m_projects.insert(childKey, child);
            else
                child = parent.node->subProjects.Find(childName);
            child->record.cloaked = (flags.toInt() & 2) ? 1 : 0;
            levels.push_back(
                {child, std::move(childKey), m_oldFormat ? JoinPath(parent.path, name) : QString()});
            continue;
        }
        if (m_oldFormat && !ReadOldFileList(reader, levels.back().path, message))
            return false;
        if (levels.size() == 1)
            return true;
        levels.pop_back();
    }
}

bool CDirectoryCache::LoadFromFile(QString& message)
{
    CDirectoryCacheLock lock(m_cacheFilePath, m_lockPolicy);
    QByteArray image;
    CCacheFileStamp stamp;
    if (!ReadFileImage(image, stamp, message))
        return false;
    m_recordedStamp = stamp;
    CLineReader reader(image);
    QString currentProject;
    if (!CheckVersionLine(reader, message))
        return false;
    if (!reader.ReadLine(currentProject))
        return SetMessage(message, kFormatError), false;
    m_currentProject = currentProject;
    if (!ReadMapSection(reader, stamp, message) || !ReadTreeSection(reader, message))
        return false;
    m_baseImage = image;
    return true;
}

bool CDirectoryCache::ReloadFromImage(const QByteArray& image, const CCacheFileStamp& stamp, QString& message)
{
    m_sectionOffset = 0;
    CLineReader reader(image);
    QString currentProject;
    if (!CheckVersionLine(reader, message))
        return false;
    if (!reader.ReadLine(currentProject))
        return SetMessage(message, kFormatError), false;
    return ReadMapSection(reader, stamp, message);
}

bool CDirectoryCache::ReloadIfChanged(QString& message)
{
    return ReloadChanged(false, message);
}

bool CDirectoryCache::ReloadChanged(bool withTree, QString& message, QString* unreadable)
{
    // The file this instance wrote or read last is not read again.
    struct stat st
    { };
    if (m_recordedStamp.valid && ::stat(QFile::encodeName(m_cacheFilePath).constData(), &st) == 0
        && StampOf(st) == m_recordedStamp)
        return true;
    QByteArray image;
    CCacheFileStamp stamp;
    if (!ReadFileImage(image, stamp, message, unreadable))
        return false;
    if (m_recordedStamp.valid && stamp == m_recordedStamp)
        return true;
    if (!ReloadFromImage(image, stamp, message))
        return false;
    if (withTree)
        MergeTreeFromImage(image);
    return true;
}

bool CDirectoryCache::ReadTreeOfImage(const QByteArray& image)
{
    if (image.isEmpty())
        return false;
    CLineReader reader(image);
    QString line;
    QString ignored;
    return CheckVersionLine(reader, ignored) && reader.ReadLine(line) && ReadMapSection(reader, {}, ignored)
        && ReadTreeSection(reader, ignored);
}

void CDirectoryCache::MergeTreeFromImage(const QByteArray& image)
{
    CDirectoryCache file(m_rootPath);
    if (!file.ReadTreeOfImage(image))
        return;
    // Without a base (nothing read or written yet) nothing counts as removed: the trees are joined.
    CDirectoryCache base(m_rootPath);
    const bool haveBase = base.ReadTreeOfImage(m_baseImage);
    TakeProjectsAddedIn(*file.m_root, m_rootPath, base);
    if (!haveBase)
        return;
    QStringList gone;
    CollectProjectsRemovedIn(file, *m_root, m_rootPath, base, gone);
    for (const QString& path : gone)
        RemoveProject(path);
}

void CDirectoryCache::TakeProjectsAddedIn(
    const CProjectNode& fileNode, const QString& path, CDirectoryCache& base)
{
    for (const auto& [key, child] : fileNode.subProjects) {
        const QString childPath = JoinPath(path, child->record.name);
        const bool inBase = base.ProjectExists(childPath);
        if (!ProjectExists(childPath)) {
            // Not here but in the base: removed here since, and it stays removed.
            if (inBase || !AddProject(path, child->record.name))
                continue;
            SetCloakMark(childPath, child->record.cloaked);
        } else if (inBase) {
            // A cloak mark the other instance changed, where this one left it as it was.
            const int baseMark = base.GetProjectInfo(childPath).cloaked;
            if (child->record.cloaked != baseMark && GetProjectInfo(childPath).cloaked == baseMark)
                SetCloakMark(childPath, child->record.cloaked);
        }
        TakeProjectsAddedIn(*child, childPath, base);
    }
}

void CDirectoryCache::CollectProjectsRemovedIn(CDirectoryCache& file, const CProjectNode& node,
    const QString& path, CDirectoryCache& base, QStringList& gone)
{
    for (const auto& [key, child] : node.subProjects) {
        const QString childPath = JoinPath(path, child->record.name);
        if (!file.ProjectExists(childPath) && base.ProjectExists(childPath))
            gone.append(childPath);
        else
            CollectProjectsRemovedIn(file, *child, childPath, base, gone);
    }
}

bool CDirectoryCache::LockAndReload(QString& message)
{
    CDirectoryCacheLock lock(m_cacheFilePath, m_lockPolicy);
    return ReloadIfChanged(message);
}

void CDirectoryCache::WriteTreeSection(CLineWriter& lines, const CProjectNode& node, bool isRoot) const
{
    lines.WriteLine(isRoot ? QStringView(m_rootPath) : QStringView(node.record.name));
    lines.WriteLine(node.record.cloaked ? u"2" : u"0");
    // The children's nodes and names lie anywhere in memory: each is asked for a few children ahead
    // of its turn, so that their fetches overlap.
    constexpr size_t kNodesAhead = 16;
    constexpr size_t kNamesAhead = 8;
    const auto first = node.subProjects.begin();
    const size_t count = node.subProjects.size();
    for (size_t i = 0; i < std::min(count, kNodesAhead); ++i)
        __builtin_prefetch(&first[i].node->record);
    for (size_t i = 0; i < count; ++i) {
        if (i + kNodesAhead < count) {
            __builtin_prefetch(&first[i + kNodesAhead].node->record);
            __builtin_prefetch(&first[i + kNodesAhead].node->record.cloaked);
        }
        if (i + kNamesAhead < count)
            __builtin_prefetch(first[i + kNamesAhead].node->record.name.constData());
        WriteTreeSection(lines, *first[i].node, false);
    }
    lines.WriteLine({});
}

void CDirectoryCache::WriteMapSection(CLineWriter& lines)
{
    if (!m_mapImageCurrent) {
        m_mapImage.resize(0);
        CLineWriter section(m_mapImage);
        for (const auto& [key, folder] : m_workingFolders) {
            section.WriteLine(key);
            section.WriteLine(folder);
        }
        section.WriteLine({});
        section.Finish();
        m_mapImageCurrent = true;
    }
    lines.WriteBytes(m_mapImage);
}

bool CDirectoryCache::ReplaceFile(const QByteArray& image, CCacheFileStamp& written, QString& message)
{
    CAtomicFileWriter writer(m_cacheFilePath, CAtomicFileWriter::Mode::Exactly(0600));
    if (writer.Open() != 0)
        return SetMessage(message, OpenErrorText(m_cacheFilePath)), false;
    int err = writer.Write(image);
    // The rename keeps the size, the modification time and the inode of the new file.
    struct stat st
    { };
    if (err == 0 && ::fstat(writer.Descriptor(), &st) != 0)
        err = errno;
    if (err == 0)
        err = writer.Commit();
    if (err != 0)
        return SetMessage(message, ErrnoText(err, m_cacheFilePath)), false;
    written = StampOf(st);
    return true;
}

bool CDirectoryCache::SaveLocked(QString& message)
{
    // What another instance wrote since this one last read or wrote the file comes in first: its
    // working folders and the projects it added or removed.
    // A file that is there but cannot be read now (no descriptor left, an I/O error, no memory) may
    // hold what another instance saved, which a write would lose: the save waits for a later one. A
    // missing file holds nothing to keep, and one that reads but is not a cache file is replaced.
    QString reloadMessage;
    QString unreadable;
    if (!ReloadChanged(true, reloadMessage, &unreadable) && !unreadable.isEmpty())
        return SetMessage(message,
                   QStringLiteral("The directory cache file %1 could not be read again before the save (%2): "
                                  "it was not written, and the changes are kept for the next save")
                       .arg(m_cacheFilePath, unreadable)),
               false;
    QByteArray& image = m_spareImage;
    image.resize(0);
    image.append("\xFF\xFE", 2);
    CLineWriter lines(image, m_recordedStamp.size + kMinImageGrowth);
    lines.WriteLine(kVersionLine);
    lines.WriteLine(m_currentProject);
    const qsizetype offsetLine = lines.Size();
    lines.WriteLine(FormatOffset(0));
    if (!m_treeImageCurrent) {
        m_treeImage.resize(0);
        CLineWriter treeLines(m_treeImage);
        WriteTreeSection(treeLines, *m_root, true);
        treeLines.Finish();
        m_treeImageCurrent = true;
    }
    lines.WriteBytes(m_treeImage);
    for (int i = 0; i < 3; ++i)
        lines.WriteLine({});
    const qsizetype sectionOffset = lines.Size();
    if (sectionOffset > INT32_MAX)
        return SetMessage(
                   message, QStringLiteral("The project tree is too large for the directory cache file")),
               false;
    WriteMapSection(lines);
    const QString offsetText = FormatOffset(sectionOffset);
    memcpy(lines.At(offsetLine), offsetText.utf16(), static_cast<size_t>(offsetText.size()) * 2);
    lines.Finish();
    CCacheFileStamp written;
    if (!ReplaceFile(image, written, message))
        return false;
    // What the file now holds is what this instance has: a later save need not read it back, and a
    // working-folder rewrite finds the section where it was just written.
    m_recordedStamp = written;
    m_sectionStamp = written;
    m_sectionOffset = sectionOffset;
    m_baseImage.swap(m_spareImage);
    m_oldFormat = 0;
    m_changedWorkingFolders.clear();
    return true;
}

bool CDirectoryCache::SaveToFile(QString& message, bool write)
{
    if (!write)
        return true;
    if (m_cacheFilePath.isEmpty())
        return false;
    CDirectoryCacheLock lock(m_cacheFilePath, m_lockPolicy);
    if (RefusedWithoutLock(lock, m_cacheFilePath, message))
        return false;
    const bool saved = SaveLocked(message);
    // With the lock held no other save is between its temp write and its rename.
    if (saved)
        CAtomicFileWriter::RemoveStaleTempFiles(m_cacheFilePath, std::chrono::seconds(0));
    return saved;
}

bool CDirectoryCache::SaveWorkingFolderMap(QString& message)
{
    if (m_sectionOffset == 0)
        return SetMessage(message, kFormatError), false;
    CDirectoryCacheLock lock(m_cacheFilePath, m_lockPolicy);
    if (RefusedWithoutLock(lock, m_cacheFilePath, message))
        return false;
    QByteArray image;
    CCacheFileStamp stamp;
    QString ignored;
    if (!ReadFileImage(image, stamp, ignored))
        return SetMessage(message, QStringLiteral("Failed to open cache file %1.").arg(m_cacheFilePath)),
               false;
    // The section offset is only valid for the file it was read from. When another instance has
    // written since, the whole file is written again, merging its working folders first.
    if (!(stamp == m_sectionStamp) || m_sectionOffset > image.size())
        return SaveLocked(message);
    image.truncate(static_cast<qsizetype>(m_sectionOffset));
    CLineWriter lines(image);
    WriteMapSection(lines);
    lines.Finish();
    CCacheFileStamp written;
    if (!ReplaceFile(image, written, message))
        return false;
    m_recordedStamp = {};
    m_sectionStamp = {};
    m_changedWorkingFolders.clear();
    m_baseImage = image;
    return true;
}

bool CDirectoryCache::StoreWorkingFolder(const QString& projectPath, const QString& folder, QString& message)
{
    const CMappingState before = MappingStateOf(projectPath);
    if (!SetWorkingFolder(projectPath, folder)) {
        RestoreMapping(before);
        SetMessage(message, QStringLiteral("Invalid path: %1").arg(folder));
        return false;
    }
    if (!SaveWorkingFolderMap(message)) {
        RestoreMapping(before);
        return false;
    }
    return true;
}
