// The media panels: what each offers, and what a choice (or a cancel) does to the project.
#include "controller/ControllerRig.h"

#include "app/MediaPanels.h"
#include "library/OrganizerItem.h"
#include "controller/UndoManager.h"
#include "platform/analytics/AnalyticsClient.h"
#include "platform/analytics/LocalEndpoint.h"
#include "support/TestPictures.h"

#include <QBuffer>
#include <QImageWriter>
#include <QStandardPaths>
#include <QtTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::app;
using namespace kinora::testing;

namespace {

bool offers(const FilePanelRequest &request, const QString &pattern)
{
    return std::any_of(request.nameFilters.begin(), request.nameFilters.end(),
                       [&](const QString &filter) { return filter.contains(pattern); });
}

// A window's controller whose panels answer with `answer` and record what they were asked.
struct Window
{
    // The chooser captures `this` and reads `answer` when a panel asks, not now, so a test can
    // change the answer between calls.
    Window()
        : document(ProjectDocument::createNew()), rig(*document->project(), document.get()),
          panels(*rig.controller, nullptr, [this](const FilePanelRequest &request) {
              asked << request;
              return answer;
          })
    {
        rig.controller->setUndoManager(&undo);
    }

    Project &project() { return *document->project(); }

    // A failed write only warns and still returns the path. The file closes as the function
    // returns, so the bytes are flushed before a panel reads them.
    QString write(const QString &name, const QByteArray &bytes)
    {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qWarning() << "cannot write" << name;
        return file.fileName();
    }

    QTemporaryDir dir;
    // The order of these members matters: `rig` refers to the document's project, and `panels` to
    // the rig's controller. Destruction runs in reverse, so `undo` and the document outlive the
    // controller that uses them.
    std::unique_ptr<ProjectDocument> document;
    UndoManager undo;
    ControllerRig rig;
    QStringList answer;
    QList<FilePanelRequest> asked;
    MediaPanels panels;
};

} // namespace

class TestMediaPanels : public QObject
{
    Q_OBJECT

    LocalEndpoint *m_endpoint = nullptr;

    // Counts since the start of the run, leaving out events with another source; compare it with a
    // count taken earlier in the test.
    int mediaAddedFromPanel() const
    {
        const QList<QJsonObject> added = m_endpoint->eventsNamed(QStringLiteral("media_added"));
        return int(std::count_if(added.cbegin(), added.cend(), [](const QJsonObject &properties) {
            return properties.value(QStringLiteral("source")).toString() == QLatin1String("panel");
        }));
    }

private slots:
    void initTestCase()
    {
        // Sends the standard paths to test locations, away from the user's own settings and data.
        QStandardPaths::setTestModeEnabled(true);
        m_endpoint = LocalEndpoint::receivingAnalytics(this);
    }

    void whatEachPanelOffers()
    {
        const FilePanelRequest import = MediaPanels::importMediaRequest();
        QCOMPARE(import.title, QStringLiteral("Import Media"));
        QVERIFY(import.multipleFiles);
        for (const char *pattern : {"*.png", "*.jpg", "*.gif", "*.mov", "*.mp4", "*.mp3", "*.wav"})
            QVERIFY2(offers(import, QLatin1String(pattern)), pattern);

        const FilePanelRequest add = MediaPanels::addMediaRequest();
        QVERIFY(add.title.isEmpty());
        QVERIFY(!add.multipleFiles);
        QVERIFY(offers(add, QStringLiteral("*.png")) && offers(add, QStringLiteral("*.mov")));
        // Sound can be imported, but the panel that adds to the scene doesn't offer it.
        QVERIFY(!offers(add, QStringLiteral("*.mp3")));

        const FilePanelRequest logo = MediaPanels::replaceImageRequest();
        QVERIFY(!logo.multipleFiles);
        QVERIFY(offers(logo, QStringLiteral("*.png")) && offers(logo, QStringLiteral("*.jpeg")));
        // GIF is what tells this filter from the one for adding media; `replacingAnAssetsFile`
        // relies on that difference.
        QVERIFY(!offers(logo, QStringLiteral("*.gif")));
    }

    void importMediaCopiesTheChosenFiles()
    {
        Window w;
        // Counts are relative, so the test holds even if a new document already has entries.
        const int entries = int(w.document->assetEntries().size());
        w.panels.presentImportMediaPanel();
        QCOMPARE(w.asked.size(), 1);
        QCOMPARE(int(w.document->assetEntries().size()), entries);

        w.answer = {w.write(QStringLiteral("a.png"), pngBytes(4, 4)), w.write(QStringLiteral("b.wav"), "RIFF")};
        w.panels.presentImportMediaPanel();
        QCOMPARE(int(w.document->assetEntries().size()), entries + 2);
        // Entries are appended in the order chosen: starting from 0, a.png is entry 0 and b.wav
        // entry 1.
        QCOMPARE(w.document->assetEntries().at(entries + 1).originalName, QStringLiteral("b.wav"));
        // An import fills the library only; the scene stays empty.
        QVERIFY(w.project().selectedScene()->elements().isEmpty());
    }

