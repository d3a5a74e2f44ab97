#include "document/ProjectDocument.h"
#include "model/CameraPreset.h"
#include "platform/AppPaths.h"

#include "PackageTestSupport.h"

#include <QTemporaryDir>
#include <QtTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::test;

// Opening a project when the application's camera presets file is damaged. The preset list is
// read once per process, so this runs as a program of its own.
class TestDocumentWithoutPresets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void presetIdsSurviveOpenAndSave();

private:
    QTemporaryDir m_resources;
    QTemporaryDir m_dir;
};

void TestDocumentWithoutPresets::initTestCase()
{
    QVERIFY(m_resources.isValid());
    QVERIFY(m_dir.isValid());
    QVERIFY(writeBytes(m_resources.filePath("CameraPresets.json"), "{\"presets\": [{\"id\": \"cut-short"));
    paths::setResourcesDir(m_resources.path());
    QVERIFY(CameraPreset::bundledPresetsAreBuiltIn());
    QCOMPARE(CameraPreset::bundledPresets(), CameraPreset::fallbackPresets());
}

// With only the built-in presets there is no telling whether an id is unknown: the scene keeps
// its preset and its camera animation, and the next save writes both back.
void TestDocumentWithoutPresets::presetIdsSurviveOpenAndSave()
{
    const QJsonObject animation{{"properties", QJsonArray{}}};
    QJsonObject scene = sceneJson(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"), "Shot", 3);
    scene.insert("cameraPreset", "crane-up");
    scene.insert("cameraAnimation", animation);
    QJsonObject manifest = minimalManifest();
    manifest.insert("scenes", QJsonArray{scene});
    const QString path = m_dir.filePath("presets.kinora");
    QVERIFY(makePackage(path, manifest));

    Result<std::unique_ptr<ProjectDocument>, DocumentError> opened = ProjectDocument::open(path);
    QVERIFY(opened);
    const ScenePtr shot = (*opened)->project()->scenes().first();
    QCOMPARE(shot->cameraPreset(), std::optional<QString>(QStringLiteral("crane-up")));
    QVERIFY(shot->cameraAnimation());

    QVERIFY((*opened)->save(path));
    const QJsonObject written = manifestOf(path).value("scenes").toArray().first().toObject();
    QCOMPARE(written.value("cameraPreset").toString(), QStringLiteral("crane-up"));
    QVERIFY(written.contains("cameraAnimation"));
}

KINORA_TEST_GUILESS_MAIN(TestDocumentWithoutPresets)
#include "tst_document_without_presets.moc"
