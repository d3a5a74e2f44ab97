// The background picture's file dialog: PNG and JPEG files only, a chosen file becomes the
// selected scene's background, cancelling changes nothing.
#include "controller/ControllerRig.h"

#include "app/BackgroundImagePanel.h"
#include "controller/SceneBackgrounds.h"

#include <QApplication>
#include <QBuffer>
#include <QFileDialog>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::testing;

// Opens the dialog through chooseBackgroundImage, answers it in code and checks what that leaves
// on the scene, the controller and the document. Each case gets a new document with a controller
// rig around it, while the temporary folder and the widget handed to the dialog are shared. The
// dialog is held in a QPointer because it is deleted some time after it closes, and each case
// waits for that pointer to turn null.
class BackgroundPanelTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<ProjectDocument> m_document;
    std::unique_ptr<ControllerRig> m_rig;
    QWidget m_window;

    ScenePtr scene() { return m_document->project()->scenes().first(); }

private slots:
    void init()
    {
        m_document = ProjectDocument::createNew();
        m_rig = std::make_unique<ControllerRig>(*m_document->project(), m_document.get());
    }
    void cleanup()
    {
        // The rig goes first: it was built on this document and its project, so it must not
        // outlive them.
        m_rig.reset();
        m_document.reset();
    }

    void offersPngAndJpegFiles()
    {
        QPointer<QFileDialog> dialog = app::chooseBackgroundImage(*m_rig->controller, &m_window);
        QVERIFY(dialog);
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
        QCOMPARE(dialog->nameFilters(), QStringList{backgroundImageFileFilter()});
        // Both spellings are required because a filter matched by case would hide a file such as
        // Sky.PNG.
        for (const char *pattern : {"*.png", "*.PNG", "*.jpg", "*.JPG", "*.jpeg", "*.JPEG"})
            QVERIFY(backgroundImageFileFilter().contains(QLatin1String(pattern)));
        QVERIFY(!backgroundImageFileFilter().contains(QLatin1String("gif")));
        dialog->reject();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, 60000);
    }

    void chosenFileBecomesTheBackground()
    {
        QImage image(30, 20, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = m_dir.filePath(QStringLiteral("Sky.PNG"));
        QVERIFY(image.save(path, "png"));
        // An error planted beforehand lets the later check show that a successful import clears
        // it.
        m_rig->controller->setBackgroundImportError(QStringLiteral("earlier"));
        QPointer<QFileDialog> dialog = app::chooseBackgroundImage(*m_rig->controller, &m_window);
        dialog->selectFile(path);
        static_cast<QDialog *>(dialog.data())->accept(); // the dialog's own accept is protected
        QTRY_VERIFY_WITH_TIMEOUT(scene()->backgroundImage(), 30000);
        QCOMPARE(scene()->backgroundImage()->originalName, std::optional<QString>(QStringLiteral("Sky.PNG")));
        // The stored name ends in lower-case ".png" although the chosen file was Sky.PNG; that
        // spelling is kept in originalName.
        QVERIFY(scene()->backgroundImage()->src.endsWith(QLatin1String(".png")));
        QVERIFY(!m_rig->controller->backgroundImportError());
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, 60000);
    }

    void cancellingChangesNothing()
    {
        m_rig->controller->setBackgroundImportError(QStringLiteral("earlier"));
        QPointer<QFileDialog> dialog = app::chooseBackgroundImage(*m_rig->controller, &m_window);
        dialog->reject();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, 60000);
        // An import that never starts gives nothing to wait for, so the rig settles before its
        // absence is checked.
        ControllerRig::settle();
        QVERIFY(!scene()->backgroundImage());
        QCOMPARE(m_rig->controller->backgroundImportError(), std::optional<QString>(QStringLiteral("earlier")));
        QVERIFY(m_document->assetEntries().isEmpty());
    }
};

KINORA_TEST_MAIN(BackgroundPanelTest)
#include "tst_background_panel.moc"
