#include "WindowCommandRig.h"

namespace window_commands {

// Menu items the table cannot drive without a live web page.
const QStringList kNeedsLivePage{QStringLiteral("View/Show Web Inspector")};

void selectTitle(WindowRig &rig)
{
    rig.controller().setSelection(SelectedItem::element(rig.title.id));
}

void onlyTheTitle(WindowRig &rig)
{
    rig.scene->setElements({rig.title});
}

// Answers the next modal dialog once it shows: a file dialog with `path` (cancelled when
// empty).
void answerNextDialog(WindowRig &rig, const QString &path)
{
    auto *poll = new QTimer(rig.window);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [&rig, path, poll] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        poll->deleteLater();
        poll->stop();
        // Any kind of file dialog counts as one.
        rig.dialogs << (qobject_cast<QFileDialog *>(modal) ? QStringLiteral("QFileDialog")
                                                           : QLatin1String(modal->metaObject()->className()));
        if (auto *files = qobject_cast<QFileDialog *>(modal)) {
            if (path.isEmpty()) {
                files->reject();
            } else {
                kinora::testing::answerFileDialog(*files, path);
            }
        }
    });
    poll->start();
}

// A press, moves on the way and a release, carrying the held button as a user's drag does.
void dragAcross(QWidget *widget, QPointF from, QPointF to)
{
    const auto send = [widget](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

void requested(WindowRig &rig, const QString &what)
{
    QCOMPARE(rig.requests, QStringList{what});
}

// The card shows this bucket once its entrance ended, and the sidebar's row is selected.
Step cardShows(library::OrganizerBucket bucket)
{
    return [bucket](WindowRig &r) {
        QCOMPARE(r.window->organizerCard().bucket(), std::optional(bucket));
        QCOMPARE(r.window->organizerSidebar()->selection(), std::optional(bucket));
        organizer::FloatingOrganizerHost *host = r.window->organizerHost();
        QVERIFY(host->card());
        QCOMPARE(host->card()->bucket(), bucket);
        QTRY_VERIFY(host->card()->isVisible());
        QCOMPARE(host->card()->titleLabel()->text(), library::organizerBucketTitle(bucket));
    };
}

void titleDeleted(WindowRig &rig)
{
    QVERIFY(!rig.element(rig.title.id));
    QCOMPARE(rig.count(SceneElement::Kind::text), 0);
    QVERIFY(!rig.controller().selectedElementID());
    // The last text gone, the media beside it goes back to the middle.
    const std::optional<SceneElement> media = rig.element(rig.media.id);
    QVERIFY(media && media->framing && media->framing->spec);
    QCOMPARE(*media->framing->spec, PlacementPreset::preset(QStringLiteral("centered"))->spec);
    QVERIFY(rig.element(rig.model.id));
}

void titlePasted(WindowRig &rig)
{
    QCOMPARE(rig.count(SceneElement::Kind::text), 2);
    QCOMPARE(rig.scene->elements().last().text, rig.title.text);
    QVERIFY(rig.scene->elements().last().id != rig.title.id);
}

void titleCopied(WindowRig &rig)
{
    QVERIFY(QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("app.Plinkwave.Kinora.element")));
    QVERIFY(editing::ElementClipboard::shared().currentEntry());
    QCOMPARE(rig.scene->elements().size(), 3);
}

void titleSliced(WindowRig &rig)
{
    QCOMPARE(rig.count(SceneElement::Kind::text), 2);
    QVERIFY(rig.scene->elements().first().sliceGroupID);
}

void copyTitle(WindowRig &rig)
{
    selectTitle(rig);
    editing::ElementClipboard::shared().copy(rig.title, rig.controller().document());
}

Step playheadAt(double time)
{
    return [time](WindowRig &rig) { QCOMPARE(rig.project().globalTime(), time); };
}

Step playheadFrom(double time)
{
    return [time](WindowRig &rig) { rig.project().setGlobalTime(time); };
}

void addSecondScene(WindowRig &rig)
{
    rig.project().addScene(QStringLiteral("Scene 2"), 2.0);
}

ProjectDocument::AssetEntry storePicture(WindowRig &rig, const QString &name, const QByteArray &png)
{
    ProjectDocument::AssetEntry entry;
    entry.filename = name;
    entry.originalName = name;
    entry.mediaType = QStringLiteral("image/png");
    if (!rig.window->session().document()->addAsset(entry, AssetBytes(png)))
        qFatal("cannot store a picture");
    return entry;
}

// A picture of the document, dragged out of the organizer now.
library::OrganizerDragSlot::Started dragStoredPicture(WindowRig &rig)
{
    const ProjectDocument::AssetEntry entry = storePicture(rig, QStringLiteral("Dropped.png"), pngBytes(64, 36, QColor(30, 140, 200)));
    const std::optional<library::OrganizerItem> item = library::organizerItem(*rig.window->session().document(),
                                                                              entry.filename);
    return library::sharedOrganizerDragSlot().start(rig.window->windowId(), *item);
}

// Sends a drag's arrival and drop at `at` of `target`, as the desktop does.
bool dropOn(QWidget *target, QPointF at, const QMimeData &data)
{
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

void selectZoom(WindowRig &rig)
{
    rig.controller().setSelection(SelectedItem::zoomSegment(rig.zoom.id));
}

void selectCallout(WindowRig &rig)
{
    rig.controller().setSelection(SelectedItem::calloutSegment(rig.callout.id));
}

void pickInPage(WindowRig &rig, QJsonObject element)
{
    // The page names its compositions when it is built; the stand-in page is never built.
    if (!rig.scene->compositionID())
        rig.scene->setCompositionID(QStringLiteral("scene-0"));
    element.insert(QStringLiteral("compositionID"), *rig.scene->compositionID());
    QVERIFY(rig.port->listener);
    rig.port->listener->pageMessage(
        QJsonObject{{QStringLiteral("type"), QStringLiteral("elementSelected")}, {QStringLiteral("element"), element}});
    // The engine carries a page event out once the channel's call has returned.
    QTRY_VERIFY(rig.controller().engine().selectedElement());
}

inspector::InspectorContent inspectorShows(WindowRig &rig)
{
    return rig.window->inspectorPanel()->choice().content;
}

// The media has a recorded cursor: zooms may follow it.
void mediaFollowsCursor(WindowRig &rig)
{
    rig.scene->updateElements([&](QList<SceneElement> &list) {
        for (SceneElement &e : list) {
            if (e.id != rig.media.id)
                continue;
            ScreenContent content;
            content.type = ScreenContent::Kind::video;
            content.width = 1920;
            content.height = 1080;
            content.cursorSrc = QStringLiteral("plinkwave-asset://take.cursor.json");
            e.content = content;
        }
    });
}

// The playhead moved into the segment: its aiming sheet or region editor is being opened.
Step playheadInto(double start, double end)
{
    return [start, end](WindowRig &r) {
        QTRY_VERIFY(r.project().globalTime() > start && r.project().globalTime() < end);
    };
}

// Opens `target`'s context menu at `at` as a secondary click does and chooses the entry `what`.
void chooseFromContextMenu(QWidget *target, QPoint at, const QString &what)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
    QMenu *menu = nullptr;
    QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
    QAction *found = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->text() == what)
            found = action;
    }
    QVERIFY2(found, qPrintable(what));
    found->trigger();
    menu->close();
}

const std::vector<CommandRow> &commandTable()
{
    static const std::vector<CommandRow> all = [] {
        std::vector<CommandRow> joined;
        menuCommandRows(joined);
        stripCommandRows(joined);
        timelineCommandRows(joined);
        inspectorCommandRows(joined);
        organizerCommandRows(joined);
        return joined;
    }();
    return all;
}

} // namespace window_commands
