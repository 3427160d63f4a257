/*
 * Loads, edits and rewrites the binding file of one folder at a time. Load splits the bytes into
 * lines and ParseLines groups them into three-line entries; SetProjectEntry replaces or appends an
 * entry in memory, and Save builds the whole file anew from the entries. UpdateSccBinding drives
 * this for a run of handled files: while the repository project stays the same it just sets
 * entries, and when it changes it saves the old file, then points the object at the next one and
 * loads that. Entries stay in memory until a Save.
 */
#include "workspace/scc_project_file.h"

#include "foundation/completed_message.h"
#include "foundation/file_attributes.h"
#include "foundation/kv_exception.h"
#include "foundation/local_file_ops.h"
#include "platform/atomic_file_writer.h"

#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Written without the dot and compared without regard to case, so "sln" and "SLN" are one
// extension.
constexpr const char* kProjectExtensions[] = {
    "DSP",
    "VBP",
    "PJX",
    "SLN",
    "VJP",
    "DBP",
    "VAP",
    "VUP",
    "VIP",
    "csproj",
    "vbproj",
    "vjsproj",
    "vdproj",
    "etp",
    "vcproj",
    "actproj",
    "ssmssqlproj",
    "ssmssln",
};

void SetMessage(QString& message, const QString& text)
{
    message = text;
}

// The 8-bit text of a line: UTF-8, or Windows-1252 for bytes that are not UTF-8.
QString DecodeLine(const QByteArray& bytes)
{
    // Stateless makes a multi-byte sequence cut off at the end of the line count as an error
    // instead of being held for a next call. The result goes into a QString at once because the
    // decoder works only on that conversion; hasError has nothing to report before it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // The byte E9 followed by a plain letter is not UTF-8 and becomes "é" here. Qt may lack this
    // codec, and Latin-1, which accepts every byte, then takes its place.
    QStringDecoder cp1252("Windows-1252");
    return cp1252.isValid() ? QString(cp1252.decode(bytes)) : QString::fromLatin1(bytes);
}

bool StartsWithNoCase(const QString& line, const char* prefix, qsizetype minimumLength)
{
    return line.size() >= minimumLength && line.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

// The minimum of three characters keeps "[]", a section without a name, from counting.
bool IsSectionLine(const QString& line)
{
    return line.size() >= 3 && line.front() == u'[' && line.back() == u']';
}

// The key alone has 12 characters; asking for 13 means that something must follow it.
// IsProjectLine does the same with 16 and 17.
bool IsAuxLine(const QString& line)
{
    return StartsWithNoCase(line, "SCC_Aux_Path", 13);
}

bool IsProjectLine(const QString& line)
{
    return StartsWithNoCase(line, "SCC_Project_Name", 17);
}

// Used when Save fails, to put the flag back on the file that is still there. A missing file is
// skipped, and an exception from the attribute calls ends here, so that Save can still report its
// own error.
void MarkReadOnly(const QString& path)
{
    try {
        if (GetDiskFileAttributes(path) != INVALID_FILE_ATTRIBUTES)
            SetDiskFileAttributes(path, FILE_ATTRIBUTE_READONLY);
    } catch (const CKVException&) {
        // the flag is a courtesy to the development environment
    }
}

} // namespace

CSccProjectFile::CSccProjectFile() = default;

CSccProjectFile::~CSccProjectFile() = default;

void CSccProjectFile::SetConnectionInfo(
    const QString& serverName, int32_t port, const QString& thirdText, const QString& projectName)
{
    m_serverName = serverName;
    m_portText = QString::number(port);
    m_thirdText = thirdText;
    m_projectName = projectName;
}

