// When the preview page is sent the playhead's time: at once while stopped; while playing, one
// seek unanswered at a time, the newest waiting in place of older ones.
#include "controller/PageSeekPacer.h"

#include <QTest>
#include "support/TestMain.h"

using namespace kinora;

namespace {

// One thing that happens to the pacer: a seek asked for while playing or stopped, or the
// page's answer to a seek sent.
struct Step
{
    enum class Kind { play, stop, answer };
    Kind kind;
    double time = 0;
    int scene = 0; // the selected scene before the seek, by number (0: none)
};

Step play(double time, int scene = 0) { return {Step::Kind::play, time, scene}; }
Step stop(double time, int scene = 0) { return {Step::Kind::stop, time, scene}; }
Step answer() { return {Step::Kind::answer}; }

QUuid sceneNumbered(int n)
{
    return QUuid(uint(n), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

std::optional<QUuid> sceneOf(int n)
{
    return n == 0 ? std::nullopt : std::optional<QUuid>(sceneNumbered(n));
}

// What was sent, as "time@scene" ("time" without a scene), in order.
QStringList run(const QList<Step> &steps, PageSeekPacer &pacer)
{
    QStringList sent;
    auto note = [&sent](const std::optional<PageSeekPacer::Seek> &seek) {
        if (!seek)
            return;
        QString text = QString::number(seek->time);
        if (seek->previousSceneID)
            text += QLatin1Char('@') + QString::number(seek->previousSceneID->data1);
        sent << text;
    };
    for (const Step &step : steps) {
        if (step.kind == Step::Kind::answer)
            note(pacer.answered());
        else
            note(pacer.ask({step.time, sceneOf(step.scene)}, step.kind == Step::Kind::play));
    }
    return sent;
}

} // namespace

class PageSeekPacerTest : public QObject
{
    Q_OBJECT
private slots:
    void sends_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<int>("unanswered");

        QTest::newRow("playing, the page answering each seek in time")
            << QList<Step>{play(0.1), answer(), play(0.2), answer()} << QStringList{"0.1", "0.2"} << 0;
        QTest::newRow("playing, a page busy with a slow frame gets only the newest time")
            << QList<Step>{play(0.1), play(0.2), play(0.3), play(0.4), answer(), answer()}
            << QStringList{"0.1", "0.4"} << 0;
        QTest::newRow("playing, no seek waits behind an answered one")
            << QList<Step>{play(0.1), play(0.2), answer(), play(0.3)} << QStringList{"0.1", "0.2"} << 1;
        QTest::newRow("stopped, every seek goes at once")
            << QList<Step>{stop(1), stop(2), stop(3), answer()} << QStringList{"1", "2", "3"} << 2;
        QTest::newRow("stopping sends at once and replaces the waiting seek")
            << QList<Step>{play(0.1), play(0.2), stop(0.25), answer(), answer()} << QStringList{"0.1", "0.25"} << 0;
        QTest::newRow("playing waits for every seek sent while stopped")
            << QList<Step>{stop(1), stop(2), play(2.1), answer(), play(2.2), answer()} << QStringList{"1", "2", "2.2"}
            << 1;
        QTest::newRow("the waiting seek keeps the scene selected before the first it replaced")
            << QList<Step>{play(0.9, 1), play(1.1, 1), play(1.2, 2), answer()} << QStringList{"0.9@1", "1.2@1"} << 1;
        QTest::newRow("an answer with nothing sent sends nothing")
            << QList<Step>{answer(), play(0.5), play(0.6), answer()} << QStringList{"0.5", "0.6"} << 1;
    }

    void sends()
    {
        QFETCH(QList<Step>, steps);
        QFETCH(QStringList, sent);
        QFETCH(int, unanswered);
        PageSeekPacer pacer;
        QCOMPARE(run(steps, pacer), sent);
        QCOMPARE(pacer.unanswered(), unanswered);
    }

    void droppedWaitingSeekIsNotSent()
    {
        PageSeekPacer pacer;
        QCOMPARE(run({play(0.1), play(0.2)}, pacer), QStringList{"0.1"});
        QVERIFY(pacer.waiting().has_value());
        pacer.dropWaiting();
        QVERIFY(!pacer.answered().has_value());
        QCOMPARE(pacer.unanswered(), 0);
        // The next seek goes at once.
        QCOMPARE(run({play(0.3)}, pacer), QStringList{"0.3"});
    }
};

KINORA_TEST_MAIN(PageSeekPacerTest)
#include "tst_page_seek_pacer.moc"
