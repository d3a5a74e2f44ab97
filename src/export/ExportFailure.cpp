/*
 * Turns a failed export into the text the user reads: what went wrong, then what to do about it.
 * exportFailureMessage takes the sentence for the kind from wordsOf and adds the detail below it.
 * Sentences pass through failureText before the facts are put in, so the translation lookup sees
 * the plain text with its %1 and %2. encodingName stands apart and names the encoding of a video
 * format.
 */
#include "export/ExportFailure.h"

#include <QCoreApplication>
#include <QDir>

namespace kinora::exporting {

namespace {

// The context must stay "ExportFailure": Qt finds a translation by context and source text
// together, and gives back the English text when it has none.
QString failureText(const char *text)
{
    return QCoreApplication::translate("ExportFailure", text);
}

QString wordsOf(ExportFailureKind kind, const ExportFailureFacts &facts)
{
    // On Windows this turns C:/Videos/a.mp4 into C:\Videos\a.mp4; elsewhere the path stays as it
    // is. What the path means depends on the kind: a folder for folderNotMade, the music for
    // musicUnreadable, the file to create for fileNotCreated.
    const QString place = QDir::toNativeSeparators(facts.place);
    // Width and height are joined into one text, such as 1920 × 1080, so that a sentence needs a
    // single marker for them.
    const QString size = QStringLiteral("%1 × %2").arg(facts.width).arg(facts.height);
    const QString frame = QString::number(facts.frame);
    using Kind = ExportFailureKind;
    // There is no default branch, so a compiler that checks switches can point out a kind added
    // without a sentence.
    switch (kind) {
    case Kind::projectUnexportable:
        return failureText("The export didn't start: the project's size or frame rate can't be made into a video. "
                  "Set a size and a frame rate under Project › Project Settings, then export again.");
    case Kind::destinationUnusable:
        return failureText("The export didn't start: no file name was given to save the video under. "
                  "Choose a file name, then export again.");
    case Kind::folderNotMade:
        return failureText("The export didn't start: the folder “%1” can't be created. "
                  "Choose another place, then export again.").arg(place);
    // Given two strings at once, arg fills both markers in one pass, so a percent sign in the
    // format's name can't be taken for a marker.
    case Kind::formatRefused:
        return failureText("The video couldn't be set up: this computer can't encode %1 video of %2 pixels. "
                  "Choose a smaller size under Project › Project Settings, or another format, then export again.")
            .arg(facts.format, size);
    // Chained arg calls fill the lowest marker left, so the format has to come before the rate.
    case Kind::frameRateRefused:
        return failureText("The video couldn't be set up: this computer can't encode %1 video at %2 frames a second. "
                  "Choose a frame rate under Project › Project Settings, then export again.")
            .arg(facts.format)
            .arg(facts.fps);
    case Kind::fileNotCreated:
        return failureText("The video couldn't be set up: the file “%1” can't be created, as the folder can't be written "
                  "to or the disk is full. Choose another folder or free some disk space, then export again.")
            .arg(place);
    case Kind::musicUnreadable:
        return failureText("The music couldn't be added to the video: the project's music file “%1” can't be read. "
                  "Replace or remove the music track, then export again.").arg(place);
    // With ReloadOffer::hidden the advice leaves out Reload Preview, so the text doesn't name a
    // command that isn't offered. frameNotCaptured and pictureNotTaken choose in the same way.
    case Kind::sceneNotLoaded:
        if (facts.reload == ReloadOffer::hidden)
            return failureText("The export stopped at %1: the preview couldn't load it. "
                      "Wait until the preview shows the project, then export again.")
                .arg(facts.scene);
        return failureText("The export stopped at %1: the preview couldn't load it. "
                  "Wait until the preview shows the project, or choose Reload Preview, then export again.")
            .arg(facts.scene);
    case Kind::previewStopped:
        return failureText("The export stopped at frame %1: the preview stopped drawing. "
                  "Wait until the preview shows the project again, then export again.").arg(frame);
    case Kind::frameNotCaptured:
        if (facts.reload == ReloadOffer::hidden)
            return failureText("The export stopped at frame %1: the preview didn't give the right picture of it. "
                      "Wait until the preview shows the project, then export again.").arg(frame);
        return failureText("The export stopped at frame %1: the preview didn't give the right picture of it. "
                  "Wait until the preview shows the project, or choose Reload Preview, then export again.").arg(frame);
    // The two-string form of arg needs the frame as text, which is why it was converted above. The
    // number is printed as given: 0 reads "frame 0".
    case Kind::frameNotComposed:
        return failureText("The export stopped at frame %1: there isn't enough memory for a frame of %2 pixels. "
                  "Choose a smaller size under Project › Project Settings, then export again.").arg(frame, size);
    case Kind::posterNotWritten:
        return failureText("The poster image couldn't be saved as “%1”: the folder can't be written to or the disk is full. "
                  "Choose another folder or free some disk space, then export again.").arg(place);
    case Kind::frameNotWritten:
        return failureText("The export stopped at frame %1: the video encoder or the disk refused it. "
                  "Free some disk space, or choose a smaller size or another format, then export again.").arg(frame);
    case Kind::videoNotFinished:
        return failureText("The video couldn't be finished: its end couldn't be written to “%1”. "
                  "Free some disk space or choose another folder, then export again.").arg(place);
    case Kind::embedNotWritten:
        return failureText("The embed code couldn't be saved as “%1”: the folder can't be written to or the disk is full. "
                  "Choose another folder or free some disk space, then export again.").arg(place);
    case Kind::notMovedIntoPlace:
        return failureText("The finished export couldn't be saved as “%1”: a file of that name can't be replaced there. "
                  "Choose another name or folder, then export again.").arg(place);
    // From here on the kinds concern a single image, so the advice ends with exporting the image
    // again.
    case Kind::exportRunning:
        return failureText("The image wasn't exported: a video export is running. "
                  "Wait until it ends, then export the image again.");
    case Kind::noScene:
        return failureText("The image wasn't exported: there is no scene under the playhead. "
                  "Add a scene or move the playhead onto one, then export the image again.");
    case Kind::previewNotReady:
        return failureText("The image wasn't exported: the preview hasn't finished loading the project. "
                  "Wait until the preview shows the project, then export the image again.");
    case Kind::pictureNotTaken:
        if (facts.reload == ReloadOffer::hidden)
            return failureText("The image wasn't exported: the preview didn't give a picture. "
                      "Wait until the preview shows the project, then export the image again.");
        return failureText("The image wasn't exported: the preview didn't give a picture. "
                  "Wait until the preview shows the project, or choose Reload Preview, then export the image again.");
    case Kind::pictureNotMade:
        return failureText("The image wasn't exported: there isn't enough memory for a picture of %1 pixels. "
                  "Choose a smaller size under Project › Project Settings, then export the image again.").arg(size);
    case Kind::pictureNotWritten:
        return failureText("The image couldn't be saved as “%1”: the folder can't be written to or the disk is full. "
                  "Choose another folder or free some disk space, then export the image again.").arg(place);
    }
    // Reached only by a value outside the kinds above, which gets an empty text.
    return {};
}

} // namespace

// Goes by the codec, so formats that share one get the same name; a codec without a case falls
// back to the format's raw value.
QString encodingName(media::VideoFormat format)
{
    switch (media::codec(format)) {
    case media::VideoCodec::proRes4444: return QStringLiteral("ProRes 4444");
    case media::VideoCodec::h264: return QStringLiteral("H.264");
    case media::VideoCodec::hevc: return QStringLiteral("HEVC");
    case media::VideoCodec::hevcWithAlpha: return QStringLiteral("HEVC with alpha");
    }
    return rawValue(format);
}

// The detail is added as it comes, untranslated. When it is empty the line break is left out too,
// so the message doesn't end in a blank line.
QString exportFailureMessage(ExportFailureKind kind, const ExportFailureFacts &facts, const QString &detail)
{
    const QString text = wordsOf(kind, facts);
    return detail.isEmpty() ? text : text + QLatin1Char('\n') + detail;
}

} // namespace kinora::exporting
