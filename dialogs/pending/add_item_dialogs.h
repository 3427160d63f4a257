#pragma once

#include "dialogs/kit/kv_dialog.h"

class CCommentBox;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// The file type an add sends, as the Add dialogs list it.
namespace AddFileType {
inline constexpr int Binary = 0;
inline constexpr int Mergeable = 1;
inline constexpr int AutoDetect = 2;
} // namespace AddFileType

// Add File: the comment and the file type for files being added. Opens with "Auto detect" every time.
class CDialogAddFile : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 147;
    static constexpr int MaxCommentLength = 1600;

    explicit CDialogAddFile(QWidget* parent);
    QString Comment() const;
    int FileType() const;

private:
    CCommentBox* m_comment = nullptr;
    QComboBox* m_type = nullptr;
};

// Add Folder: the comment, Recursive and the file type for a local folder added as a new project under
// projectPath; the comment label names the new project's path.
class CDialogAddFolder : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 148;
    static constexpr int MaxCommentLength = 1600;

    // recursive: the option "Recursive" as it stands now.
    CDialogAddFolder(const QString& projectPath, const QString& localFolder, bool recursive, QWidget* parent);
    QString Comment() const;
    bool Recursive() const;
    int FileType() const;
    // "$/" + name under the root, else project + "/" + name; name is the folder's last component.
    static QString NewProjectPath(const QString& projectPath, const QString& localFolder);

private:
    CCommentBox* m_comment = nullptr;
    QCheckBox* m_recursive = nullptr;
    QComboBox* m_type = nullptr;
};

// Asks for the name of a new file group (letters, digits and blanks) or file type (letters and
// digits only); OK stays disabled while the name is blank.
class CDialogAddFileGroup : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 195;

    CDialogAddFileGroup(bool group, QWidget* parent);
    // The name as typed, blanks at either end included.
    QString Name() const;
    // Whether the trimmed name is acceptable; otherwise the message to show.
    static bool IsAcceptableName(const QString& name, bool group, QString& message);

protected:
    int HelpPage() const override { return m_group ? 1 : 2; }

private:
    void OnOK();

    bool m_group;
    QLineEdit* m_name = nullptr;
    QPushButton* m_ok = nullptr;
};
