// Loading a page into the engine: supersession, the page file, the readiness waits.
#include "preview/PreviewEngine.h"

#include "preview/PageAssembly.h"
#include "preview/PageText.h"
#include "preview/PreviewSchemes.h"
#include "preview/SceneSchemeHandler.h"

#include <QDir>
#include <QPointer>
#include <QSaveFile>
#include <QUuid>

#include <csignal>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace kinora::preview {

using namespace std::chrono_literals;

struct PreviewEngine::ReadinessWait
{
    QString script;
    QString source;
    std::chrono::milliseconds deadline;
    std::chrono::milliseconds pause;
    QString timeout; // what is printed, and what the failed load says, at the deadline
    // A number the page raises while it works towards readiness. Each rise restarts the
    // deadline: with software rendering on a busy machine a healthy page can take longer
    // than the deadline in all, but never that long without a step forward.
    QString progress;
};

namespace {

// Loading the page's file and its libraries takes a few seconds, and a few tens on a loaded
// machine with software rendering.
constexpr std::chrono::milliseconds kNavigationBound = 60s;

// The query item of a project page's address that names its load.
constexpr char kLoadKey[] = "load";

// A folder that only this user can enter: made with mode 0700, or an existing one that
// is a real folder (not a link) owned by this user, which is then set to 0700.
bool makePrivateFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info = {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    if ((info.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

// Engine folders are named "<process id>-<unique id>"; those of processes that no longer
// run are left over from a crash and go.
void removeStaleEngineFolders(const QString &userFolder)
{
    const QStringList names = QDir(userFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool ok = false;
        const qint64 pid = name.section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
        if (!ok || pid <= 0 || pid == qint64(::getpid()))
            continue;
        if (::kill(pid_t(pid), 0) == -1 && errno == ESRCH)
            QDir(userFolder + QLatin1Char('/') + name).removeRecursively();
    }
}

} // namespace

QString PreviewEngine::previewTempDir()
{
    if (!m_previewTempDir.isEmpty())
        return m_previewTempDir;
    // "<temp>/PlinkwavePreview-<uid>/<engine>": private to the user, one folder per
    // engine, so two windows or two users never open each other's page.
    const QString base = m_tempBase.isEmpty() ? QDir::tempPath() : m_tempBase;
    const QString userFolder = base + QStringLiteral("/PlinkwavePreview-") + QString::number(::getuid());
    const QString engineFolder = userFolder + QLatin1Char('/') + QString::number(::getpid()) + QLatin1Char('-')
                                 + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!makePrivateFolder(userFolder))
        return m_previewTempDir;
    removeStaleEngineFolders(userFolder);
    if (makePrivateFolder(engineFolder))
        m_previewTempDir = engineFolder;
    return m_previewTempDir;
}

std::optional<QString> PreviewEngine::writeTempHTML(const QString &text, const QString &fileName)
{
    const QString folder = previewTempDir();
    if (folder.isEmpty()) {
        m_print(QStringLiteral("[PreviewEngine] failed to write temp HTML: the private preview folder cannot be made"));
        return std::nullopt;
    }
    QSaveFile file(folder + QLatin1Char('/') + fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        m_print(QStringLiteral("[PreviewEngine] failed to write temp HTML: ") + file.errorString());
        return std::nullopt;
    }
    return file.fileName();
}

void PreviewEngine::warmUp()
{
    if (m_loadGeneration != 0 || m_pendingLoad)
        return;
    // Opened as a file from the same folder as the project's page, so that page's navigation
    // stays in the process this one starts.
    if (const auto file = writeTempHTML(warmUpPageHTML(), QStringLiteral("warm-up.html")))
        m_port->load(QUrl::fromLocalFile(*file));
}

void PreviewEngine::loadPage(const QString &html, LoadCompletion done)
{
    loadAssembled([html] { return html; }, std::move(done));
}

QString describe(const LoadError &error)
{
    switch (error.kind) {
    case LoadError::Kind::superseded:
        return QStringLiteral("the load was superseded by a newer one");
    case LoadError::Kind::webContentProcessTerminated:
        return QStringLiteral("the web content process ended during the load");
    case LoadError::Kind::notReady:
        return QStringLiteral("the page did not become ready: ") + error.message;
    case LoadError::Kind::navigationFailed:
        break;
    }
    return QStringLiteral("navigation failed: ") + error.message;
}

void PreviewEngine::loadProject(QList<ScenePtr> scenes, int width, int height, bool transparent, LoadCompletion done)
{
    loadAssembled([this, scenes = std::move(scenes), width, height, transparent, scripts = m_sceneScripts] {
        ProjectPage page = assembleProjectPage(scenes, width, height, transparent, scripts);
        QString html = std::move(page.html);
        m_loadedPage = std::move(page);
        return html;
    }, std::move(done));
}

void PreviewEngine::loadProjectPage(ProjectPage page, LoadCompletion done)
{
    loadAssembled([this, page = std::move(page)]() mutable {
        QString html = std::move(page.html);
        m_loadedPage = std::move(page);
        return html;
    }, std::move(done));
}

void PreviewEngine::updateProject(QList<ScenePtr> scenes, int width, int height, bool transparent, LoadCompletion done)
{
    QPointer<PreviewEngine> self(this);
    m_mouseIdleWait([self, scenes = std::move(scenes), width, height, transparent, done = std::move(done)]() mutable {
        if (self)
            self->startUpdate(scenes, width, height, transparent, std::move(done));
    });
}

std::optional<double> PreviewEngine::loadedPageEnd() const
{
    if (!m_loadedPage || m_loadedPage->compositions.isEmpty())
        return std::nullopt;
    const PageComposition &last = m_loadedPage->compositions.last();
    bool startRead = false;
    bool durationRead = false;
    const double end = last.start.toDouble(&startRead) + last.duration.toDouble(&durationRead);
    if (!startRead || !durationRead)
        return std::nullopt;
    return end;
}

bool PreviewEngine::canReplaceCompositions() const
{
    return m_loadedPage && m_isProjectLoaded && !m_isLoading && !m_pendingLoad && !m_needsManualReload
           && !m_isEditingText && !m_replacingCompositions && !m_pageCalls.isPageLost();
}

void PreviewEngine::startUpdate(const QList<ScenePtr> &scenes, int width, int height, bool transparent,
                                LoadCompletion done)
{
    ProjectPage next = assembleProjectPage(scenes, width, height, transparent, m_sceneScripts);
    std::optional<QString> script;
    if (canReplaceCompositions()) {
        // A composition changed in place counts as built from nothing: it is built again.
        ProjectPage shown = *m_loadedPage;
        for (PageComposition &composition : shown.compositions) {
            if (m_changedInPlace.contains(composition.id))
                composition.config.clear();
        }
        script = compositionReplacementScript(shown, next);
    }
    m_changedInPlace.clear();
    if (!script) {
        loadProjectPage(std::move(next), std::move(done));
        return;
    }
    m_replacingCompositions = true;
    setLoading(true);
    setPictureHold(PictureHold::replacing);
    const qint64 generation = m_loadGeneration;
    // Building a scene takes a few seconds at most on a loaded machine; a page that takes
    // much longer is not well and is loaded again.
    constexpr std::chrono::milliseconds timeout = 90s;
    m_pageCalls.callAsync(*script, timeout,
                          [this, script = *script, generation, next = std::move(next),
                           done = std::move(done)](const PageCallResult &result) mutable {
                              m_replacingCompositions = false;
                              if (m_loadGeneration != generation) {
                                  // A load started meanwhile: the page is its page now.
                                  if (done)
                                      done(Err(LoadError{LoadError::Kind::superseded,
                                                         QStringLiteral("superseded by a newer load")}));
                                  return;
                              }
                              QString failure = result.ok ? QString() : result.error;
                              const QVariantList failed = result.value.toMap().value(QStringLiteral("failed")).toList();
                              if (result.ok && !failed.isEmpty())
                                  failure = QStringLiteral("scenes failed to build: ") + QVariant(failed).toStringList().join(QStringLiteral(", "));
                              if (failure.isEmpty()) {
                                  // The seek that follows draws the new compositions.
                                  setPictureHold(PictureHold::awaitingSeek);
                                  next.html.clear();
                                  m_loadedPage = std::move(next);
                                  setLoading(false);
                                  if (done)
                                      done(Done{});
                                  return;
                              }
                              setPictureHold(PictureHold::none);
                              appendJSLog(JSLogSeverity::error, QStringLiteral("replaceCompositions"), script, failure);
                              m_print(QStringLiteral("[PreviewEngine] changing the page in place failed (") + failure
                                      + QStringLiteral(") — loading it again"));
                              loadProjectPage(std::move(next), std::move(done));
                          });
}

void PreviewEngine::loadAssembled(std::function<QString()> assemble, LoadCompletion done)
{
    QPointer<PreviewEngine> self(this);
    m_mouseIdleWait([self, assemble = std::move(assemble), done = std::move(done)]() mutable {
        if (self)
            self->startLoad(assemble, std::move(done));
    });
}

void PreviewEngine::startLoad(const std::function<QString()> &assemble, LoadCompletion done)
{
    setProjectLoaded(false);
    m_isEditingText = false;
    resetLiveStyleChannel();
    setNeedsManualReload(false);
    setLoadFailure(std::nullopt);
    setLoading(true);
    // Until a project's picture has been shown the view has only its blank (black) frames to
    // show: the placeholder stays over it until the loaded page's first picture is out.
    setPictureHold(m_pictureShown ? PictureHold::none : PictureHold::awaitingSeek);
    const qint64 generation = ++m_loadGeneration;
    endLateReadiness(false);

    m_loadedPage.reset(); // a project page's assembly records itself
    const QString html = assemble();
    m_sceneHandler->setMergedHtml(html.toUtf8());

    // An older load still navigating or waiting for readiness is failed first, and so is
    // every page call still waiting on the old page.
    endLoad(LoadError{LoadError::Kind::superseded, QStringLiteral("superseded by a newer load")});
    m_pageCalls.pageReplaced(QStringLiteral("the page was reloaded"));
    m_pendingLoad = PendingLoad{generation, std::move(done), PendingLoad::Phase::navigating};

    QUrl url = QUrl(QStringLiteral("%1://project").arg(QLatin1String(kProjectScheme)));
    if (const auto file = writeTempHTML(html, QStringLiteral("project.html")))
        url = QUrl::fromLocalFile(*file);
    // The page's address names its load, so that a page watched after its load ran out of time
    // is known from the one it replaces (see watchLateReadiness).
    url.setQuery(QStringLiteral("%1=%2").arg(QLatin1String(kLoadKey)).arg(generation));
    const quint64 navigation = m_port->load(url);
    if (navigation != 0)
        m_currentNavigationId = navigation;
    else
        m_currentNavigationId.reset();
    if (hasView())
        boundNavigation(generation);
}

// A navigation that has had its time in the view ends its load, whatever the view says later:
// the web engine now and then never says how a navigation ended. On a busy machine it may only
// be slow, so its page is watched as one that was not ready in time, and taken once it is.
void PreviewEngine::boundNavigation(qint64 generation)
{
    m_clock->callAfter(kNavigationBound, this, [this, generation] {
        if (!m_pendingLoad || m_pendingLoad->generation != generation
            || m_pendingLoad->phase != PendingLoad::Phase::navigating)
            return;
        const LoadError error{LoadError::Kind::notReady,
                              QStringLiteral("it did not load within %1 s")
                                  .arg(std::chrono::duration_cast<std::chrono::seconds>(kNavigationBound).count())};
        m_print(QStringLiteral("[PreviewEngine] Warning: ") + describe(error));
        if (m_loadGeneration == generation)
            m_lateReadiness = LateReadiness{generation, m_currentNavigationId.value_or(0), {}};
        endLoad(error);
        if (m_lateReadiness && m_lateReadiness->generation == generation)
            watchLateReadiness(generation);
    });
}

void PreviewEngine::finishLoad(const std::optional<LoadError> &error)
{
    if (!m_pendingLoad || m_pendingLoad->phase != PendingLoad::Phase::navigating)
        return;
    if (error) {
        endLoad(error);
        return;
    }
    m_pendingLoad->phase = PendingLoad::Phase::readiness;
    m_currentNavigationId.reset();
    waitForReadiness(m_pendingLoad->generation);
}

void PreviewEngine::endLoad(const std::optional<LoadError> &error)
{
    if (!m_pendingLoad)
        return;
    PendingLoad pending = std::move(*m_pendingLoad);
    m_pendingLoad.reset();
    m_currentNavigationId.reset();
    const bool newest = m_loadGeneration == pending.generation;
    if (!error && newest)
        setProjectLoaded(true);
    if (error && newest) {
        // A page that was only slow is the page of these scenes once it is ready.
        if (error->kind != LoadError::Kind::notReady)
            m_loadedPage.reset();
        setPictureHold(PictureHold::none); // no picture will follow
        // A lost page process is loaded again by its own recovery.
        if (error->kind != LoadError::Kind::webContentProcessTerminated)
            setLoadFailure(*error);
    }
    if (newest)
        setLoading(false);
    // The page draws its first picture as it becomes ready: the placeholder goes once that is out.
    if (!error && newest && !m_pictureShown && m_pictureHold == PictureHold::awaitingSeek)
        releasePictureOnceShown();
    if (pending.done)
        pending.done(error ? LoadResult(Err(*error)) : LoadResult(Done{}));
}

bool PreviewEngine::awaitsReadiness(qint64 generation) const
{
    return m_pendingLoad && m_pendingLoad->generation == generation
           && m_pendingLoad->phase == PendingLoad::Phase::readiness;
}

void PreviewEngine::waitForReadiness(qint64 generation)
{
    // The project's progress: the timelines made. The page's files, its modules among them, come
    // through the application's own schemes, which the page's resource timing does not list: the
    // resource count stays at nothing.
    const ReadinessWait project{
        QStringLiteral("!!(window.__projectReady)"), QStringLiteral("waitForProjectReady"), 10s, 100ms,
        QStringLiteral("project ready timeout after 10s"),
        QStringLiteral("performance.getEntriesByType('resource').length"
                       " + (window.__timelines ? Object.keys(window.__timelines).length : 0)")};
    // The elements' progress: scenes built, and the files they fetch as they build (models,
    // pictures, a recording's frames), which on a loaded machine take long for one scene.
    const ReadinessWait elements{QStringLiteral("!!(window.__pwElementsReady)"), QStringLiteral("waitForAddedElements"),
                                 8s, 60ms, QStringLiteral("added-elements ready timeout after 8s"),
                                 QStringLiteral("(window.__pwElementsBuilt || 0)"
                                                " + performance.getEntriesByType('resource').length")};
    pollReadiness(project, m_clock->now() + project.deadline, -1, generation, [this, elements, generation] {
        pollReadiness(elements, m_clock->now() + elements.deadline, -1, generation, [this] { endLoad(std::nullopt); });
    });
}

void PreviewEngine::pollReadiness(const ReadinessWait &wait, std::chrono::milliseconds deadline, double progress,
                                  qint64 generation, std::function<void()> then)
{
    // A load that failed meanwhile (its process ended, a newer load replaced it) stops here.
    if (!awaitsReadiness(generation))
        return;
    if (m_clock->now() >= deadline) {
        m_print(QStringLiteral("[PreviewEngine] Warning: ") + wait.timeout);
        // On a loaded machine the page may still get there, and then shows the project: it is
        // watched from before the load's caller hears of the failure, so that it can wait.
        if (m_loadGeneration == generation)
            m_lateReadiness = LateReadiness{generation, 0, {}};
        endLoad(LoadError{LoadError::Kind::notReady, wait.timeout});
        if (m_lateReadiness && m_lateReadiness->generation == generation)
            watchLateReadiness(generation);
        return;
    }
    const auto asked = m_clock->now();
    evaluateBool(wait.script, wait.source, JSLogSeverity::debug,
                 [this, wait, deadline, progress, generation, asked, then = std::move(then)](std::optional<bool> ready) {
                     if (!awaitsReadiness(generation))
                         return;
                     if (ready.value_or(false)) {
                         then();
                         return;
                     }
                     if (!ready) { // the call failed: no page to ask about its progress
                         m_clock->callAfter(wait.pause, this, [this, wait, deadline, progress, generation, then] {
                             pollReadiness(wait, deadline, progress, generation, then);
                         });
                         return;
                     }
                     // A page too busy to answer at once is working (parsing modules, building
                     // scenes on a loaded machine), not idle: that time does not count against it.
                     // A page that never answers fails through the call's own time-out above.
                     const auto answeredDeadline = deadline + (m_clock->now() - asked);
                     evaluateNumber(wait.progress, wait.source, JSLogSeverity::debug,
                                    [this, wait, answeredDeadline, progress, generation, then](std::optional<double> now) {
                                        if (!awaitsReadiness(generation))
                                            return;
                                        auto next = answeredDeadline;
                                        double seen = progress;
                                        if (now && *now > progress) {
                                            seen = *now;
                                            if (progress >= 0)
                                                next = m_clock->now() + wait.deadline;
                                        }
                                        m_clock->callAfter(wait.pause, this, [this, wait, next, seen, generation, then] {
                                            pollReadiness(wait, next, seen, generation, then);
                                        });
                                    });
                 });
}

void PreviewEngine::whenLateReady(std::function<void(bool ready)> then)
{
    if (!m_lateReadiness)
        return then(m_isProjectLoaded);
    m_lateReadiness->waiters.push_back(std::move(then));
}

void PreviewEngine::watchLateReadiness(qint64 generation)
{
    // Only the page of this load counts: one that ran out of time while navigating may still
    // show the page it was to replace.
    const QString script = QStringLiteral("new URLSearchParams(location.search).get(%1) === %2"
                                          " && !!(window.__projectReady && window.__pwElementsReady)")
                               .arg(jsString(QString::fromLatin1(kLoadKey)), jsString(QString::number(generation)));
    evaluateBool(script, QStringLiteral("waitForLateReadiness"), JSLogSeverity::debug, [this, generation](std::optional<bool> ready) {
                     if (!m_lateReadiness || m_lateReadiness->generation != generation)
                         return;
                     if (m_pageCalls.isPageLost())
                         return endLateReadiness(false);
                     if (ready.value_or(false)) {
                         m_print(QStringLiteral("[PreviewEngine] the page became ready after its wait ran out"));
                         setLoadFailure(std::nullopt);
                         setProjectLoaded(true);
                         return endLateReadiness(true);
                     }
                     m_clock->callAfter(250ms, this, [this, generation] {
                         if (m_lateReadiness && m_lateReadiness->generation == generation)
                             watchLateReadiness(generation);
                     });
                 });
}

void PreviewEngine::endLateReadiness(bool ready)
{
    if (!m_lateReadiness)
        return;
    std::vector<std::function<void(bool)>> waiters = std::move(m_lateReadiness->waiters);
    m_lateReadiness.reset();
    for (const auto &then : waiters)
        then(ready);
}

} // namespace kinora::preview
