// The organizer's audio preview and catalogue:
// - a click on a catalogue track's preview button until its player is made (the bytes read and
//   checked on the worker), until the sound output takes the first
//   decoded sound from it (the sink's position advancing with the track), until that sound is
//   heard (any silence the output took before it plays first) and until the button
//   shows "Pause", with the GUI thread's time inside the click; the same for a 10-minute WAV
//   asset of the project; BENCH_EACH=1 prints every click;
// - the memory of the Backgrounds bucket's thumbnails once they have all arrived.
// Needs a sound server; with the tests' null sink and an X display:
//   tests/support/with-display.sh tests/support/with-audio.sh build/bin/bench_organizer_preview [runs]
#include "BenchStats.h"
#include "EventWait.h"
#include "preview/FakeEnginePorts.h"
#include "preview/QuietEngine.h"

#include "controller/ProjectController.h"
#include "document/FavoritesStore.h"
#include "document/MediaCatalog.h"
#include "document/ProjectDocument.h"
#include "library/AssetQueries.h"
#include "library/DecodedMusicPlayer.h"
#include "library/OrganizerDrag.h"
#include "organizer/FloatingOrganizerCard.h"
#include "organizer/OrganizerAudioPreview.h"
#include "organizer/OrganizerCatalog.h"
#include "organizer/OrganizerEntries.h"
#include "platform/AudioOutput.h"
#include "preview/PreviewEngine.h"

#include <QApplication>
#include <QAudioDevice>
#include <QElapsedTimer>
#include <QFile>
#include <QHoverEvent>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace kinora;
using namespace std::chrono_literals;

