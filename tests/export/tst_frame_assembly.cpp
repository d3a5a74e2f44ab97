// Exported frames assembled on the assembly's own thread: the same frames as made in place,
// in order, on the owner's thread, while the owner is busy, and nothing after a stop.
#include "export/ExportPlan.h"
#include "export/FrameAssembly.h"

#include <QDeadlineTimer>
#include <QPainter>
#include <QTest>
#include <QThread>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::exporting;

namespace {

// Straight RGBA with every pixel different, so that a swapped row or channel shows.
QByteArray gradient(int width, int height, uchar alpha)
{
    // The cast comes before the multiplication, so the size is computed in qsizetype instead of
    // int. The bytes may start uninitialised because the loops write all four of every pixel.
    QByteArray bytes(qsizetype(width) * height * 4, Qt::Uninitialized);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            char *p = bytes.data() + (qsizetype(y) * width + x) * 4;
            // The conversion keeps the low eight bits: for x = 40 and y = 0, 280 becomes 24.
            p[0] = char(x * 7 + y);
            p[1] = char(y * 5 + 3);
            p[2] = char((x ^ y) * 3);
            // 255 means opaque throughout. Any other value rises with x and wraps at 256: 40 over
            // a width of 48 runs from 40 to 87, so partly transparent pixels of many strengths are
            // composed.
            p[3] = char(alpha == 255 ? 255 : (alpha + x) % 256);
        }
    }
    return bytes;
}

QImage elements(QSize size)
{
    // A new QImage has undefined pixels, hence the fill. The half-transparent rectangle covers
    // only a part, 16 x 15 pixels of a 48 x 30 frame, so both the blended and the untouched page
    // are compared.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(QRect(1, 1, size.width() / 3, size.height() / 2), QColor(20, 200, 90, 160));
    return image;
}

AssemblyJob job(std::int64_t frame, const QSize &out)
{
    // The default job: an opaque page, rows bottom first, exactly as large as the output. Tests
    // change single fields of it.
    AssemblyJob made;
    made.frame = frame;
    made.page = preview::PageFrame{gradient(out.width(), out.height(), 255), out.width(), out.height(), out.width(),
                                   out.height(), preview::RowOrder::bottomFirst};
    made.snapshot = elements(out);
    made.outputSize = out;
    return made;
}

// The frame as the export made it on its own thread before: decoded, composed, stacked.
QImage madeInPlace(const AssemblyJob &job)
{
    // This gives the expected image, so it must take the same steps as the assembly. The results
    // are dereferenced without a check, which limits it to jobs that can succeed.
    CompositionInput input;
    // Declared outside the if so that the buffer is still alive when composeFrame() reads the view
    // taken from it.
    std::optional<preview::FrameBuffer> page;
    if (job.page)
        page = *preview::frameFromPage(*job.page);
    if (page)
        input.pageImage = page->view();
    input.snapshot = job.snapshot;
    input.outputSize = job.outputSize;
    input.background = job.background;
    const QImage colour = *composeFrame(input, job.frame);
    return job.stackMatte ? *stackWithAlphaMatte(colour, kStackGap, job.frame) : colour;
}

} // namespace

// Each test hands jobs to a FrameAssembly and gathers what comes back through collect(). Delivery
// needs the event loop of the test's thread, so a test decides when results arrive: the QTRY
// macros run events, while a plain loop that only yields lets the worker finish without any
// delivery. The tests use that gap to tell assembled frames from delivered ones.
class TestFrameAssembly : public QObject
{
    Q_OBJECT

    QList<Assembled> m_delivered;
    // Filled together with m_delivered, so the same index belongs to the same result.
    QList<QThread *> m_deliveredOn;

    FrameAssembly::Delivery collect()
    {
        // The lists have no lock. That works because the callback runs on the thread that also
        // reads them, which resultsComeInOrderOnTheOwnersThread() checks.
        return [this](Assembled assembled) {
            m_delivered << std::move(assembled);
            m_deliveredOn << QThread::currentThread();
        };
    }

private slots:
    void init()
    {
        m_delivered.clear();
        m_deliveredOn.clear();
    }

