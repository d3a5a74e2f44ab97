// A test program that crashes on purpose, for tst_crash_stack: a thread of its own waits, named,
// while the test function dies of SIGSEGV on the GUI thread of a real display, as a window test
// would. Never registered as a test of its own.

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "support/TestMain.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include <pthread.h>

// Outside any namespace and never inlined, so that the stack names them as they are written.
[[gnu::noinline]] void crashProbeWaiterWaits(std::mutex &mutex, std::condition_variable &woken, bool &named)
{
    pthread_setname_np(pthread_self(), "probe-waiter");
    std::unique_lock lock(mutex);
    named = true;
    woken.notify_all();
    woken.wait(lock, [] { return false; });
}

[[gnu::noinline]] void crashProbeDiesHere(volatile int *nowhere)
{
    *nowhere = 1;
}

class CrashProbe : public QObject
{
    Q_OBJECT

private slots:
    void crashes()
    {
        QWidget window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, 60000));
        std::mutex mutex;
        std::condition_variable woken;
        bool named = false;
        std::thread waiter(crashProbeWaiterWaits, std::ref(mutex), std::ref(woken), std::ref(named));
        waiter.detach();
        {
            std::unique_lock lock(mutex);
            woken.wait(lock, [&named] { return named; });
        }
        crashProbeDiesHere(nullptr);
    }
};

KINORA_TEST_MAIN(CrashProbe)
#include "CrashProbe.moc"
