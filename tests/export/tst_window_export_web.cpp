// The first export of a new document window, as a new user makes it: a moving recording is
// pasted into the new window's scene, and the export starts as soon as the preview shows it.
// The real window, controller and preview page under a virtual display; the movie is read
// back and must move where the recording moves. The project is made small (320 x 180, 10
// frames a second) so that a run takes seconds of drawing, not minutes. A PNG still exported
// from the window's sheet asks the desktop for nothing and leaves the floating organizer card
// drawn over the preview.
#include "MovieProbe.h"
#include "platform/ClipMaker.h"

#include "app/DocumentSession.h"
#include "app/MainWindow.h"
#include "app/RecoveryStore.h"
#include "app/OrganizerCardState.h"
#include "export/ExportSheet.h"
#include "organizer/FloatingOrganizerCard.h"
#include "organizer/FloatingOrganizerHost.h"
#include "preview/support/PageTestKit.h"
#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "document/ProjectDocument.h"
#include "export/ExportRun.h"
#include "model/Project.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::exporting;

namespace {

// Ceilings for a loaded machine, which builds the page's shaders slowly; an idle one takes a
// fraction of them.
constexpr int kWindowExportLoadTimeoutMs = 180000;
constexpr int kWindowExportTimeoutMs = 300000;
constexpr int kWindowExportWidth = 320;
constexpr int kWindowExportHeight = 180;
constexpr int kWindowExportFps = 10;
// One second of recording at twice the project's rate: every exported frame shows another
// picture of it.
constexpr int kMovingClipFrames = 20;
constexpr int kMovingClipFps = 20;
constexpr int kMovingClipWidth = 640;
constexpr int kMovingClipHeight = 360;

// A recording whose picture moves all the time: a white block crossing a dark screen.
QImage movingClipPicture(int index, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(QColor(40, 40, 40));
    QPainter painter(&image);
    const int side = height / 2;
    const int x = (width - side) * index / (kMovingClipFrames - 1);
    painter.fillRect(QRect(x, (height - side) / 2, side, side), Qt::white);
    return image;
}

// The largest change of a grid cell's luma between two frames.
int largestCellChange(const QVector<int> &a, const QVector<int> &b)
{
    int largest = 0;
    for (qsizetype i = 0; i < a.size() && i < b.size(); ++i)
        largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

} // namespace

// The folders and files the desktop was asked to open.
class FolderRequests : public QObject
{
    Q_OBJECT
public:
    QStringList opened;
public slots:
    void openUrl(const QUrl &url) { opened << url.toString(); }
};

class WindowExportWebTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    QString m_clip;
    QStringList m_printed;

    ExportServices services()
    {
        ExportServices s;
        s.track = [](const QString &, const analytics::EventProperties &) {};
        s.print = [this](const QString &line) { m_printed << line; };
        return s;
    }

    // A document window as "New" makes it, its project made small.
    QPointer<app::MainWindow> newWindow()
    {
        std::unique_ptr<ProjectDocument> document = ProjectDocument::createNew();
        Project *project = document->project();
        project->setWidth(kWindowExportWidth);
        project->setHeight(kWindowExportHeight);
        project->setFps(kWindowExportFps);
        auto session = std::make_unique<app::DocumentSession>(std::move(document), std::nullopt,
                                                              QStringLiteral("Untitled"),
                                                              app::RecoveryStore(m_temp.filePath(QStringLiteral("Recovery"))));
        QPointer<app::MainWindow> window = new app::MainWindow(std::move(session));
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->resize(1280, 800);
        window->show();
        return window;
    }

    // Closes the window, answering "Don't Save" for the pasted recording; true once it is gone.
    bool closeWithoutSaving(QPointer<app::MainWindow> &window)
    {
        if (!window)
            return true;
        QTimer::singleShot(0, this, [] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            for (QAbstractButton *button : box ? box->buttons() : QList<QAbstractButton *>()) {
                if (button->text().remove(QLatin1Char('&')) == QLatin1String("Don't Save"))
                    button->click();
            }
        });
        window->close();
        return QTest::qWaitFor([&window] { return window.isNull(); }, 30000);
    }