    void framesAreTheOnesMadeInPlace_data()
    {
        // The kind selects a branch in the test. "opaque" has none and uses the default job
        // unchanged.
        QTest::addColumn<QString>("kind");
        QTest::newRow("opaque") << QStringLiteral("opaque");
        QTest::newRow("transparent") << QStringLiteral("transparent");
        QTest::newRow("web set with its poster") << QStringLiteral("web");
        QTest::newRow("supersampled page reduced") << QStringLiteral("supersampled");
        QTest::newRow("page scaled to the output") << QStringLiteral("scaled");
        QTest::newRow("no page frame") << QStringLiteral("no page");
    }

    void framesAreTheOnesMadeInPlace()
    {
        QFETCH(QString, kind);
        const QSize out(48, 30);
        AssemblyJob given = job(3, out);
        if (kind == QLatin1String("transparent")) {
            given.background = Background::transparent;
            // Only the bytes are replaced. The sizes and the bottom-first row order from job()
            // still apply.
            given.page->rgba = gradient(out.width(), out.height(), 40);
        } else if (kind == QLatin1String("web")) {
            given.background = Background::transparent;
            given.page->rgba = gradient(out.width(), out.height(), 90);
            given.stackMatte = true;
            given.keepColour = true;
        } else if (kind == QLatin1String("supersampled")) {
            // 96 x 60 pixels for a page of 48 x 30, here with the rows top first, so both row
            // orders are covered.
            given.page = preview::PageFrame{gradient(out.width() * 2, out.height() * 2, 255), out.width() * 2,
                                            out.height() * 2, out.width(), out.height(), preview::RowOrder::topFirst};
        } else if (kind == QLatin1String("scaled")) {
            // 20 x 12 grows to 48 x 30, by 2.4 across and 2.5 down.
            given.page = preview::PageFrame{gradient(20, 12, 255), 20, 12, 20, 12, preview::RowOrder::topFirst};
        } else if (kind == QLatin1String("no page")) {
            given.page.reset();
        }
        const QImage expected = madeInPlace(given);

        FrameAssembly assembly(collect());
        assembly.submit(given);
        // Waiting this way runs the event loop, without which the result would never be delivered.
        QTRY_COMPARE_WITH_TIMEOUT(m_delivered.size(), 1, 30000);
        QVERIFY(m_delivered[0].ok());
        const AssembledFrame &got = *m_delivered[0];
        QCOMPARE(got.frame, 3);
        QCOMPARE(got.image.format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(got.image, expected);
        // A stacked frame holds the colour, the gap and the matte: 60 rows plus kStackGap for an
        // output of 30.
        QCOMPARE(got.image.height(), given.stackMatte ? 2 * out.height() + kStackGap : out.height());
        // The separate colour image must equal the top 48 x 30 of the stack, and it is null for
        // jobs that did not ask for it.
        if (given.keepColour)
            QCOMPARE(got.colour, got.image.copy(0, 0, out.width(), out.height()));
        else
            QVERIFY(got.colour.isNull());
        QCOMPARE(assembly.underWay(), 0);
    }

    // Results come back in the order given, through the owner's event loop (never from
    // inside submit) and on its thread.
    void resultsComeInOrderOnTheOwnersThread()
    {
        FrameAssembly assembly(collect());
        for (std::int64_t frame = 0; frame < 6; ++frame)
            assembly.submit(job(frame, QSize(64, 36)));
        // No events have run since the first submit, so nothing can have arrived, however fast the
        // worker is. underWay() counts frames until delivery and must therefore be 6 even if some
        // are already assembled.
        QVERIFY(m_delivered.isEmpty());
        QCOMPARE(assembly.underWay(), 6);
        QTRY_COMPARE_WITH_TIMEOUT(m_delivered.size(), 6, 30000);
        for (int i = 0; i < 6; ++i) {
            QVERIFY(m_delivered[i].ok());
            QCOMPARE(m_delivered[i]->frame, i);
            QCOMPARE(m_deliveredOn[i], QThread::currentThread());
        }
        QCOMPARE(assembly.underWay(), 0);
    }

    // The owner's thread does none of the work: frames are assembled while it runs no events.
    void framesAreAssembledWhileTheOwnerIsBusy()
    {
        FrameAssembly assembly(collect());
        assembly.submit(job(0, QSize(640, 360)));
        assembly.submit(job(1, QSize(640, 360)));
        // The deadline turns a stuck worker into a failed comparison below instead of an endless
        // loop.
        QDeadlineTimer deadline(30000);
        while (assembly.assembled() < 2 && !deadline.hasExpired())
            QThread::yieldCurrentThread();
        QCOMPARE(assembly.assembled(), 2);
        // Both frames are finished, yet their results wait until this thread runs events again.
        QVERIFY(m_delivered.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(m_delivered.size(), 2, 30000);
    }

    void failuresNameTheirFrame_data()
    {
        QTest::addColumn<bool>("shortPage");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("detail");
        // The text counts frames from one, so frame 7 is reported as "frame 8", while the error's
        // own number stays 7. An empty detail in a row means that any text will do, as long as
        // there is some.
        QTest::newRow("page bytes missing") << true << QStringLiteral("Couldn't capture frame 8") << QString();
        QTest::newRow("no output size") << false << QStringLiteral("Couldn't compose frame 8")
                                        << QStringLiteral("no frame of 0 x 0 could be made");
    }

    void failuresNameTheirFrame()
    {
        QFETCH(bool, shortPage);
        QFETCH(QString, step);
        QFETCH(QString, detail);
        AssemblyJob given = job(7, QSize(16, 10));
        // Four bytes are one pixel: the page has 636 bytes where 16 x 10 pixels need 640.
        if (shortPage)
            given.page->rgba.chop(4);
        else
            given.outputSize = QSize(0, 0);
        FrameAssembly assembly(collect());
        assembly.submit(given);
        // A good job behind the failing one shows that the assembly carries on.
        assembly.submit(job(8, QSize(16, 10)));
        QTRY_COMPARE_WITH_TIMEOUT(m_delivered.size(), 2, 30000);
        QVERIFY(!m_delivered[0].ok());
        QCOMPARE(m_delivered[0].error().frame, 7);
        QCOMPARE(m_delivered[0].error().step, step);
        if (detail.isEmpty())
            QVERIFY(!m_delivered[0].error().detail.isEmpty());
        else
            QCOMPARE(m_delivered[0].error().detail, detail);
        // A failure stops nothing by itself: the owner decides.
        QVERIFY(m_delivered[1].ok());
    }

    // After stop() nothing is delivered, also what was assembled before it, and nothing more
    // is taken.
    void stopDeliversNothingMore()
    {
        FrameAssembly assembly(collect());
        assembly.submit(job(0, QSize(64, 36)));
        QDeadlineTimer deadline(30000);
        // Waits until the frame is finished but undelivered, because that is the state in which
        // stop() has to hold a result back.
        while (assembly.assembled() < 1 && !deadline.hasExpired())
            QThread::yieldCurrentThread();
        QCOMPARE(assembly.assembled(), 1);
        assembly.stop();
        assembly.submit(job(1, QSize(64, 36)));
        // Gives a delivery that is still queued the chance to arrive, so the empty list is not
        // just a matter of timing.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(m_delivered.isEmpty());
        // The count of 1 is frame 0, which was assembled but never delivered and so still counts
        // as under way.
        QCOMPARE(assembly.underWay(), 1); // the frame after the stop was not taken
    }
};

KINORA_TEST_GUILESS_MAIN(TestFrameAssembly)
#include "tst_frame_assembly.moc"
