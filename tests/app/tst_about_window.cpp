// The About window: version and year texts, the acknowledgements of the libraries this build
// runs on (their versions as the libraries report them, their licence texts shipped with the
// application) and the licence sheet.
#include "app/AboutWindow.h"
#include "app/Acknowledgements.h"
#include "app/Application.h"
#include "platform/desktop/DesktopProgress.h"
#include "platform/ui/ApplicationIcon.h"
#include "platform/ui/Symbols.h"
#include "platform/AppPaths.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora::app;

// Checks the About window from its text helpers up to the shown window. The first tests compare
// helper results with fixed texts and with what the running libraries report; the later ones build
// windows, click rows and look child widgets up by object name, so those names are part of what is
// tested. The acknowledgement list links the two halves: its eleven names, in order, become the
// rows that open the licence sheet. Tests that change the application's icon, names or default
// locale save the old value first and put it back.
class AboutWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // The running application carries its own icon, which About shows, and names the desktop
    // entry the export progress is reported for.
    void theApplicationCarriesItsIconAndEntry()
    {
        // The names and the window icon belong to the whole process, so they are read before
        // applyApplicationIdentity() replaces them.
        const QString name = QCoreApplication::applicationName();
        const QString organization = QCoreApplication::organizationName();
        const QString domain = QCoreApplication::organizationDomain();
        const QIcon before = QApplication::windowIcon();
        applyApplicationIdentity();
        const QString entry = QGuiApplication::desktopFileName();
        const QIcon icon = QApplication::windowIcon();
        // The window has to be built while the new icon is still set; the restoring lines follow
        // at once, ahead of the checks, because a failed QCOMPARE returns from the function and
        // would skip them.
        AboutWindow about({});
        QApplication::setWindowIcon(before);
        QCoreApplication::setApplicationName(name);
        QCoreApplication::setOrganizationName(organization);
        QCoreApplication::setOrganizationDomain(domain);

        QCOMPARE(entry, QStringLiteral("plinkwave-kinora"));
        QCOMPARE(kinora::platform::LauncherEntryProgress().appUri(), QStringLiteral("application://") + entry + QStringLiteral(".desktop"));
        QVERIFY(!icon.isNull());
        // Comparing the counts catches an icon that loads but lacks one of its sizes, which
        // isNull() would not show.
        QCOMPARE(icon.availableSizes().size(), kinora::ui::applicationIconSizes().size());
        auto *shown = about.findChild<QLabel *>(QStringLiteral("applicationIcon"));
        QVERIFY(shown);
        // Pixmaps have no equality operator, so both sides are compared as images, at the 96 by 96
        // size the label is expected to show.
        QCOMPARE(shown->pixmap().toImage(), icon.pixmap(96, 96).toImage());
    }

    void versionText_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("text");
        QTest::newRow("1.4.2") << "1.4.2" << "Version 1.4.2 Beta";
        // A null QString stands for no version here, while the "" of the next row is empty but not
        // null; both must give the dash.
        QTest::newRow("missing") << QString() << "Version — Beta";
        QTest::newRow("empty") << "" << "Version — Beta";
    }
    void versionText()
    {
        QFETCH(QString, version);
        // The null row becomes std::nullopt and the empty row an optional holding an empty string,
        // so both ways of having no version are covered.
        QTEST(aboutVersionText(version.isNull() ? std::nullopt : std::optional<QString>(version)), "text");
    }

    void yearWithoutSeparators()
    {
        // A default-constructed QLocale is the current default, kept here to be put back after the
        // loop.
        const QLocale before;
        for (const char *name : {"en_US", "de_DE", "fr_FR", "hi_IN"}) {
            QLocale::setDefault(QLocale(QLatin1String(name)));
            // Formatted as an ordinary number, 2026 would be grouped as 2,026 in en_US and 2.026
            // in de_DE; a year must stay 2026 in each locale.
            QCOMPARE(copyrightYear(QDate(2026, 3, 1)), QStringLiteral("2026"));
        }
        QLocale::setDefault(before);
        QVERIFY(copyrightLine(QDate(2026, 3, 1)).contains(QStringLiteral("© 2026")));
    }

    void librariesOfThisBuild()
    {
        const LibraryVersions versions = LibraryVersions::current();
        // qVersion() gives the version of the Qt loaded at run time, not of the headers compiled
        // against.
        QCOMPARE(versions.qt, QString::fromLatin1(qVersion()));
        QVERIFY(!versions.chromium.isEmpty());
        QVERIFY(!versions.ffmpeg.isEmpty());
        QVERIFY(!versions.ffmpegLicense.isEmpty());
        QVERIFY(!versions.sodium.isEmpty());
        // The page's libraries tell their versions in their packages.
        QVERIFY(versions.threeJs.startsWith(QLatin1String("0.")));
        QVERIFY(!versions.gsap.isEmpty());
        // The build exports H.264 and HEVC: both encoders are there.
        QVERIFY(versions.hasX264);
        QVERIFY(versions.hasX265);

        const QList<Acknowledgement> list = acknowledgements(versions);
        QStringList names;
        for (const Acknowledgement &acknowledgement : list) {
            names << acknowledgement.name;
            // The message names the licence file, since the line alone would not tell which pass
            // of the loop failed.
            QVERIFY2(!acknowledgement.licenseText().isEmpty(), qPrintable(acknowledgement.licenseFile));
            QVERIFY(acknowledgement.licenseText().startsWith(acknowledgement.name));
            QVERIFY(acknowledgement.projectUrl.isValid());
        }
        // Order counts as well as content. A library added to the list has to be added here and to
        // the row count in windowAndSheet(). The extra parentheses keep the commas of the braces
        // from splitting the macro's arguments.
        QCOMPARE(names, (QStringList{"Qt", "Qt WebEngine", "Chromium", "FFmpeg", "x264", "x265", "GSAP", "Three.js",
                                     "libxcb", "libsodium", "Lucide"}));
        // Dereferences the result without testing for end(), which holds only for names in the
        // comparison above: had one been absent, that check would already have returned.
        const auto named = [&list](const QString &name) {
            return *std::find_if(list.begin(), list.end(), [&](const Acknowledgement &a) { return a.name == name; });
        };
        QCOMPARE(named("Qt").version, versions.qt);
        QCOMPARE(named("Three.js").accessibleName(), QStringLiteral("Three.js, MIT license"));
        QCOMPARE(named("Three.js").toolTip(), QStringLiteral("Show Three.js license"));
        QVERIFY(named("Three.js").licenseText().contains(QLatin1String("Permission is hereby granted")));
        QVERIFY(named("x264").licenseText().contains(QLatin1String("GNU GENERAL PUBLIC LICENSE")));
        QVERIFY(named("GSAP").licenseText().startsWith(QStringLiteral("GSAP ") + versions.gsap));
        QVERIFY(named("GSAP").licenseUrl.has_value());
        QVERIFY(!named("Three.js").licenseUrl.has_value());
        // The icons are copied into the build: their version is the build's.
        QCOMPARE(named("Lucide").version, kinora::ui::symbolSetVersion());
        QVERIFY(!named("Lucide").version.isEmpty());
        QVERIFY(named("Lucide").licenseText().contains(QLatin1String("ISC License")));
    }

    void withoutEncodersTheyAreNotListed()
    {
        // Only FFmpeg's licence is filled in and the encoder flags keep their defaults, so the
        // list is built from given values rather than from this machine's libraries.
        LibraryVersions versions;
        versions.ffmpegLicense = QStringLiteral("LGPL version 2.1 or later");
        const QList<Acknowledgement> list = acknowledgements(versions);
        for (const Acknowledgement &acknowledgement : list) {
            QVERIFY(acknowledgement.name != QLatin1String("x264") && acknowledgement.name != QLatin1String("x265"));
            if (acknowledgement.name == QLatin1String("FFmpeg")) {
                // The library's own wording, "LGPL version 2.1 or later", is expected back as the
                // short identifier, and the licence text must follow the same choice.
                QCOMPARE(acknowledgement.license, QStringLiteral("LGPL-2.1-or-later"));
                QVERIFY(acknowledgement.licenseText().contains(QLatin1String("LESSER GENERAL PUBLIC LICENSE")));
            }
        }
    }

    void missingLicenceFileReadsEmpty()
    {
        Acknowledgement acknowledgement;
        acknowledgement.name = QStringLiteral("Nothing");
        acknowledgement.licenseFile = QStringLiteral("licenses/not-shipped.txt");
        QVERIFY(acknowledgement.licenseText().isEmpty());
        QTemporaryDir empty;
        // A folder without a package gives an empty version, not a failure.
        QVERIFY(npmPackageVersion(empty.path()).isEmpty());
    }

    void windowAndSheet()
    {
        AboutWindow window(acknowledgements(LibraryVersions::current()));
        window.show();
        QCOMPARE(window.width(), 400);
        QCOMPARE(window.findChild<QLabel *>(QStringLiteral("versionText"))->text(),
                 aboutVersionText(QCoreApplication::applicationVersion()));
        QVERIFY(window.findChild<QLabel *>(QStringLiteral("copyrightLine"))
                    ->text()
                    .contains(QString::number(QDate::currentDate().year())));
        const QList<AcknowledgementRow *> rows = window.findChildren<AcknowledgementRow *>();
        // One row for each name that librariesOfThisBuild() expects.
        QCOMPARE(rows.size(), 11);
        AcknowledgementRow *three = nullptr;
        AcknowledgementRow *gsap = nullptr;
        for (AcknowledgementRow *row : rows) {
            if (row->acknowledgement().name == QLatin1String("Three.js"))
                three = row;
            if (row->acknowledgement().name == QLatin1String("GSAP"))
                gsap = row;
        }
        QVERIFY(three && gsap);
        QCOMPARE(three->accessibleName(), QStringLiteral("Three.js, MIT license"));

        three->click();
        LicenseSheet *sheet = window.licenseSheet();
        // The sheet must exist as soon as click() returns; only its becoming visible is waited
        // for. The 60000 ms is a ceiling, as the wait ends once the condition holds.
        QVERIFY(sheet);
        QTRY_VERIFY_WITH_TIMEOUT(sheet->isVisible(), 60000);
        QCOMPARE(sheet->windowTitle(), QStringLiteral("Three.js"));
        QVERIFY(sheet->findChild<QLabel *>(QStringLiteral("licenseLabel"))->text().startsWith(QLatin1String("MIT license")));
        auto *text = sheet->findChild<QPlainTextEdit *>(QStringLiteral("licenseText"));
        QVERIFY(text->isReadOnly());
        QVERIFY(text->toPlainText().contains(QLatin1String("MIT License")));
        QVERIFY(sheet->findChild<QLabel *>(QStringLiteral("viewProject")));
        // Three.js has no licenseUrl, so its sheet has no full terms link; GSAP has one, and its
        // sheet below must show it.
        QVERIFY(!sheet->findChild<QLabel *>(QStringLiteral("fullTerms")));
        QTest::keyClick(sheet, Qt::Key_Return);
        // Asks the window again instead of using the old pointer, which may no longer be valid
        // once the sheet has closed. The next row is clicked only after this.
        QTRY_VERIFY_WITH_TIMEOUT(!window.licenseSheet(), 60000);

        gsap->click();
        // The null test comes first, so isVisible() is not called before there is a sheet.
        QTRY_VERIFY_WITH_TIMEOUT(window.licenseSheet() && window.licenseSheet()->isVisible(), 60000);
        QVERIFY(window.licenseSheet()->findChild<QLabel *>(QStringLiteral("fullTerms")));
        // The first sheet was closed with Return, this one with its button, so both ways out are
        // tried.
        window.licenseSheet()->findChild<QPushButton *>(QStringLiteral("licenseDone"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window.licenseSheet(), 60000);
    }

    // The name sits right under the top margin when the application has no icon, and under
    // the icon when it has one: never under an empty band.
    void headerStartsWithTheIconOrTheName_data()
    {
        QTest::addColumn<bool>("withIcon");
        QTest::newRow("no application icon") << false;
        QTest::newRow("application icon") << true;
    }
    void headerStartsWithTheIconOrTheName()
    {
        QFETCH(bool, withIcon);
        const QIcon before = QApplication::windowIcon();
        QPixmap picture(96, 96);
        picture.fill(Qt::darkCyan);
        // The icon is needed only while the constructor runs, and is restored straight after it so
        // that a failed check cannot leave it changed.
        QApplication::setWindowIcon(withIcon ? QIcon(picture) : QIcon());
        AboutWindow about({});
        QApplication::setWindowIcon(before);
        about.show();
        auto *name = about.findChild<QLabel *>(QStringLiteral("productName"));
        QVERIFY(name);
        auto *icon = about.findChild<QLabel *>(QStringLiteral("applicationIcon"));
        // Without an icon the label must be absent altogether, not merely empty, or it could still
        // take up room above the name.
        QCOMPARE(icon != nullptr, withIcon);
        if (withIcon) {
            QCOMPARE(icon->geometry().top(), 28);
            // QRect's bottom() is the last row inside the rectangle: a label 96 high at 28 ends at
            // 123, and the name must start there or lower.
            QVERIFY(name->geometry().top() >= icon->geometry().bottom());
        } else {
            // The name takes the same 28 pixel offset the icon would have had.
            QCOMPARE(name->geometry().top(), 28);
        }
    }
};

KINORA_TEST_MAIN(AboutWindowTest)
#include "tst_about_window.moc"
