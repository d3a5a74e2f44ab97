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

inline exporting::VideoWriterStatus appendWhenReady(exporting::VideoWriter &writer, const exporting::BgraFrame &frame,
                                                    int timeoutMs = 60000)
{
    using exporting::VideoWriterError;
    for (;;) {
        QSignalSpy ready(&writer, &exporting::VideoWriter::ready);
        auto appended = writer.append(frame);
        if (appended || appended.error().kind != VideoWriterError::Kind::notReady)
            return appended;
        if (ready.isEmpty() && !ready.wait(timeoutMs))
            return appended;
    }
}

inline exporting::VideoWriterStatus finishAndWait(exporting::VideoWriter &writer, int timeoutMs = 120000)
{
    auto outcome = std::make_shared<std::optional<exporting::VideoWriterStatus>>();
    writer.finish([outcome](const exporting::VideoWriterStatus &status) { *outcome = status; });
    if (!QTest::qWaitFor([&] { return outcome->has_value(); }, timeoutMs))
        return kinora::Err(exporting::VideoWriterError{exporting::VideoWriterError::Kind::writerStopped,
                                                       writer.config().format,
                                                       media::MediaError::plain(QStringLiteral("finishing timed out"))});
    return **outcome;
}

} // namespace kinora::testing
