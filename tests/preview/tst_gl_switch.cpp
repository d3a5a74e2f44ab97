// When the first window turns to GL composition in place: only with the turn built, on the very Qt
// it was built against, and unless the environment asks for the plain path.
#include "preview/GLComposition.h"

#include <QTest>
#include "support/TestMain.h"

using namespace kinora::preview;

class GLSwitchTest : public QObject
{
    Q_OBJECT
private slots:
    void applies_data()
    {
        QTest::addColumn<bool>("built");
        QTest::addColumn<QByteArray>("running");
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<bool>("applies");

        QTest::newRow("built, the Qt built against") << true << QByteArray("6.4.2") << QByteArray() << true;
        QTest::newRow("built, a later Qt") << true << QByteArray("6.5.0") << QByteArray() << false;
        QTest::newRow("built, a patch release") << true << QByteArray("6.4.3") << QByteArray() << false;
        QTest::newRow("built, an earlier Qt") << true << QByteArray("6.4.1") << QByteArray() << false;
        QTest::newRow("not built") << false << QByteArray("6.4.2") << QByteArray() << false;
        QTest::newRow("set off") << true << QByteArray("6.4.2") << QByteArray("off") << false;
        QTest::newRow("set to anything else") << true << QByteArray("6.4.2") << QByteArray("on") << true;
    }
    void applies()
    {
        QFETCH(bool, built);
        QFETCH(QByteArray, running);
        QFETCH(QByteArray, setting);
        QFETCH(bool, applies);
        QCOMPARE(glSwitchApplies(built, running, "6.4.2", setting), applies);
    }

#if defined(KINORA_GL_SWITCH_BUILT) && !KINORA_GL_SWITCH_BUILT
    // Built without the turn, the environment cannot ask for it.
    void notBuiltIsNeverTaken()
    {
        QVERIFY(qgetenv("KINORA_GL_SWITCH") != "off");
        QVERIFY(!turnsToGLInPlace());
    }
#endif

    // Without the turn nothing is prepared and nothing composed through GL.
    void thePlainPathLeavesTheWindowAlone()
    {
        if (turnsToGLInPlace())
            QSKIP("this run takes the turn to GL");
        QWidget window;
        prepareForGL(window);
        QVERIFY(!window.testAttribute(Qt::WA_NativeWindow));
        QVERIFY(!composeThroughGL(window));
    }
};

KINORA_TEST_MAIN(GLSwitchTest)
#include "tst_gl_switch.moc"
