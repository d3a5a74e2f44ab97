#pragma once

// Frame extractions that wait for the test, which reports their progress and ends them.
#include "controller/FrameSets.h"

#include <QSet>

#include <functional>
#include <vector>

namespace kinora::testing {

struct HeldExtractions
{
    struct Job
    {
        QByteArray video;
        double longEdge = 0;
        double rate = 0;
        std::function<void(double)> progress;
        std::function<void(Result<FrameSetInfo, QString>)> done;
    };
    std::vector<Job> jobs;
    QSet<QString> missing; // frame keys the cache has lost
    int unreportedCalls = 0;

    FrameSets sets()
    {
        FrameSets s;
        s.exists = [this](const QString &key, qint64) { return !missing.contains(key); };
        // The preview's own refills; media from the library goes through the reporting form.
        s.extract = [this](const AssetBytes &, double, double, QObject *,
                           std::function<void(std::optional<FrameSetInfo>)>) { ++unreportedCalls; };
        s.extractReporting = [this](const AssetBytes &video, double longEdge, double rate, QObject *, ExtractionCancel,
                                    std::function<void(double)> progress,
                                    std::function<void(Result<FrameSetInfo, QString>)> done) {
            jobs.push_back({video.readAll().valueOr(QByteArray()), longEdge, rate, std::move(progress), std::move(done)});
        };
        return s;
    }
};

} // namespace kinora::testing
