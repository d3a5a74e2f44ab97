// A window built with the organizer's docked form: the panel fills the organizer column and
// lists the project's media; presenting a bucket shows no floating card.
#include "preview/FakeEnginePorts.h"
#include "preview/QuietEngine.h"
#include "preview/WidgetEnginePort.h"

#include "app/DocumentSession.h"
#include "app/MainWindow.h"
#include "app/RecoveryStore.h"
#include "document/ProjectDocument.h"
#include "library/OrganizerBucket.h"
#include "organizer/FloatingOrganizerCard.h"
#include "organizer/FloatingOrganizerHost.h"
#include "organizer/OrganizerPanel.h"
#include "preview/PreviewEngine.h"

#include <QDockWidget>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::app;

// Builds a real main window in one organizer form or the other and sends both the same trigger,
// setBucket on the organizer card model. Docked, the window must have a panel in its dock and no
// card; floating, it must have no panel and a card must appear. The windows run on a quiet preview
// engine, and their recovery store and user settings are pointed into the temporary folder. Each
// case deletes its own window at the end.
class DockedOrganizerTest : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    // The session starts from a new document without a package path and is moved into the window.
    // The QPointer returned only watches the window and does not own it, so the caller has to
    // delete it.
    QPointer<MainWindow> makeWindow(organizer::OrganizerForm form)
    {
        auto session = std::make_unique<DocumentSession>(ProjectDocument::createNew(), std::nullopt,
                                                         QStringLiteral("Untitled"),
                                                         RecoveryStore(m_dir.filePath(QStringLiteral("Recovery"))));
        ControllerServices services;
        services.makeEngine = kinora::testing::quietEngine<WidgetPort>;
        return new MainWindow(std::move(session), std::move(services), nullptr, form);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Must run before the first window is made: setPath does not affect QSettings objects that
        // already exist, and without it the test would use the settings of whoever runs it.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("settings")));
    }

    void dockedFormShowsThePanelAndNoCard()
    {
        QPointer<MainWindow> window = makeWindow(organizer::OrganizerForm::docked);
        window->show();
        // The visibility and width checks below need a window that is on the screen and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        organizer::OrganizerPanel *panel = window->organizerPanel();
        QVERIFY(panel);
        QCOMPARE(window->organizerDock()->widget(), panel);
        QVERIFY(panel->isVisible());
        QVERIFY(window->organizerDock()->width() >= organizer::OrganizerPanel::kMinimumWidth);
        QVERIFY(window->organizerDock()->width() <= organizer::OrganizerPanel::kMaximumWidth);

        // An asset the document gains is listed.
        ProjectDocument::AssetEntry entry;
        entry.filename = QStringLiteral("Shot.png");
        entry.originalName = QStringLiteral("Shot.png");
        entry.mediaType = QStringLiteral("image/png");
        QVERIFY(window->session().document()->addAsset(entry, AssetBytes(QByteArray("png"))));
        // The key is "asset:" followed by the entry's filename. The panel may list it only after
        // further events, hence the retry.
        QTRY_VERIFY(panel->listedKeys().contains(QStringLiteral("asset:Shot.png")));

        // The strip or the timeline presenting a bucket brings up no card.
        window->organizerCard().setBucket(library::OrganizerBucket::music);
        // Gives a card that would be created by a queued event its chance to appear before the two
        // checks for none.
        QCoreApplication::processEvents();
        QVERIFY(!window->organizerHost()->card());
        QVERIFY(!window->findChild<organizer::FloatingOrganizerCard *>());
        delete window.data();
    }

    void floatingFormIsTheDefault()
    {
        QPointer<MainWindow> window = makeWindow(organizer::OrganizerForm::floating);
        window->show();
        QVERIFY(!window->organizerPanel());
        window->organizerCard().setBucket(library::OrganizerBucket::music);
        // The counterpart of the docked case: the same call does bring up a card here, so its
        // absence there comes from the form.
        QTRY_VERIFY(window->organizerHost()->card());
        delete window.data();
    }
};

KINORA_TEST_MAIN(DockedOrganizerTest)
#include "tst_docked_organizer.moc"
