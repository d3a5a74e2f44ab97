#pragma once

// Drives a video writer the way the export does, from the test's thread without blocking
// it: a refused frame is offered again after `ready`, and finishing is awaited through its
// callback while the event loop runs.

#include "media/VideoWriter.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

namespace kinora::testing {

inline media::VideoWriterStatus appendWhenReady(media::VideoWriter &writer, const media::BgraFrame &frame,
                                                    int timeoutMs = 60000)
{
    using media::VideoWriterError;
    for (;;) {
        QSignalSpy ready(&writer, &media::VideoWriter::ready);
        auto appended = writer.append(frame);
        if (appended || appended.error().kind != VideoWriterError::Kind::notReady)
            return appended;
        if (ready.isEmpty() && !ready.wait(timeoutMs))
            return appended;
    }
}

inline media::VideoWriterStatus finishAndWait(media::VideoWriter &writer, int timeoutMs = 120000)
{
    auto outcome = std::make_shared<std::optional<media::VideoWriterStatus>>();
    writer.finish([outcome](const media::VideoWriterStatus &status) { *outcome = status; });
    if (!QTest::qWaitFor([&] { return outcome->has_value(); }, timeoutMs))
        return kinora::Err(media::VideoWriterError{media::VideoWriterError::Kind::writerStopped,
                                                       writer.config().format,
                                                       media::MediaError::plain(QStringLiteral("finishing timed out"))});
    return **outcome;
}

} // namespace kinora::testing