bool CSccProjectFile::IsProjectFile(const QString& name)
{
    // The last dot counts: "app.test.sln" has the extension "sln", and a name ending in a dot has
    // an empty one that matches nothing.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    const QString extension = name.mid(dot + 1);
    for (const char* known : kProjectExtensions) {
        if (extension.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Returns the index of the first match or -1. Brackets, outer blanks and case are ignored, so "[
// App.sln ]" is found by "app.sln" and a section written by another tool is replaced, not doubled.
int CSccProjectFile::FindEntry(const QString& name) const
{
    const QString wanted = name.trimmed();
    for (size_t i = 0; i < m_entries.size(); ++i) {
        QString section = m_entries[i].sectionLine;
        section.remove(u'[');
        section.remove(u']');
        if (section.trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

bool CSccProjectFile::SetProjectEntry(const QString& fileName, QString& message)
{
    if (!IsProjectFile(fileName))
        return false;
    // The lines take the project name held at this moment, so SetConnectionInfo must have run for
    // the current project before.
    Entry entry {QStringLiteral("[%1]").arg(fileName), QStringLiteral("SCC_Aux_Path = ") + m_auxPath,
        QStringLiteral("SCC_Project_Name = ") + m_projectName};
    const int index = FindEntry(fileName);
    if (index < 0)
        m_entries.push_back(std::move(entry));
    else
        m_entries[static_cast<size_t>(index)] = std::move(entry);
    SetMessage(message, CompletedMessage());
    return true;
}

// --- reading

bool CSccProjectFile::ReadLine(const QByteArray& bytes, qsizetype& position, QString& line)
{
    // A line ends at CR LF. CR bytes are never collected, while an LF without a CR before it stays
    // in the text as an ordinary byte. Bytes are decoded once the line is complete, so that no
    // multi-byte character is split.
    QByteArray collected;
    bool afterCr = false;
    while (position < bytes.size()) {
        const char byte = bytes.at(position++);
        if (byte == '\r') {
            afterCr = true;
            continue;
        }
        if (byte == '\n' && afterCr) {
            line = DecodeLine(collected);
            return true;
        }
        afterCr = false;
        collected.append(byte);
    }
    return false;
}

void CSccProjectFile::ParseLines()
{
    QStringList kept;
    for (const QString& line : std::as_const(m_lines)) {
        if (IsSectionLine(line) || IsAuxLine(line) || IsProjectLine(line))
            kept.append(line);
    }
    // Blank and unknown lines are already gone, so they cannot separate the three lines of an
    // entry. The window moves one line at a time to recover after an incomplete group: for section
    // A, section B, aux, project, the window at 0 fails and the one at 1 yields B.
    for (qsizetype i = 0; i + 2 < kept.size(); ++i) {
        if (IsSectionLine(kept[i]) && IsAuxLine(kept[i + 1]) && IsProjectLine(kept[i + 2]))
            m_entries.push_back({kept[i], kept[i + 1], kept[i + 2]});
    }
}

bool CSccProjectFile::Load(QString& message)
{
    // Both lists are emptied before the file is opened, so a failed load never leaves entries of
    // the previous folder behind.
    m_lines.clear();
    m_entries.clear();
    QFile file(m_filePath);
    if (m_filePath.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        SetMessage(message, QStringLiteral("Error opening SCC file ") + m_filePath);
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        m_lines.clear();
        SetMessage(message, QStringLiteral("Error reading SCC file"));
        return false;
    }
    qsizetype position = 0;
    QString line;
    while (ReadLine(bytes, position, line))
        m_lines.append(line);
    SetMessage(message, CompletedMessage());
    ParseLines();
    return true;
}

// --- writing

bool CSccProjectFile::Save(QString& message)
{
    // Without entries the disk is not touched: no file is created, and one that exists stays as it
    // is.
    if (m_entries.empty()) {
        SetMessage(message, CompletedMessage());
        return true;
    }
    QByteArray image;
    const char* lineEnd = "\r\n";
    image.append(kHeaderLine).append(lineEnd).append(lineEnd);
    // Only complete entries are written, so lines that ParseLines could not group are not carried
    // over. Text read as Windows-1252 goes out as UTF-8.
    for (const Entry& entry : m_entries) {
        for (const QString* line : {&entry.sectionLine, &entry.auxLine, &entry.projectLine})
            image.append(line->toUtf8()).append(lineEnd);
        image.append(lineEnd);
    }

    // The new file is made beside the old one and renamed over it, so that a crash or a full
    // disk never leaves half a binding file. It is read-only, as the development environments expect.
    CAtomicFileWriter::RemoveStaleTempFiles(m_filePath, CAtomicFileWriter::kUnlockedLeftoverAge);
    CAtomicFileWriter writer(m_filePath, CAtomicFileWriter::Mode::LessUmask(0444));
    if (writer.Open() != 0) {
        MarkReadOnly(m_filePath);
        SetMessage(message, QStringLiteral("Error opening SCC file ") + m_filePath);
        return false;
    }
    if (writer.Write(image) != 0 || writer.Commit() != 0) {
        MarkReadOnly(m_filePath);
        SetMessage(message, QStringLiteral("Error writing SCC file."));
        return false;
    }
    SetMessage(message, CompletedMessage());
    return true;
}

// --- the session's use

QString FileInFolderOf(const QString& localPath, const QString& fileName)
{
    const qsizetype slash = localPath.lastIndexOf(u'/');
    return slash < 0 ? fileName : localPath.left(slash + 1) + fileName;
}

void UpdateSccBinding(const QString& repositoryPath, const QString& localPath, QString& lastProject,
    CSccProjectFile& binding, const CSccConnectionInfo& connection)
{
    const qsizetype slash = repositoryPath.lastIndexOf(u'/');
    // "$/app/a.sln" gives the project "$/app" and the file "a.sln". "$/a.sln" gives just "$",
    // which the next step turns into the root's full form "$/".
    QString project = slash < 0 ? QString() : repositoryPath.left(slash);
    if (project == QLatin1String("$"))
        project = QStringLiteral("$/");
    const QString fileName = repositoryPath.mid(slash + 1);

    const QString bindingPath = FileInFolderOf(localPath, QLatin1String(CSccProjectFile::kFileName));

    QString ignored;
    if (project.compare(lastProject, Qt::CaseInsensitive) != 0) {
        // Must come before SetFilePath and Load: Save writes to the path the object still holds,
        // and Load discards the entries.
        if (!lastProject.isEmpty())
            binding.Save(ignored);
        binding.SetFilePath(bindingPath);
        binding.SetConnectionInfo(connection.serverName, connection.port, connection.thirdText, project);
        // A folder without a binding file makes this fail and leaves the object empty, which is
        // the right start for a new file, so the result is dropped.
        binding.Load(ignored);
        lastProject = project;
    }
    binding.SetProjectEntry(fileName, ignored);
}
