#pragma once

// An element's section of the inspector in an active window of its own, over a document on a
// fake page with the undo manager attached; what the tests read back: the element as stored,
// the undo steps, the live-style scripts the page ran.
#include "controller/EditFixture.h"

#include "preview/PreviewEngine.h"

#include <QCursor>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include "support/ActiveWindow.h"

namespace kinora::testing {

class SectionTestRig
{
public:
    SectionTestRig() : f(std::make_unique<EditFixture>()) { f->scenes({QStringLiteral("A")}, {5}); }

    ProjectController &controller() { return f->controller(); }
    ScenePtr scene() { return f->project().scenes().first(); }

    // The shown element as the scene holds it now.
    SceneElement stored()
    {
        for (const SceneElement &e : scene()->elements()) {
            if (e.id == id)
                return e;
        }
        return {};
    }
    // The undo steps once the event that made them is over (the manager closes a group when
    // control returns to the event loop).
    int steps()
    {
        QCoreApplication::processEvents();
        return f->undo.undoCount();
    }
    // The live-style scripts the page ran, once the channel is idle.
    QStringList previews()
    {
        [&] { QTRY_VERIFY(!f->rig->engine().previewJSInFlight() && !f->rig->engine().pendingPreviewJS()); }();
        return f->rig->ranWith(QStringLiteral("__pwPreviewStyle"));
    }

    // Puts `element` first into the scene beside `others`, loads the page, and shows the
    // section `make` makes in an active window that also holds a line edit to take the focus.
    template <typename Section>
    Section &show(const SceneElement &element, const QList<SceneElement> &others, const std::function<Section *()> &make,
                  QSize size)
    {
        id = element.id;
        scene()->setElements(QList<SceneElement>{element} + others);
        f->loadPage(); // the scene's composition, which page calls name
        window = std::make_unique<QWidget>();
        auto *column = new QVBoxLayout(window.get());
        Section *section = make();
        column->addWidget(section);
        column->addWidget(new QLineEdit(window.get()));
        window->resize(size);
        window->show();
        [&] { QVERIFY(kinora::testing::makeActive(*window)); }();
        // The pointer rests mid-screen, away from the edges where a scrub wraps it around.
        QCursor::setPos(window->screen()->geometry().center());
        return *section;
    }

    std::unique_ptr<EditFixture> f;
    std::unique_ptr<QWidget> window; // goes before the fixture
    QUuid id;
};

} // namespace kinora::testing