    void addMediaAddsAndReports()
    {
        Window w;
        const int before = mediaAddedFromPanel();
        w.panels.presentAddMediaPanel();
        QVERIFY(w.project().selectedScene()->elements().isEmpty());

        w.answer = {w.write(QStringLiteral("shot.png"), pngBytes(64, 40))};
        w.panels.presentAddMediaPanel();
        QTRY_COMPARE(w.project().selectedScene()->elementCount(SceneElement::Kind::media), 1);
        QTRY_COMPARE(mediaAddedFromPanel(), before + 1);
    }

    void contextMenuReplaceOpensTheLogoPanel()
    {
        Window w;
        w.panels.installHooks();
        QVERIFY(w.rig.controller->hooks().replaceImage);
        QVERIFY(w.rig.controller->hooks().presentAddMediaPanel);
        w.answer = {w.write(QStringLiteral("logo.png"), pngBytes(100, 50))};
        w.panels.presentReplaceImagePanel();
        QTRY_COMPARE(w.project().selectedScene()->elements().size(), 1); // read in the background
        // A copy, so the old id and content are still there to compare after the replacement.
        const SceneElement logo = w.project().selectedScene()->elements().first();
        QCOMPARE(logo.kind, SceneElement::Kind::logo);

        w.answer = {w.write(QStringLiteral("other.jpg"), pngBytes(100, 50))};
        w.rig.controller->hooks().replaceImage(logo);
        QCOMPARE(w.asked.last().nameFilters, MediaPanels::replaceImageRequest().nameFilters);
        QTRY_VERIFY(w.project().selectedScene()->elements().first().content != logo.content);
        const SceneElement replaced = w.project().selectedScene()->elements().first();
        // The same id shows that the element was changed in place, not removed and added anew.
        QCOMPARE(replaced.id, logo.id);
        QCOMPARE(replaced.content->originalName, std::optional<QString>(QStringLiteral("other.jpg")));
        QCOMPARE(w.undo.undoActionName(), QStringLiteral("Replace Image"));
    }

    void replacingAnAssetsFile_data()
    {
        QTest::addColumn<bool>("logoShowsIt");
        QTest::newRow("shown as media") << false;
        QTest::newRow("shown by a logo") << true;
    }

    void replacingAnAssetsFile()
    {
        QFETCH(bool, logoShowsIt);
        Window w;
        w.answer = {w.write(QStringLiteral("first.png"), pngBytes(40, 20))};
        if (logoShowsIt)
            w.panels.presentReplaceImagePanel();
        else
            w.panels.presentAddMediaPanel();
        QTRY_COMPARE(w.project().selectedScene()->elements().size(), 1); // read in the background
        const SceneElement shown = w.project().selectedScene()->elements().first();
        const QString file = shown.content->src->mid(QStringLiteral("plinkwave-asset://").size());
        library::OrganizerItem item;
        item.filename = file;
        item.originalName = QStringLiteral("first.png");
        item.mediaType = QStringLiteral("image/png");
        item.kind = library::OrganizerItem::Kind::image;

        // Cancelled: nothing changes.
        w.answer = {};
        w.panels.presentReplaceAssetFilePanel(item);
        QCOMPARE(w.asked.last().title, QStringLiteral("Replace \u201Cfirst.png\u201D"));
        QVERIFY(!w.asked.last().multipleFiles);
        // The filter follows how the asset is shown: GIF is offered for the media row and refused
        // once a logo uses the file.
        QCOMPARE(offers(w.asked.last(), QStringLiteral("*.gif")), !logoShowsIt);
        QVERIFY(offers(w.asked.last(), QStringLiteral("*.png")) && offers(w.asked.last(), QStringLiteral("*.jpg")));
        QCOMPARE(w.project().selectedScene()->elements().first(), shown);

        w.answer = {w.write(QStringLiteral("second.jpg"), pngBytes(20, 40))};
        w.panels.presentReplaceAssetFilePanel(item);
        QTRY_COMPARE(w.project().selectedScene()->elements().first().content->originalName,
                     std::optional<QString>(QStringLiteral("second.jpg"))); // read in the background
        const SceneElement replaced = w.project().selectedScene()->elements().first();
        QCOMPARE(replaced.id, shown.id);
        QCOMPARE(replaced.content->originalName, std::optional<QString>(QStringLiteral("second.jpg")));
        // The first picture is 40 wide and the second 20, so a width of 20 proves the size was
        // read again from the new file.
        QCOMPARE(replaced.content->width, std::optional<qint64>(20));
        QCOMPARE(w.undo.undoActionName(), QStringLiteral("Replace Image"));

        // Only pictures are replaced this way.
        const int asked = int(w.asked.size());
        item.kind = library::OrganizerItem::Kind::video;
        w.panels.presentReplaceAssetFilePanel(item);
        // `answer` still names second.jpg, so the unchanged number of requests is what shows that
        // no panel opened for a video.
        QCOMPARE(int(w.asked.size()), asked);
    }
};

KINORA_TEST_MAIN(TestMediaPanels)
#include "tst_media_panels.moc"
