#pragma once

#include <QAbstractItemModel>
#include <QBrush>
#include <QColor>
#include <QIcon>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class CProjectTreeModel;

// One project row to insert: its name, icon pair, text colour and the rows below it. An unread row
// stands for a project whose sub-projects the cache has not read yet: it shows an expand button
// without rows below it.
struct CProjectTreeRow
{
    QString name;
    int imageBase = 0;
    std::optional<QColor> colour;
    std::vector<CProjectTreeRow> children;
    bool unread = false;
};

// One project node of the tree. Nodes are owned by their parent; the model alone changes them, so that
// every change reaches the views. A top-level node has no parent().
class CProjectTreeNode
{
public:
    const QString& text() const { return m_name; }
    int rowCount() const { return static_cast<int>(m_children.size()); }
    CProjectTreeNode* child(int row) const;
    CProjectTreeNode* parent() const;
    int row() const { return m_row; }
    int ImageBase() const { return m_imageBase; }
    bool Unread() const { return m_unread; }
    QBrush foreground() const { return m_colour ? QBrush(*m_colour) : QBrush(); }
    QVariant data(int role) const;
    QModelIndex index() const;

private:
    friend class CProjectTreeModel;

    QString m_name;
    std::optional<QColor> m_colour;
    int m_imageBase = 0;
    bool m_unread = false;
    int m_row = 0;
    CProjectTreeNode* m_parent = nullptr;
    const CProjectTreeModel* m_model = nullptr;
    std::vector<std::unique_ptr<CProjectTreeNode>> m_children;
};

// The project tree's rows: typed nodes (name, icon pair, text colour) owned by the model. Children
// arrive in one insertion per call and leave in one removal, so that expanding a project of tens of
// thousands of sub-projects costs one view update. Children sort by their case-folded names with a
// stable sort. Names are plain display text. User-interface thread only.
class CProjectTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    static constexpr int ImageBaseRole = Qt::UserRole + 1;

    explicit CProjectTreeModel(QObject* parent = nullptr);
    ~CProjectTreeModel() override;

    // The first top-level node, or null when the tree is empty.
    CProjectTreeNode* TopNode() const;
    CProjectTreeNode* NodeFromIndex(const QModelIndex& index) const;
    QModelIndex IndexOf(const CProjectTreeNode* node) const;

    // parent null means the top level. Returns the first inserted node (null when rows is empty).
    CProjectTreeNode* AppendRows(CProjectTreeNode* parent, std::vector<CProjectTreeRow> rows);
    void RemoveRows(CProjectTreeNode* parent, int first, int count);
    void RemoveAllChildren(CProjectTreeNode* parent);
    void Clear();
    void SetName(CProjectTreeNode* node, const QString& name);
    void SetDecoration(CProjectTreeNode* node, int imageBase, std::optional<QColor> colour);
    void SortChildren(CProjectTreeNode* parent);
    // Marks whether the node's project is unread: it offers expanding while it has no rows.
    void SetUnread(CProjectTreeNode* node, bool unread);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    CProjectTreeNode* Parent(CProjectTreeNode* parent) const { return parent ? parent : m_root.get(); }
    void Attach(CProjectTreeNode* parent, CProjectTreeRow&& row);
    const QIcon& IconFor(int imageBase) const;

    std::unique_ptr<CProjectTreeNode> m_root;
    mutable std::array<QIcon, 8> m_icons;
};
