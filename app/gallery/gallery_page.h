// The gallery's pieces shared by every window family: where pages register, how a window is saved,
// and the throwaway settings and secret store the windows are shown with.
#pragma once

#include "platform/registry_store.h"
#include "platform/secret_store.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <map>

class QWidget;

using GalleryRender = std::function<bool(const QDir& folder)>;

// Every page by its picture name, in name order.
std::map<QString, GalleryRender>& GalleryPages();

// Registers pages from a family's own file: `const CGalleryPages pages{{"name", Render}, ...};`
// at namespace scope.
class CGalleryPages
{
public:
    CGalleryPages(std::initializer_list<std::pair<const QString, GalleryRender>> pages);
};

// Shows the window, lets it lay out and paint, and writes it to FOLDER/NAME.png; prints the layout
// faults found in it.
bool SaveGalleryPicture(QWidget& window, const QDir& folder, const QString& name);

// The same, with a title bar drawn above the window as the style draws one (bold caption, the
// window's buttons, the caption cut where the window is too narrow), for the windows whose caption
// must fit: the offscreen platform draws no frames.
bool SaveGalleryPictureWithTitleBar(QWidget& window, const QDir& folder, const QString& name);

// How many layout faults the pictures saved so far showed.
int GalleryLayoutFaultCount();

// Settings of the gallery's own, so that the windows look as on a first run and nothing is kept.
class CGalleryProfile
{
public:
    CGalleryProfile()
        : m_hive(m_folder.path(), RegistryHive::CurrentUser)
    { }
    CRegistryStore& Hive() { return m_hive; }

private:
    QTemporaryDir m_folder;
    CRegistryStore m_hive;
};

class CGalleryNoSecrets : public CSecretStore
{
public:
    SecretResult StoreSecret(const QString&, const QString&) override
    {
        return {SecretStatus::NoKeyring, {}, {}};
    }
    SecretResult ReadSecret(const QString&) override { return {SecretStatus::NoKeyring, {}, {}}; }
    SecretResult DeleteSecret(const QString&) override { return {SecretStatus::NoKeyring, {}, {}}; }
};
