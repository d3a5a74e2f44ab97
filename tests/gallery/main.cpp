// kinora_gallery [--dark] [--select WHAT] [--grab OUT.png] PAGE
// Shows one gallery page in a window, in the light scheme or with --dark in the dark one; with
// --grab it paints the page into a PNG and ends instead. --list names the pages.
#include "GalleryPages.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QScrollArea>
#include <QTextStream>
#include <QWidget>

#include <memory>

using namespace kinora;

// Returns 0 after --list or a written PNG, 1 when the PNG cannot be saved, 2 when no single known
// page is named, and otherwise whatever the event loop ends with.
int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kinora_gallery"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows one page of widgets over fixtures, for screenshots."));
    parser.addHelpOption();
    const QCommandLineOption dark(QStringLiteral("dark"), QStringLiteral("Show the dark scheme."));
    const QCommandLineOption list(QStringLiteral("list"), QStringLiteral("Name the pages and end."));
    const QCommandLineOption grab(QStringLiteral("grab"), QStringLiteral("Paint the page into a PNG and end."),
                                  QStringLiteral("file"));
    const QCommandLineOption select(QStringLiteral("select"),
                                    QStringLiteral("What the page shows selected, where it offers a choice."),
                                    QStringLiteral("what"));
    parser.addOptions({dark, list, grab, select});
    parser.addPositionalArgument(QStringLiteral("page"), QStringLiteral("The page to show (see --list)."));
    // Ends the program itself on --help or an unknown option, so the code below sees only options
    // that parsed.
    parser.process(application);

    QTextStream out(stdout);
    if (parser.isSet(list)) {
        for (const gallery::GalleryPage &page : gallery::galleryPages())
            out << page.id << "\t" << page.description << "\n";
        return 0;
    }
    const QStringList pages = parser.positionalArguments();
    // None or several names give null without a lookup, and so end in the same message and exit
    // code as an unknown page.
    const gallery::GalleryPage *page = pages.size() == 1 ? gallery::galleryPageNamed(pages.first()) : nullptr;
    if (!page) {
        QTextStream(stderr) << "kinora_gallery: name one page of --list\n";
        return 2;
    }

    const widgets::ColorScheme scheme = parser.isSet(dark) ? widgets::ColorScheme::dark : widgets::ColorScheme::light;
    gallery::applyGalleryScheme(scheme);
    std::unique_ptr<QWidget> content(page->make(gallery::GalleryContext{scheme, parser.value(select)}));
    content->setAutoFillBackground(true);

    if (parser.isSet(grab)) {
        // No window has laid the page out on this path, so it must take its preferred size before
        // it is painted.
        content->adjustSize();
        content->ensurePolished();
        // The image format follows from the file's suffix, so a name without a known one fails
        // here just as an unwritable path does.
        if (!content->grab().save(parser.value(grab))) {
            QTextStream(stderr) << "kinora_gallery: cannot write " << parser.value(grab) << "\n";
            return 1;
        }
        return 0;
    }

    QScrollArea window;
    window.setWindowTitle(QStringLiteral("Gallery: %1 (%2)").arg(page->id, parser.isSet(dark) ? "dark" : "light"));
    // The scroll area takes ownership, so the unique_ptr has to let go or the page would be
    // deleted twice.
    window.setWidget(content.release());
    window.setWidgetResizable(true);
    // A page that prefers 1032×1900 is cut to 1032×1000 and opens at 1056×1024; the rest is
    // reached by scrolling.
    window.resize(window.widget()->sizeHint().boundedTo(QSize(1800, 1000)) + QSize(24, 24));
    window.move(20, 20);
    window.show();
    return application.exec();
}
