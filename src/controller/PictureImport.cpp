/*
 * Decodes and scales a picked picture on a worker thread and answers on the controller's thread.
 * Two connections on a future watcher drive it: progress values open and feed the media overlay,
 * and the finished signal closes the overlay and delivers the outcome. Both share one job, whose
 * flag settles the race between the overlay's Cancel and the normal finish, so the answer goes out
 * once.
 */
#include "controller/PictureImport.h"

#include "controller/ProjectController.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace kinora {

namespace {

// Progress goes through the future as 1...kPictureProgressSteps: the first report (0 done)
// must differ from the future's initial value to be delivered.
constexpr int kPictureProgressSteps = 1000;

struct PictureJob
{
    std::function<void(const PictureOutcome &)> done;
    int ticket = 0; // on the overlay, once the picture turned out to need scaling
    bool over = false;

    // The flag is set and the callback moved out before it is called, so a second finish, even one
    // made from inside the callback, returns at once. Clearing the member also releases what the
    // callback captured.
    void finish(const PictureOutcome &outcome)
    {
        if (over)
            return;
        over = true;
        const auto answer = std::move(done);
        done = nullptr;
        if (answer)
            answer(outcome);
    }
};

PictureOutcome cancelledPicture()
{
    return PictureOutcome{std::nullopt, PictureProblem{PictureProblem::Kind::cancelled, {}}};
}

} // namespace

void preparePictureInBackground(ProjectController &controller, PictureRequest request,
                                std::function<void(const PictureOutcome &)> done)
{
    auto job = std::make_shared<PictureJob>();
    job->done = std::move(done);
    if (controller.refusesEdits()) {
        // Queued, so the caller's function returns before its callback runs.
        QMetaObject::invokeMethod(&controller, [job] { job->finish(cancelledPicture()); }, Qt::QueuedConnection);
        return;
    }
    // The watcher belongs to the controller: nothing is answered once the window is gone.
    auto *watcher = new QFutureWatcher<PictureOutcome>(&controller);
    QPointer<QFutureWatcher<PictureOutcome>> watching(watcher);
    QObject::connect(watcher, &QFutureWatcherBase::progressValueChanged, &controller,
                     [job, watching, &controller](int value) {
                         // 0 is the future's own value, sent when the watcher connects.
                         if (job->over || value < 1)
                             return;
                         // The overlay opens on the first reported step, so a picture that reports
                         // none never shows it.
                         if (!job->ticket) {
                             controller.setMediaProcessingTitle(QStringLiteral("Processing Image"));
                             job->ticket = controller.beginMediaExtraction([job, watching] {
                                 // Zeroed first, so the finished handler does not end this ticket
                                 // again.
                                 job->ticket = 0;
                                 if (watching)
                                     watching->cancel();
                                 job->finish(cancelledPicture());
                             });
                         }
                         // Undoes the offset of one added by the worker: a share of 0.25 travels
                         // as 251 and arrives as 0.25.
                         controller.reportMediaExtraction(job->ticket, double(value - 1) / kPictureProgressSteps);
                     });
    QObject::connect(watcher, &QFutureWatcherBase::finished, &controller, [job, watcher, &controller] {
        watcher->deleteLater();
        if (job->ticket) {
            controller.endMediaExtraction(job->ticket);
            job->ticket = 0;
        }
        if (job->over)
            return;
        if (watcher->isCanceled() || watcher->future().resultCount() < 1)
            return job->finish(cancelledPicture());
        job->finish(watcher->result());
    });
    // Started only after both connections exist, so no signal is missed.
    watcher->setFuture(QtConcurrent::run([request = std::move(request)](QPromise<PictureOutcome> &promise) {
        promise.setProgressRange(0, kPictureProgressSteps + 1);
        const PictureOutcome outcome = preparePicture(request, [&promise](double share) {
            if (promise.isCanceled())
                return false;
            promise.setProgressValue(1 + int(share * kPictureProgressSteps));
            return true;
        });
        promise.addResult(outcome);
    }));
}

} // namespace kinora
