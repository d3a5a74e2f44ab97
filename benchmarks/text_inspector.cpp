// The text element's inspector: the time to make the section (the first one also reads the
// installed font families, once per process), and a 5 s drag of its X field at 120 pointer
// events a second over a real preview page: the scripts the live preview sent (the channel
// keeps one in the page at a time) and the time from the release until the page shows the
// committed value (the node restyled from the model). Needs an X display and the web engine's
// flags:
//   QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --ignore-gpu-blocklist"
//   tests/support/with-display.sh build/bin/bench_text_inspector [sections]
#include "PageTestKit.h"
#include "widgets/inputs/InputTestKit.h"

#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "controller/UndoManager.h"
#include "inspector/TextInspectorSection.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"
#include "widgets/inputs/ScrubField.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kinora;

namespace {

const QString kBenchTextKey = QStringLiteral("pw-text-BENCH001");

QString benchNodeScript(const QString &expression)
{
    return QStringLiteral("(function(){var n=document.querySelector('[data-pw-added=\"%1\"]');return !!(%2);})()")
        .arg(kBenchTextKey, expression);
}

} // namespace

int main(int argc, char **argv)
{
    preview::registerPreviewSchemes();
    QApplication app(argc, argv);
    const int sections = argc > 1 ? std::max(5, atoi(argv[1])) : 50;

    QTemporaryDir temp;
    QStringList lines;
    Project project;
    project.setWidth(1920);
    project.setHeight(1080);
    const ScenePtr scene = project.addScene(QStringLiteral("Title"), 3.0);
    SceneElement text;
    text.id = QUuid::createUuid();
    text.kind = SceneElement::Kind::text;
    text.key = kBenchTextKey;
    text.text = QStringLiteral("Ship faster");
    text.x = 200;
    text.y = 400;
    scene->setElements({text});
    project.setSelectedSceneID(scene->id());
    UndoManager undo;
    ProjectController controller(project, nullptr);
    controller.setUndoManager(&undo);
    preview::testkit::prepareEngine(controller.engine(), temp.path(), lines, QSize(960, 540));

    // Making the section.
    std::vector<double> made;
    for (int i = 0; i < sections; ++i) {
        QElapsedTimer clock;
        clock.start();
        auto *section = new inspector::TextInspectorSection(controller, text.id, {});
        made.push_back(clock.nsecsElapsed() / 1e6);
        delete section;
    }
    const double first = made.front();
    std::sort(made.begin() + 1, made.end());
    std::printf("font families installed: %lld\n", static_cast<long long>(QFontDatabase::families().size()));
    std::printf("make the section: first %.2f ms (with the families' read), then median %.2f ms, worst %.2f ms\n", first,
                made[made.size() / 2], made.back());

    QSignalSpy finished(&controller.previewSync(), &PreviewSync::rebuildFinished);
    controller.previewSync().attachAssetProvider();
    if (!finished.wait(150000) || !finished.first().first().toBool()) {
        std::fprintf(stderr, "the page did not load:\n%s\n", qPrintable(lines.join(QLatin1Char('\n'))));
        return 1;
    }

    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *section = new inspector::TextInspectorSection(controller, text.id, {});
    column->addWidget(section);
    window.resize(320, 900);
    window.show();
    QCursor::setPos(window.screen()->geometry().center());
    QWidget *handle = section->xField()->findChild<QWidget *>(QStringLiteral("scrubHandle"));
    int sent = 0;
    QObject::connect(&controller.engine(), &preview::PreviewEngine::previewJSInFlightChanged, &app,
                     [&sent](bool inFlight) { sent += inFlight ? 1 : 0; });

    // 5 s at 120 events a second, a pixel each.
    testing::InputPointer pointer(handle, handle->mapToGlobal(QPointF(handle->rect().center())));
    pointer.press();
    pointer.moveBy(QPointF(3, 0));
    const int events = 600;
    QElapsedTimer drag;
    drag.start();
    for (int i = 1; i <= events; ++i) {
        const qint64 due = qint64(i) * 1000000000 / 120;
        while (drag.nsecsElapsed() < due)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        pointer.moveBy(QPointF(1, 0));
    }
    const double dragSeconds = drag.nsecsElapsed() / 1e9;
    preview::testkit::evalBool(controller.engine(), benchNodeScript(QStringLiteral("n.style.outlineColor = 'rgb(1, 2, 3)'")));
    QElapsedTimer release;
    release.start();
    pointer.release();
    bool restyled = false;
    while (!restyled && release.elapsed() < 30000)
        restyled = preview::testkit::evalBool(controller.engine(), benchNodeScript(QStringLiteral("n.style.outlineColor === ''")), 5000)
                       .value_or(false);
    const double releaseMs = release.nsecsElapsed() / 1e6;
    const std::optional<double> left = preview::testkit::evalNumber(
        controller.engine(),
        QStringLiteral("parseFloat(document.querySelector('[data-pw-added=\"%1\"]').style.left)").arg(kBenchTextKey));
    std::printf("drag: %d events in %.2f s, %d preview scripts sent (%.0f a second), x committed %.0f, node left %.0f\n",
                events, dragSeconds, sent, sent / dragSeconds, scene->elements().first().x.value_or(0), left.value_or(-1));
    std::printf("release to the committed value shown in the page: %.1f ms%s\n", releaseMs, restyled ? "" : " (not seen)");
    return restyled ? 0 : 1;
}