private slots:
    void initTestCase()
    {
        m_clip = m_temp.filePath(QStringLiteral("Moving Take.mov"));
        testing::ClipRecipe recipe;
        recipe.width = kMovingClipWidth;
        recipe.height = kMovingClipHeight;
        recipe.frames = kMovingClipFrames;
        recipe.timeBase = {1, kMovingClipFps};
        recipe.frameRate = {kMovingClipFps, 1};
        recipe.paint = movingClipPicture;
        const QString error = testing::writeClip(m_clip, recipe);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void firstExportMoves_data()
    {
        QTest::addColumn<ExportPreset>("preset");
        QTest::addColumn<bool>("transparent");
        QTest::addColumn<QString>("name");
        QTest::newRow("ProRes 4444, transparent") << ExportPreset::proRes4444 << true << "first.mov";
        QTest::newRow("H.264") << ExportPreset::h264 << false << "first.mp4";
    }

    void firstExportMoves()
    {
        QFETCH(ExportPreset, preset);
        QFETCH(bool, transparent);
        QFETCH(QString, name);

        QElapsedTimer clock;
        clock.start();
        QPointer<app::MainWindow> window = newWindow();
        // A failed check leaves no window behind to draw beside the next row's.
        const auto closing = qScopeGuard([this, &window] {
            if (!closeWithoutSaving(window))
                qWarning("the export's window did not close");
        });
        QVERIFY(QTest::qWaitForWindowExposed(window));
        ProjectController &controller = window->controller();
        const ScenePtr scene = controller.project().scenes().value(0);
        QVERIFY(scene);

        // Paste the recording's file, as copied in a file manager.
        auto *data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(m_clip)});
        QGuiApplication::clipboard()->setMimeData(data);
        QSignalSpy rebuilt(&controller.previewSync(), &PreviewSync::rebuildFinished);
        QTRY_VERIFY_WITH_TIMEOUT(window->pasteAction()->isEnabled(), 10000);
        window->pasteAction()->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(scene->elementCount(SceneElement::Kind::media) == 1 && !controller.isExtractingMedia(),
                                 kWindowExportLoadTimeoutMs);
        // The scene takes the recording's length.
        QCOMPARE(scene->duration(), 1.0);
        // The preview shows the recording: the export starts at once.
        QTRY_VERIFY_WITH_TIMEOUT(!rebuilt.isEmpty() && !controller.previewSync().isRebuilding()
                                     && !controller.previewSync().hasQueuedRebuild()
                                     && controller.engine().isProjectLoaded(),
                                 kWindowExportLoadTimeoutMs);
        QVERIFY(rebuilt.last().first().toBool());
        const qint64 shownMs = clock.elapsed();

        QTemporaryDir out;
        const QString path = out.filePath(name);
        m_printed.clear();
        QVERIFY(startExport(controller, {path, preset, transparent}, services()));
        QTRY_VERIFY_WITH_TIMEOUT(!controller.exportTask(), kWindowExportTimeoutMs);
        QVERIFY2(controller.exportCompleted(), qPrintable(controller.exportFailureMessage().value_or(m_printed.join('\n'))));
        qInfo("shown after %lld ms, exported in %lld ms", shownMs, clock.elapsed() - shownMs);

        const testing::MovieProbe probe = testing::probeMovie(path, 4, 4);
        QVERIFY2(probe.error.isEmpty(), qPrintable(probe.error));
        QCOMPARE(QSize(probe.width, probe.height), QSize(kWindowExportWidth, kWindowExportHeight));
        const int frames = kWindowExportFps; // the scene's one second
        QCOMPARE(probe.frames.size(), frames);
        QCOMPARE(probe.lumaGrid.size(), frames);
        // The recording's block crosses its screen, another picture of it in every frame: the
        // movie changes from each frame to the next, and its ends lie far apart. A movie that
        // does not follow its time holds one picture throughout.
        for (qsizetype i = 1; i < probe.lumaGrid.size(); ++i) {
            const int change = largestCellChange(probe.lumaGrid[i - 1], probe.lumaGrid[i]);
            QVERIFY2(change >= 3, qPrintable(QStringLiteral("frames %1 and %2 differ by %3 at most")
                                                 .arg(i - 1)
                                                 .arg(i)
                                                 .arg(change)));
        }
        const int ends = largestCellChange(probe.lumaGrid.first(), probe.lumaGrid.last());
        QVERIFY2(ends >= 30, qPrintable(QStringLiteral("the first and last frames differ by %1 at most").arg(ends)));
        // Outside the device, the scene's background or, transparent, nothing.
        for (qsizetype i = 0; i < probe.alphaAt.size(); ++i) {
            if (probe.alphaAt[i] >= 0)
                QVERIFY2(probe.alphaAt[i] == (transparent ? 0 : 255),
                         qPrintable(QStringLiteral("frame %1: alpha %2").arg(i).arg(probe.alphaAt[i])));
        }
        QCOMPARE(probe.alphaAt.first() >= 0, preset == ExportPreset::proRes4444);

        QVERIFY(closeWithoutSaving(window));
    }

    // A still exported through the window's sheet as the user does it; true once it is written.
    bool exportStillFromSheet(app::MainWindow &window, const QString &path)
    {
        window.setShowExportSheet(true);
        exporting::ExportSheet *sheet = nullptr;
        if (!QTest::qWaitFor([&] { return (sheet = window.findChild<exporting::ExportSheet *>()) != nullptr; }, 10000))
            return false;
        sheet->setDestinationPicker([path](QWidget *, const exporting::DestinationRequest &) { return path; });
        sheet->setMedium(exporting::ExportMedium::image);
        sheet->exportSelected();
        return QTest::qWaitFor([&path] { return QFile::exists(path); }, 60000);
    }

    // A window whose preview shows its page.
    QPointer<app::MainWindow> shownWindow()
    {
        QPointer<app::MainWindow> window = newWindow();
        if (!QTest::qWaitForWindowExposed(window))
            return window;
        ProjectController &controller = window->controller();
        // The callers check that it did.
        (void)QTest::qWaitFor(
            [&controller] { return controller.engine().isProjectLoaded() && !controller.previewSync().isRebuilding(); },
            kWindowExportLoadTimeoutMs);
        return window;
    }

    // The window's export card, once it says the export is complete, and its Done button.
    static QAbstractButton *completedCardDone(app::MainWindow &window, const QString &path)
    {
        QLabel *location = nullptr;
        QAbstractButton *done = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                location = window.findChild<QLabel *>(QStringLiteral("exportLocation"));
                done = window.findChild<QAbstractButton *>(QStringLiteral("exportDone"));
                return location && location->isVisible() && done && done->isVisible();
            },
            10000);
        if (!shown || !location->text().contains(QDir::toNativeSeparators(path)))
            return nullptr;
        auto *heading = window.findChild<QLabel *>(QStringLiteral("exportHeading"));
        auto *show = window.findChild<QAbstractButton *>(QStringLiteral("showInFolder"));
        return heading && heading->text() == QStringLiteral("Export completed") && show && show->isVisible() ? done
                                                                                                           : nullptr;
    }

    // Nobody asked to see the folder: a still written opens none, and the window's export card
    // says where it went, with Show in Folder, until Done.
    void aStillOpensNoFolder()
    {
        QPointer<app::MainWindow> window = shownWindow();
        const auto closing = qScopeGuard([this, &window] {
            if (!closeWithoutSaving(window))
                qWarning("the still's window did not close");
        });
        QVERIFY(window && window->controller().engine().isProjectLoaded());
        FolderRequests folders;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &folders, "openUrl");
        const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("still.png"));
        QVERIFY(exportStillFromSheet(*window, path));
        QCOMPARE(QImage(path).size(), QSize(kWindowExportWidth, kWindowExportHeight));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(folders.opened, QStringList());

        QAbstractButton *done = completedCardDone(*window, path);
        QVERIFY2(done, "no card says where the still went");
        QCOMPARE(window->controller().exportedFilePath(), std::optional<QString>(path));
        done->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window->controller().exportCompleted(), 60000);
        QCOMPARE(folders.opened, QStringList());
    }

    // After a still, the organizer card (here open beforehand) is still drawn over the preview
    // when its bucket is clicked again.
    void aStillLeavesTheCardOverThePreview()
    {
        QPointer<app::MainWindow> window = shownWindow();
        const auto closing = qScopeGuard([this, &window] {
            if (!closeWithoutSaving(window))
                qWarning("the still's window did not close");
        });
        QVERIFY(window && window->controller().engine().isProjectLoaded());
        QWidget *view = window->controller().engine().webView();
        QVERIFY(view && view->isVisible());
        const auto openCard = [window]() -> organizer::FloatingOrganizerCard * {
            window->organizerCard().setBucket(library::OrganizerBucket::images);
            organizer::FloatingOrganizerCard *card = window->organizerHost()->card();
            return card && QTest::qWaitFor([card] { return card->isVisible(); }, 10000) ? card : nullptr;
        };
        // The part of the card's body that lies over the preview, on the screen.
        const auto cardOverPreview = [view](organizer::FloatingOrganizerCard *card) {
            const int inset = organizer::FloatingOrganizerCard::kShadowMargin + 12;
            const QRect body(card->mapToGlobal(QPoint(inset, inset)), card->size() - QSize(2 * inset, 2 * inset));
            const QRect shown = body & QRect(view->mapToGlobal(QPoint(0, 0)), view->size());
            return shown.isEmpty() ? QImage()
                                   : QGuiApplication::primaryScreen()
                                         ->grabWindow(0, shown.x(), shown.y(), shown.width(), shown.height())
                                         .toImage()
                                         .convertToFormat(QImage::Format_RGB32);
        };
        organizer::FloatingOrganizerCard *card = openCard();
        QVERIFY(card);
        QImage before;
        // Once the card has come in and settled: two looks alike.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QImage now = cardOverPreview(card);
                const bool settled = !now.isNull() && now == before;
                before = now;
                return settled;
            },
            10000));
        QVERIFY2(!before.isNull(), "the card does not lie over the preview");

        QTemporaryDir out;
        QVERIFY(exportStillFromSheet(*window, out.filePath(QStringLiteral("still.png"))));
        // The export card says where the still went; the user closes it.
        QAbstractButton *done = completedCardDone(*window, out.filePath(QStringLiteral("still.png")));
        QVERIFY(done);
        done->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window->controller().exportCompleted(), 60000);

        // The bucket clicked again: the card shows whole, over the preview.
        window->organizerCard().setBucket(std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(!window->organizerHost()->card(), 60000);
        card = openCard();
        QVERIFY(card);
        double share = 1;
        QImage after;
        const bool whole = QTest::qWaitFor(
            [&] {
                after = cardOverPreview(card);
                share = preview::testkit::differingShare(after, before);
                return share < 0.02;
            },
            10000);
        QVERIFY2(whole, qPrintable(QStringLiteral("%1 of the card's %2 x %3 pixels over the preview look otherwise (%4 x %5 before)")
                                       .arg(share)
                                       .arg(after.width())
                                       .arg(after.height())
                                       .arg(before.width())
                                       .arg(before.height())));
    }
};

static int runWindowExportWeb(int argc, char **argv)
{
    // Settings, the recording's frames and caches go to private folders.
    QTemporaryDir profile;
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const QString folder = profile.filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        qputenv(name, QFile::encodeName(folder));
    }
    preview::registerPreviewSchemes();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("kinora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("window-export-web"));
    WindowExportWebTest test;
    return QTest::qExec(&test, argc, argv);
}
KINORA_TEST_ENTRY(runWindowExportWeb)

#include "tst_window_export_web.moc"