namespace {

// A 16-bit stereo 48 kHz WAV of a quiet tone.
QByteArray benchWave(double seconds)
{
    const int rate = 48000;
    const qint64 frames = qint64(seconds * rate);
    QByteArray data(int(frames * 4), Qt::Uninitialized);
    auto *samples = reinterpret_cast<qint16 *>(data.data());
    for (qint64 i = 0; i < frames; ++i)
        samples[2 * i] = samples[2 * i + 1] = qint16(3000 * std::sin(double(i) * 2 * M_PI * 440 / rate));
    QByteArray wav("RIFF");
    auto put32 = [&wav](quint32 v) { wav.append(reinterpret_cast<const char *>(&(v = qToLittleEndian(v))), 4); };
    auto put16 = [&wav](quint16 v) { wav.append(reinterpret_cast<const char *>(&(v = qToLittleEndian(v))), 2); };
    put32(quint32(36 + data.size()));
    wav.append("WAVEfmt ");
    put32(16);
    put16(1);
    put16(2);
    put32(rate);
    put32(rate * 4);
    put16(4);
    put16(16);
    wav.append("data");
    put32(quint32(data.size()));
    return wav + data;
}

struct PressFigures
{
    std::vector<double> made;   // click to the player made (bytes read and checked on the worker)
    std::vector<double> sound;  // click to the first decoded sound taken by the output
    std::vector<double> heard;  // the same, plus the silence the output was given before it
    std::vector<double> pause;  // click to the button showing "Pause"
    std::vector<double> inside; // the GUI thread's time inside the click
    std::vector<double> stall;  // the longest the GUI thread did not run the 1 ms check while waiting
};

// Clicks `button` `runs` times from idle; each run waits for the sound, then stops it.
PressFigures measurePresses(organizer::OrganizerAudioPreview &preview, organizer::OrganizerAudioPreviewButton &button,
                            int runs)
{
    PressFigures figures;
    bench::EventWait heard;
    QElapsedTimer clock;
    double pauseAt = -1;
    double soundAt = -1;
    double silenceMs = 0;
    double madeAt = -1;
    double lastTick = 0;
    double longestGap = 0;
    // The output pulls on the GUI thread: a 1 ms check sees its first decoded samples within
    // about a millisecond.
    QTimer sound;
    sound.setTimerType(Qt::PreciseTimer);
    sound.setInterval(1);
    QObject::connect(&sound, &QTimer::timeout, [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
        if (madeAt < 0 && preview.player())
            madeAt = double(clock.nsecsElapsed()) / 1e6;
        if (soundAt < 0 && preview.player() && preview.player()->decodedSecondsPlayed() > 0) {
            soundAt = double(clock.nsecsElapsed()) / 1e6;
            silenceMs = preview.player()->silenceBeforeSound() * 1000;
        }
        if (soundAt >= 0 && pauseAt >= 0)
            heard.finish();
    });
    const auto follow = QObject::connect(&preview, &organizer::OrganizerAudioPreview::playingKeyChanged, [&] {
        if (pauseAt < 0 && button.isPlaying() && button.toolTip() == QLatin1String("Pause")) {
            pauseAt = double(clock.nsecsElapsed()) / 1e6;
            // "Pause" follows the output's first decoded sound: when the GUI thread stalled,
            // the 1 ms check may see that sound only after this.
            if (soundAt < 0 || soundAt > pauseAt) {
                soundAt = pauseAt;
                silenceMs = preview.player() ? preview.player()->silenceBeforeSound() * 1000 : 0;
            }
        }
    });
    for (int run = 0; run < runs; ++run) {
        pauseAt = soundAt = madeAt = -1;
        silenceMs = 0;
        lastTick = longestGap = 0;
        sound.start();
        clock.start();
        button.click();
        figures.inside.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (!heard.wait(10s)) {
            std::printf("run %d: no sound within 10 s\n", run);
            break;
        }
        sound.stop();
        figures.made.push_back(madeAt);
        figures.stall.push_back(longestGap);
        figures.sound.push_back(soundAt);
        figures.heard.push_back(soundAt + silenceMs);
        if (qEnvironmentVariableIsSet("BENCH_EACH"))
            std::printf("    run %d: player %.1f ms, sound %.1f ms after %.1f ms of silence, \"Pause\" %.1f ms, "
                        "longest GUI stall %.1f ms\n",
                        run, madeAt, soundAt, silenceMs, pauseAt, longestGap);
        figures.pause.push_back(pauseAt);
        button.click(); // stops it
        if (preview.playingKey())
            qFatal("the second click did not stop the preview");
    }
    QObject::disconnect(follow);
    return figures;
}

void printPresses(const char *what, const PressFigures &figures)
{
    std::printf("%s, %zu clicks:\n", what, figures.sound.size());
    std::printf("  click to the player made (read and checked on the worker): median %.1f ms, worst %.1f ms\n",
                bench::median(figures.made), bench::percentile(figures.made, 1));
    std::printf("  click to the output taking its sound: median %.1f ms, 90th %.1f ms, worst %.1f ms\n",
                bench::median(figures.sound), bench::percentile(figures.sound, 0.9), bench::percentile(figures.sound, 1));
    std::printf("  click to that sound heard (after the silence the output took before it): median %.1f ms, "
                "90th %.1f ms, worst %.1f ms\n",
                bench::median(figures.heard), bench::percentile(figures.heard, 0.9), bench::percentile(figures.heard, 1));
    std::printf("  click to \"Pause\" shown: median %.1f ms, 90th %.1f ms, worst %.1f ms\n", bench::median(figures.pause),
                bench::percentile(figures.pause, 0.9), bench::percentile(figures.pause, 1));
    std::printf("  GUI thread inside the click: median %.2f ms, worst %.2f ms\n", bench::median(figures.inside),
                bench::percentile(figures.inside, 1));
    std::printf("  longest GUI-thread stall until the sound: median %.1f ms, worst %.1f ms\n",
                bench::median(figures.stall), bench::percentile(figures.stall, 1));
}

double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

int runBench(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    if (QMediaDevices::defaultAudioOutput().isNull()) {
        std::printf("no sound output: run under tests/support/with-audio.sh\n");
        return 1;
    }
    if (MediaCatalog::shared().music.isEmpty() || MediaCatalog::shared().backgrounds.isEmpty()) {
        std::printf("the catalogue has no music or no backgrounds\n");
        return 1;
    }

    auto document = ProjectDocument::createNew();
    ProjectDocument::AssetEntry entry;
    entry.filename = QStringLiteral("long.wav");
    entry.originalName = QStringLiteral("Ten Minutes.wav");
    entry.mediaType = QStringLiteral("audio/wav");
    const QByteArray wave = benchWave(600);
    if (!document->setAsset(entry.filename, AssetBytes(wave)) || !document->appendAssetEntry(entry))
        qFatal("cannot store the long track");
    ControllerServices services;
    services.makeEngine = kinora::testing::quietEngine<FakeWebViewPort>;
    ProjectController controller(*document->project(), document.get(), std::move(services));
    QTemporaryDir folder;
    FavoritesStore favorites(folder.filePath(QStringLiteral("Favorites")));
    library::OrganizerDragSlot slot;
    organizer::OrganizerHostState state;
    organizer::OrganizerAudioPreview &preview = organizer::OrganizerAudioPreview::shared();
    organizer::OrganizerServices env{controller, state, favorites, slot, QUuid::createUuid()};

    const MediaCatalog::Track track = MediaCatalog::shared().music.first();
    organizer::CatalogMusicRow catalogRow(track, env);
    catalogRow.resize(320, catalogRow.height());
    catalogRow.show();
    QHoverEvent enter(QEvent::HoverEnter, QPointF(10, 10), QPointF(10, 10), QPointF(-1, -1));
    QApplication::sendEvent(&catalogRow, &enter);
    organizer::OrganizerItemRow assetRow(*library::organizerItem(*document, entry.filename), env);
    assetRow.show();

    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        std::printf("load average at start: %s", load.readAll().constData());

    // The first click also opens the connection to the sound server: reported on its own.
    const PressFigures first = measurePresses(preview, *catalogRow.previewButton(), 1);
    printPresses(qPrintable(QStringLiteral("catalogue track \"%1\" (%2), first click").arg(track.name, track.filename)),
                 first);
    printPresses(qPrintable(QStringLiteral("catalogue track \"%1\"").arg(track.name)),
                 measurePresses(preview, *catalogRow.previewButton(), runs));
    printPresses(qPrintable(QStringLiteral("10-minute WAV asset, %1 MB").arg(double(wave.size()) / 1e6, 0, 'f', 1)),
                 measurePresses(preview, *assetRow.previewButton(), std::max(1, runs / 4)));

    // The Backgrounds bucket: every thumbnail decoded and kept by its tile.
    QThreadPool::globalInstance()->waitForDone();
    const double residentBefore = residentMegabytes();
    QWidget content;
    content.resize(1200, 800);
    content.show();
    auto *card = new organizer::FloatingOrganizerCard(library::OrganizerBucket::backgrounds,
                                                      {controller, favorites, slot, QUuid::createUuid()}, &content);
    card->fitInto(content.height());
    card->show();
    QElapsedTimer clock;
    clock.start();
    bench::EventWait arrived;
    QList<organizer::CatalogBackgroundTile *> tiles;
    const auto check = [&] {
        tiles = card->findChildren<organizer::CatalogBackgroundTile *>();
        if (!tiles.isEmpty() && std::all_of(tiles.begin(), tiles.end(), [](auto *tile) { return tile->thumbnail(); }))
            arrived.finish();
    };
    for (auto *tile : card->findChildren<organizer::CatalogBackgroundTile *>())
        QObject::connect(tile, &organizer::CatalogBackgroundTile::thumbnailLoaded, check);
    check();
    if (!arrived.wait(20s))
        std::printf("not every background thumbnail arrived within 20 s\n");
    const double arrivedMs = double(clock.nsecsElapsed()) / 1e6;
    qint64 bytes = 0;
    int largest = 0;
    for (auto *tile : std::as_const(tiles)) {
        if (tile->thumbnail()) {
            bytes += tile->thumbnail()->sizeInBytes();
            largest = std::max({largest, tile->thumbnail()->width(), tile->thumbnail()->height()});
        }
    }
    card->repaint();
    std::printf("Backgrounds bucket: %lld tiles, all thumbnails after %.0f ms, %.2f MB of pictures "
                "(longest side %d px); resident memory %+.1f MB with the card open\n",
                qlonglong(tiles.size()), arrivedMs, double(bytes) / 1e6, largest, residentMegabytes() - residentBefore);
    delete card;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int status = runBench(argc, argv);
    audio::endProcess(status);
}
