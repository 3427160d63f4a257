#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// The binding file "MSSCCPRJ.SCC" that development environments read beside their project and
// solution files: one section per project file naming the repository project that holds it. The
// lines of the file are kept as text, so that entries other tools wrote survive a rewrite. Lives
// for one operation.
class CSccProjectFile
{
public:
    static constexpr const char* kFileName = "MSSCCPRJ.SCC";
    static constexpr const char* kHeaderLine = "SCC = This is a Source Code Control file.";

    struct Entry
    {
        QString sectionLine;
        QString auxLine;
        QString projectLine;
    };

    CSccProjectFile();
    virtual ~CSccProjectFile();

    void SetFilePath(const QString& path) { m_filePath = path; }
    QString GetFilePath() const { return m_filePath; }
    void SetConnectionInfo(
        const QString& serverName, int32_t port, const QString& thirdText, const QString& projectName);
    // Reads and parses the file; a file that cannot be read leaves the model empty.
    bool Load(QString& message);
    // Adds or replaces the entry of a project or solution file; false for other files.
    bool SetProjectEntry(const QString& fileName, QString& message);
    // Writes the file (read-only afterwards) through a temp file; no file for a model without entries.
    bool Save(QString& message);

    static bool IsProjectFile(const QString& name);
    int FindEntry(const QString& name) const;
    const std::vector<Entry>& GetEntries() const { return m_entries; }
    const QStringList& GetLines() const { return m_lines; }

private:
    // One line of the file; false at the end (text after the last CR LF is no line).
    static bool ReadLine(const QByteArray& bytes, qsizetype& position, QString& line);
    void ParseLines();

    std::vector<Entry> m_entries;
    QString m_filePath;
    QString m_auxPath;
    QString m_serverName;
    QString m_portText;
    QString m_thirdText;
    QString m_projectName;
    QStringList m_lines;
};

// The path of the file fileName in the folder of localPath (the text before its last '/'); a path
// without a folder gives fileName alone, in the current folder.
QString FileInFolderOf(const QString& localPath, const QString& fileName);

// What the session knows of its connection, for the binding files.
struct CSccConnectionInfo
{
    QString serverName;
    int32_t port = 0;
    QString thirdText;
};

// Keeps the binding file of the folder of one handled file: switches the binding object to the
// file's folder when its repository project changed (saving the previous file first) and sets the
// file's entry. The operation core saves the object once more after its last file.
void UpdateSccBinding(const QString& repositoryPath, const QString& localPath, QString& lastProject,
    CSccProjectFile& binding, const CSccConnectionInfo& connection);
