/*
 * Builds the context menus of project assets and favourites as lists of entries, and fills a QMenu
 * from them. Both menus take their scene section from one function, which is handed a resolver
 * instead of an asset: for a project asset it answers at once with the item, for a favourite it
 * imports the file first. Labels and enabled states are settled while the list is built. The work
 * sits in closures that run on a click, so these copy the item and watch the controller through a
 * QPointer; the host state and favourites are plain pointers and must outlive the menu.
 */
#include "organizer/OrganizerMenus.h"

#include "controller/MediaImport.h"
#include "controller/ProjectController.h"
#include "document/FavoritesStore.h"
#include "library/AssetContent.h"
#include "library/AssetQueries.h"
#include "library/AssetsIntoScenes.h"
#include "library/LibraryImports.h"
#include "library/MusicCommands.h"
#include "organizer/OrganizerServices.h"
#include "organizer/OrganizerHostState.h"
#include "platform/analytics/UsageAnalytics.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPointer>

namespace kinora::organizer {

using library::OrganizerItem;

namespace {

QString menusTr(const char *text)
{
    return QCoreApplication::translate("kinora::organizer::Menus", text);
}

OrganizerMenuEntry menuAction(const QString &label, std::function<void()> action)
{
    return {OrganizerMenuEntry::Role::action, label, true, std::move(action)};
}

// The empty action matters as much as the flag: fillMenu connects nothing for it.
OrganizerMenuEntry menuDisabled(const QString &label)
{
    return {OrganizerMenuEntry::Role::action, label, false, {}};
}

// An action on the resolved asset while the controller still lives.
using ResolvedAction = std::function<void(ProjectController &, const OrganizerItem &)>;
std::function<void()> onResolved(ProjectController &controller, const AssetResolver &resolve, ResolvedAction act)
{
    // The resolver is free to answer later than the click, so the guard is tested inside the
    // callback and not only on the way in. An empty item ends the action silently. `act` is copied
    // into the inner closure, not moved, so the entry can be triggered again.
    return [guard = QPointer<ProjectController>(&controller), resolve, act = std::move(act)] {
        resolve([guard, act](std::optional<OrganizerItem> item) {
            if (guard && item)
                act(*guard, *item);
        });
    };
}

// Gives the logo path the signature onResolved expects; an asset that yields no logo content adds
// nothing.
void addAsLogo(ProjectController &controller, const OrganizerItem &item)
{
    if (const std::optional<ScreenContent> content = library::logoContentForAsset(controller, item))
        addLogo(controller, *content);
}

} // namespace

OrganizerMenuEntries sceneDestinationEntries(OrganizerItem::Kind kind, const QString &mediaType,
                                             ProjectController &controller, AssetResolver resolve)
{
    OrganizerMenuEntries entries;
    const Project &project = controller.project();
    const ScenePtr scene = project.selectedScene();
    const bool image = kind == OrganizerItem::Kind::image;

    // The null test comes first, as the count is read through the scene. With no selected scene,
    // or no media element in it, the entry adds; from one element on it can only replace.
    if (!scene || scene->elementCount(SceneElement::Kind::media) < 1) {
        entries << menuAction(image ? menusTr("Add to Scene as Media") : menusTr("Add to Current Scene"),
                              onResolved(controller, resolve, &library::addOrganizerItemToCurrentScene));
    } else if (!library::selectedSceneMediaElement(project)) {
        entries << menuDisabled(menusTr("Scene media is sliced: replace from the timeline"));
    } else {
        entries << menuAction(image ? menusTr("Replace Media in Scene") : menusTr("Replace in Current Scene"),
                              onResolved(controller, resolve, &library::replaceSelectedSceneMedia));
    }

    // An exact comparison: image/png passes, while image/webp gets no logo entry at all.
    const bool logoType = mediaType == QLatin1String("image/png") || mediaType == QLatin1String("image/jpeg");
    // Unlike media, a logo has no entry without a selected scene, and the next line dereferences
    // it.
    if (image && logoType && scene) {
        if (scene->elementCount(SceneElement::Kind::logo) < 1)
            entries << menuAction(menusTr("Add to Scene as Logo"), onResolved(controller, resolve, &addAsLogo));
        else if (!library::selectedSceneLogoElement(project))
            entries << menuDisabled(menusTr("Scene logo is sliced: replace from the timeline"));
        else
            entries << menuAction(menusTr("Replace Logo in Scene"),
                                  onResolved(controller, resolve, &library::replaceSelectedSceneLogo));
    }

    entries << menuAction(menusTr("Add as New Scene"),
                          onResolved(controller, resolve, &library::addOrganizerItemAsNewScene));
    return entries;
}

bool useAsProjectMusic(ProjectController &controller, const OrganizerItem &item, QStringView source)
{
    const ProjectDocument *document = controller.document();
    if (!document || !item.isPlayableAudio())
        return false;
    // Looked up in the document again by file name, since a menu's item is a copy made when the
    // menu was built and the asset may be gone by now.
    const std::optional<library::MusicCandidate> candidate = library::musicCandidate(*document, item.filename);
    if (!candidate || !library::addMusic(controller, *candidate))
        return false;
    // Reached only after addMusic has succeeded, so failed attempts are not counted.
    analytics::trackEvent(QStringLiteral("music_added"), {{QStringLiteral("source"), source.toString()}});
    return true;
}

OrganizerMenuEntries assetMenuEntries(const OrganizerItem &item, OrganizerServices &env)
{
    OrganizerMenuEntries entries;
    ProjectController &controller = env.controller;
    switch (item.kind) {
    case OrganizerItem::Kind::image:
    case OrganizerItem::Kind::video:
        entries << sceneDestinationEntries(item.kind, item.mediaType, controller,
                                           [item](const auto &use) { use(item); });
        break;
    case OrganizerItem::Kind::audio:
        if (item.isPlayableAudio()) {
            entries << menuAction(menusTr("Use as Project Music"),
                                  [guard = QPointer<ProjectController>(&controller), item] {
                                      if (guard)
                                          useAsProjectMusic(*guard, item, u"menu");
                                  });
        } else {
            entries << menuDisabled(menusTr("Use as Project Music"));
        }
        break;
    case OrganizerItem::Kind::other: break;
    }
    entries << OrganizerMenuEntry::separator();
    // The closures below copy this pointer rather than refer to `env`, which is only a reference
    // parameter of this call.
    OrganizerHostState *state = &env.state;
    entries << menuAction(menusTr("Rename\u2026"), [state, item] { state->requestRename(item); });
    if (item.kind == OrganizerItem::Kind::image) {
        // Calling an empty std::function throws, hence the test inside the closure.
        entries << menuAction(menusTr("Replace File\u2026"), [choose = env.chooseReplacementFile, item] {
            if (choose)
                choose(item);
        });
    }
    entries << OrganizerMenuEntry{OrganizerMenuEntry::Role::destructive, menusTr("Delete\u2026"), true,
                                  [state, item] { state->setPendingDelete(item); }};
    return entries;
}

OrganizerMenuEntries favoriteMenuEntries(const FavoriteItem &item, bool added, OrganizerServices &env,
                                         std::function<void()> remove)
{
    OrganizerMenuEntries entries;
    ProjectController &controller = env.controller;
    FavoritesStore *favorites = &env.favorites;
    const QPointer<ProjectController> guard(&controller);
    // The copy is made only when an entry is chosen; its answer is kept while the window's
    // controller lives, whatever happens to the row meanwhile.
    const AssetResolver importFavorite = [guard, favorites, item](const auto &use) {
        if (guard)
            library::addFavoriteToProject(*guard, item, *favorites, guard.data(), use);
    };
    // Held by the project already, the same entries use the project's copy: the import
    // answers the listed asset of the same content instead of copying it again.
    if (!added)
        entries << menuAction(menusTr("Add to Project"), [importFavorite] { importFavorite([](auto) {}); });
    // Worked out from the media type, because a favourite has no OrganizerItem before its import.
    const OrganizerItem::Kind kind = library::organizerKindForMediaType(item.mediaType);
    if (kind == OrganizerItem::Kind::image || kind == OrganizerItem::Kind::video) {
        entries << sceneDestinationEntries(kind, item.mediaType, controller, importFavorite);
    } else if (kind == OrganizerItem::Kind::audio) {
        // A throwaway item with only the media type and kind filled in lets a favourite be judged
        // by the same rule as a project asset, without importing it first.
        if (OrganizerItem{{}, {}, item.mediaType, {}, {}, {}, 0, kind}.isPlayableAudio()) {
            entries << menuAction(menusTr("Use as Project Music"), [guard, importFavorite] {
                importFavorite([guard](std::optional<OrganizerItem> asset) {
                    if (guard && asset)
                        useAsProjectMusic(*guard, *asset, u"menu");
                });
            });
        } else {
            entries << menuDisabled(menusTr("Use as Project Music"));
        }
    }
    // A favourite of another kind that the project already holds has no entries so far; without
    // this test its menu would open with a separator.
    if (!entries.isEmpty())
        entries << OrganizerMenuEntry::separator();
    OrganizerHostState *state = &env.state;
    entries << menuAction(menusTr("Rename\u2026"), [state, item] { state->requestRename(item); });
    entries << OrganizerMenuEntry{OrganizerMenuEntry::Role::destructive, menusTr("Remove from Favorites"), true,
                                  std::move(remove)};
    return entries;
}

void fillMenu(QMenu &menu, const OrganizerMenuEntries &entries)
{
    for (const OrganizerMenuEntry &entry : entries) {
        if (entry.role == OrganizerMenuEntry::Role::separator) {
            menu.addSeparator();
            continue;
        }
        QAction *action = menu.addAction(entry.label);
        action->setEnabled(entry.enabled);
        if (entry.role == OrganizerMenuEntry::Role::destructive)
            action->setProperty("destructive", true);
        // `menu` is the context object, so the connection ends with it. The function is copied
        // into the connection, which lets the caller drop `entries` once this returns.
        if (entry.action)
            QObject::connect(action, &QAction::triggered, &menu, entry.action);
    }
}

} // namespace kinora::organizer
