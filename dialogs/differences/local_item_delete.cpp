#include "dialogs/differences/local_item_delete.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool IsStrictlyBelow(const fs::path& item, const fs::path& root)
{
    auto itemPart = item.begin();
    for (auto rootPart = root.begin(); rootPart != root.end(); ++rootPart, ++itemPart) {
        if (rootPart->empty())
            continue; // a trailing separator
        if (itemPart == item.end() || *itemPart != *rootPart)
            return false;
    }
    return itemPart != item.end();
}

// The item's place with its folders resolved but the item itself (perhaps a link) left as it is.
bool ResolvedPlace(const fs::path& path, fs::path& place, std::error_code& error)
{
    const fs::path absolute = fs::absolute(path, error);
    if (error)
        return false;
    const fs::path clean = absolute.lexically_normal();
    fs::path name = clean.filename();
    fs::path parent = clean.parent_path();
    if (name.empty()) { // written with a trailing separator
        name = parent.filename();
        parent = parent.parent_path();
    }
    if (name.empty() || name == "." || name == "..")
        return false;
    place = fs::weakly_canonical(parent, error) / name;
    return !error;
}

} // namespace

bool DeleteLocalItemUnder(const QString& root, const QString& path, QString& error)
{
    std::error_code code;
    const fs::path rootPlace = fs::weakly_canonical(fs::path(root.toStdString()), code);
    fs::path place;
    if (code || root.isEmpty() || !ResolvedPlace(fs::path(path.toStdString()), place, code)
        || !IsStrictlyBelow(place, rootPlace)) {
        error = QStringLiteral("%1 is not inside the working folder %2").arg(path, root);
        return false;
    }
    const fs::file_status status = fs::symlink_status(place, code);
    if (status.type() == fs::file_type::not_found)
        return true;
    if (status.type() != fs::file_type::symlink) {
        // A read-only file is deleted as well (its folder's rights decide); make it writable first so
        // the tree removal does not stop at it.
        fs::permissions(place, fs::perms::owner_write, fs::perm_options::add, code);
    }
    fs::remove_all(place, code); // removes links as links, never what they point at
    if (code) {
        error = QString::fromStdString(place.string()) + QStringLiteral(": ")
            + QString::fromStdString(code.message());
        return false;
    }
    return true;
}
