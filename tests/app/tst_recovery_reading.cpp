// Recover where it must read files to prove them the project's: the window that says what it
// reads, with Cancel, which keeps the copy for the next start; the words that say why a file was
// not taken; and the copy of an edit, written on time while a large recording's bytes are read.
#include "preview/QuietEngine.h"
#include "preview/WidgetEnginePort.h"

#include "app/DocumentSession.h"
#include "app/DocumentWindows.h"
#include "app/MainWindow.h"
#include "app/PlaceTakenAfterACrash.h"
#include "app/RecoveryReadingWindow.h"
#include "app/RecoveryStore.h"
#include "document/ProjectDocument.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include "support/TestMain.h"

#include <unistd.h>

using namespace kinora;
using namespace kinora::app;

namespace {

const QString kRecording = QStringLiteral("rec.mov");
const QString kShown = QStringLiteral("Take 1");
// A recording far longer than a second's reading; sparse, so that it takes no room on the disk.
constexpr qint64 kLongRecording = qint64(32) << 30;

// A package at `original` with one recording of 2 MiB, or of `size` bytes of which all but the
// first 2 MiB are a hole.
bool makeProject(const QString &original, qint64 size = 0)
{
    std::unique_ptr<ProjectDocument> document = ProjectDocument::createNew();
    if (!document->setAsset(kRecording, QByteArray(2 * 1024 * 1024, 'r'))
        || !document->appendAssetEntry({kRecording, kShown, QStringLiteral("video/quicktime"), {}, {}, {}})
        || !document->save(original))
        return false;
    return size == 0 || ::truncate(QFile::encodeName(original + QStringLiteral("/assets/") + kRecording).constData(), size) == 0;
}

QJsonObject leftRecordOf(const QString &copyFolder)
{
    return QJsonDocument::fromJson(test::readBytes(copyFolder + QStringLiteral("/leftFiles.json")))
        .object()
        .value(QStringLiteral("files"))
        .toObject()
        .value(kRecording)
        .toObject();
}

// The copy of the opened project at `original`, written once and left as a crashed process leaves
// it in `restartedRoot`, its recording recorded under another device number (the disk came back
// under another one), with bytes `digest` (64 hex digits) where given: Recover proves the
// recording by reading it whole.
bool leaveACopyToProve(const QString &original, const QString &copyRoot, const QString &restartedRoot,
                       const QString &digest = {})
{
    Result<std::unique_ptr<ProjectDocument>, DocumentError> opened = ProjectDocument::open(original);
    if (!opened)
        return false;
    (*opened)->project()->setFps(24);
    RecoveryCopy copy(RecoveryStore(copyRoot), opened->get());
    copy.setDescription(original, QStringLiteral("Long Take"));
    copy.setDelay(std::chrono::milliseconds(0));
    QSignalSpy written(&copy, &RecoveryCopy::written);
    copy.noteEdited();
    if (!written.wait(60'000) || !written.first().first().toBool())
        return false;
    if (digest.isEmpty() && !QTest::qWaitFor([&copy] { return copy.recordsEveryFilesBytes(); }, 120'000))
        return false;
    const QString restarted = RecoveryStore(restartedRoot).folderOf(copy.id());
    if (!test::copyFolder(RecoveryStore(copyRoot).folderOf(copy.id()), restarted)
        || !test::writeAsTheRestartFindsIt(test::RecordAfterARestart::kOtherDevice, restarted + QStringLiteral("/info.json"),
                                           original + QStringLiteral("/assets/") + kRecording))
        return false;
    if (digest.isEmpty())
        return true;
    QJsonObject left = QJsonDocument::fromJson(test::readBytes(restarted + QStringLiteral("/leftFiles.json"))).object();
    QJsonObject files = left.value(QStringLiteral("files")).toObject();
    QJsonObject file = files.value(kRecording).toObject();
    file.insert(QStringLiteral("blake2b256"), digest);
    files.insert(kRecording, file);
    left.insert(QStringLiteral("files"), files);
    return test::writeBytes(restarted + QStringLiteral("/leftFiles.json"), QJsonDocument(left).toJson());
}

// A project with a recording of 2 MiB in `dir`, and its copy as leaveACopyToProve leaves it in
// `store`, claimed as the next start claims it.
bool claimACopyToProve(const QTemporaryDir &dir, const RecoveryStore &store, std::vector<ClaimedRecovery> &claimed)
{
    const QString original = dir.filePath(QStringLiteral("a.kinora"));
    if (!makeProject(original) || !leaveACopyToProve(original, dir.filePath(QStringLiteral("Recovery")), store.root()))
        return false;
    claimed = store.claimOrphans();
    return claimed.size() == 1;
}

MainWindow *standInWindow(std::unique_ptr<DocumentSession> session)
{
    ControllerServices services;
    services.makeEngine = kinora::testing::quietEngine<WidgetPort>;
    return new MainWindow(std::move(session), std::move(services));
}

// Answers the recovery offer with Recover, and does `act` to the reading window once it shows
// something read, keeping what it showed.
class ReadingWatch : public QObject
{
public:
    explicit ReadingWatch(std::function<void(RecoveryReadingWindow &)> act) : m_act(std::move(act))
    {
        connect(&m_poll, &QTimer::timeout, this, &ReadingWatch::look);
        m_poll.start(10);
        m_since.start();
    }
    QString shown;
    qint64 shownAfterMs = -1;
    int valueShown = -1;
    bool reachable = false;
    QStringList otherBoxes;

private:
    void look()
    {
        QWidget *modal = QApplication::activeModalWidget();
        // The offer answered Recover; any other box, as the user would, with its default.
        if (auto *box = qobject_cast<QMessageBox *>(modal); box && box->isVisible()) {
            if (box->windowTitle() != QLatin1String("Recover Unsaved Changes")) {
                otherBoxes.append(box->windowTitle());
                box->defaultButton() ? box->defaultButton()->click() : box->accept();
                return;
            }
            for (QAbstractButton *button : box->buttons()) {
                if (button->text().remove(QLatin1Char('&')) == QLatin1String("Recover")) {
                    m_recoverAt = m_since.elapsed();
                    button->click();
                }
            }
            return;
        }
        auto *window = qobject_cast<RecoveryReadingWindow *>(modal);
        if (!window || !window->isVisible() || m_acted)
            return;
        if (shownAfterMs < 0)
            shownAfterMs = m_since.elapsed() - m_recoverAt;
        const QString text = window->labelText();
        if (!text.contains(kShown) || window->value() <= 0)
            return; // not yet past its first block
        shown = text;
        valueShown = window->value();
        auto *cancel = window->findChild<QPushButton *>();
        reachable = cancel && cancel->focusPolicy() & Qt::TabFocus && !cancel->accessibleName().isEmpty()
            && !window->findChild<QProgressBar *>()->accessibleName().isEmpty();
        m_acted = true;
        m_act(*window);
    }

    std::function<void(RecoveryReadingWindow &)> m_act;
    QTimer m_poll;
    QElapsedTimer m_since;
    qint64 m_recoverAt = 0;
    bool m_acted = false;
};

} // namespace

class RecoveryReadingTest : public QObject
{
    Q_OBJECT

private slots:
    // The alert names each file under the reason that holds for it, and says which are still in
    // the package.
    void theAlertSaysWhyForEachFile_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("why");
        QTest::addColumn<bool>("stillThere");
        QTest::newRow("gone") << int(NotTakenReason::gone) << "The project was moved, or these files were deleted" << false;
        QTest::newRow("other bytes") << int(NotTakenReason::otherBytes) << "hold other contents than the project had"
                                     << true;
        QTest::newRow("not proven") << int(NotTakenReason::notProven)
                                    << "does not record which folder the project was opened from" << true;
        QTest::newRow("another folder") << int(NotTakenReason::otherFolder)
                                        << "is not the one it was opened from" << true;
        QTest::newRow("unreadable") << int(NotTakenReason::unreadable) << "could not be read" << true;
    }
    void theAlertSaysWhyForEachFile()
    {
        QFETCH(int, reason);
        QFETCH(QString, why);
        QFETCH(bool, stillThere);
        // The row's file beside one gone, each under its own words.
        const QList<RecoveryStore::NotTaken> notTaken{{QStringLiteral("<b>Take 1</b>"), NotTakenReason(reason)},
                                                      {QStringLiteral("Logo"), NotTakenReason::gone}};
        const QString text = filesNotRecoveredText(notTaken);
        const QStringList paragraphs = text.split(QStringLiteral("\n\n"));
        QCOMPARE(paragraphs.size(), NotTakenReason(reason) == NotTakenReason::gone ? 1 : 2);
        const QString &own = *std::find_if(paragraphs.cbegin(), paragraphs.cend(),
                                           [](const QString &paragraph) { return paragraph.contains("<b>Take 1</b>"); });
        QVERIFY2(own.contains(why), qPrintable(own));
        QCOMPARE(own.contains(QStringLiteral("still where they were")), stillThere);
        QCOMPARE(own.contains(QStringLiteral("Logo")), NotTakenReason(reason) == NotTakenReason::gone);
    }

    // Recover proves a recording under another device number by reading it whole, saying how far
    // it has come; cancelled, it stops, reads no further and leaves the copy.
    void readingIsSaidAndCanBeCancelled()
    {
        QTemporaryDir dir;
        const RecoveryStore store(dir.filePath(QStringLiteral("restarted")));
        std::vector<ClaimedRecovery> claimed;
        QVERIFY(claimACopyToProve(dir, store, claimed));

        RecoveryReading cancelled;
        cancelled.cancel();
        Result<RecoveryStore::RecoveredContents, DocumentError> stopped = store.readCopy(claimed.front().info, cancelled);
        QVERIFY(!stopped);
        QCOMPARE(stopped.error().kind, DocumentError::Kind::cancelled);
        QVERIFY(cancelled.progress().done < cancelled.progress().total);
        QVERIFY(QFileInfo(store.packageOf(claimed.front().info.id)).isDir());

        RecoveryReading reading;
        Result<RecoveryStore::RecoveredContents, DocumentError> read = store.readCopy(claimed.front().info, reading);
        QVERIFY(read);
        QVERIFY(read->contents.assets.contains(kRecording));
        QCOMPARE(read->notTaken, QList<RecoveryStore::NotTaken>());
        QCOMPARE(reading.progress().file, kShown);
        QCOMPARE(reading.progress().total, qint64(2 * 1024 * 1024));
        QCOMPARE(reading.progress().done, reading.progress().total);
    }

    // A file that neither the folder at the place nor the copy's record proves the project's is
    // said as such: the copy records no folder, or the one at the place is another.
    void aFileNothingProvesIsSaidWhy_data()
    {
        QTest::addColumn<bool>("folderRecorded");
        QTest::addColumn<int>("reason");
        QTest::newRow("another folder at the place") << true << int(NotTakenReason::otherFolder);
        QTest::newRow("no folder recorded") << false << int(NotTakenReason::notProven);
    }
    void aFileNothingProvesIsSaidWhy()
    {
        QFETCH(bool, folderRecorded);
        QFETCH(int, reason);
        QTemporaryDir dir;
        const RecoveryStore store(dir.filePath(QStringLiteral("restarted")));
        std::vector<ClaimedRecovery> claimed;
        QVERIFY(claimACopyToProve(dir, store, claimed));
        // Killed before the recording's bytes were worked out.
        RecoveryInfo info = claimed.front().info;
        QVERIFY(info.leftFiles && info.leftFiles->contains(kRecording) && info.originalFolder);
        (*info.leftFiles)[kRecording].bytes.reset();
        if (!folderRecorded)
            info.originalFolder.reset();
        Result<RecoveryStore::RecoveredContents, DocumentError> read = store.readCopy(info);
        QVERIFY(read);
        QCOMPARE(read->notTaken, (QList<RecoveryStore::NotTaken>{{kShown, NotTakenReason(reason)}}));
        QCOMPARE(read->contents.leftAtThePlace, QStringList{kRecording});
    }

    // A recovery that reads a long recording shows within a moment what it reads and how far it
    // has come; Cancel, Escape or closing the window stops it, opens no window of the project and
    // leaves the copy, which the next start offers again.
    void theReadingWindowShowsAndCancelLeavesTheCopy_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "Cancel";
        QTest::newRow("Escape") << "Escape";
        QTest::newRow("closing the window") << "close";
    }
    void theReadingWindowShowsAndCancelLeavesTheCopy()
    {
        QFETCH(QString, how);
        QTemporaryDir dir;
        const QString original = dir.filePath(QStringLiteral("a.kinora"));
        const QString restartedRoot = dir.filePath(QStringLiteral("restarted"));
        QVERIFY(makeProject(original, kLongRecording));
        QVERIFY(leaveACopyToProve(original, dir.filePath(QStringLiteral("Recovery")), restartedRoot,
                                  QString(64, QLatin1Char('0'))));
        const QStringList copies = QDir(restartedRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(copies.size(), 1);
        const QMap<QString, QByteArray> copyBefore = test::treeListing(restartedRoot + QLatin1Char('/') + copies.first());

        ReadingWatch watch([how](RecoveryReadingWindow &window) {
            if (how == QLatin1String("Cancel"))
                window.findChild<QPushButton *>()->click();
            else if (how == QLatin1String("Escape")) {
                // As the user has it: the window active, its Cancel focused.
                QApplication::setActiveWindow(&window);
                QTest::keyClick(&window, Qt::Key_Escape);
            }
            else
                window.close();
        });
        {
            DocumentWindows windows(RecoveryStore(restartedRoot), nullptr, standInWindow);
            windows.start({});
            // Only the new document a start without a project opens.
            QCOMPARE(windows.windows().size(), 1);
            QVERIFY(!windows.windows().first()->session().packagePath());
        }
        QCOMPARE(watch.otherBoxes, QStringList());
        QVERIFY2(!watch.shown.isEmpty(), "the reading window did not show what it reads");
        QVERIFY2(watch.shown.contains(QStringLiteral("Long Take")) && watch.shown.contains(QStringLiteral(" of ")),
                 qPrintable(watch.shown));
        QVERIFY(watch.valueShown > 0 && watch.valueShown < 1000);
        QVERIFY(watch.reachable);
        // Shown within a second of Recover on a quiet machine; the bound leaves a loaded one its
        // lateness, and is still far from a reading of the whole.
        QVERIFY2(watch.shownAfterMs >= 0 && watch.shownAfterMs < 3000, qPrintable(QString::number(watch.shownAfterMs)));
        QCOMPARE(test::treeListing(restartedRoot + QLatin1Char('/') + copies.first()), copyBefore);
        // Offered again at the next start, nobody holding it.
        const std::vector<ClaimedRecovery> again = RecoveryStore(restartedRoot).claimOrphans();
        QCOMPARE(again.size(), size_t(1));
        QCOMPARE(again.front().info.id, copies.first());
    }

    // The copy of the next edit is written on time while a large recording's bytes are still being
    // read; every copy, the first too, records the recording as it is, by which Recover takes it
    // unchanged without reading it.
    void theNextEditsCopyIsWrittenWhileABytesProofIsWorkedOut()
    {
        QTemporaryDir dir;
        const QString original = dir.filePath(QStringLiteral("a.kinora"));
        QVERIFY(makeProject(original, kLongRecording));
        Result<std::unique_ptr<ProjectDocument>, DocumentError> opened = ProjectDocument::open(original);
        QVERIFY(opened);
        RecoveryStore store(dir.filePath(QStringLiteral("Recovery")));
        auto copy = std::make_unique<RecoveryCopy>(store, opened->get());
        copy->setDescription(original, QStringLiteral("Long Take"));
        copy->setDelay(std::chrono::milliseconds(0));
        QSignalSpy written(copy.get(), &RecoveryCopy::written);
        copy->noteEdited();
        QVERIFY(written.wait(60'000));
        const QJsonObject first = leftRecordOf(store.folderOf(copy->id()));
        QVERIFY2(first.contains(QStringLiteral("stamp")), qPrintable(QJsonDocument(first).toJson()));
        QCOMPARE(first.value(QStringLiteral("size")).toString(), QString::number(kLongRecording));

        (*opened)->project()->setFps(24);
        QElapsedTimer late;
        late.start();
        copy->noteEdited();
        QVERIFY(written.wait(60'000));
        QVERIFY(written.last().first().toBool());
        // Written while the recording's bytes are still being read: the record holds none yet.
        QVERIFY(!copy->recordsEveryFilesBytes());
        QVERIFY(!leftRecordOf(store.folderOf(copy->id())).contains(QStringLiteral("blake2b256")));
        // On time: long before the recording could be read whole, on a loaded machine too.
        QVERIFY2(late.elapsed() < 20'000, qPrintable(QString::number(late.elapsed())));
    }
};

KINORA_TEST_MAIN(RecoveryReadingTest)
#include "tst_recovery_reading.moc"
