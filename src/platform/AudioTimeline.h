#pragma once

#include "platform/MediaTypes.h"

#include <cstdint>
#include <optional>

namespace kinora::media {

// Where each decoded block of a song belongs. A decoder (or a parser) drops what it cannot read
// of a damaged song; the blocks after the damage keep their own time by their time stamps, or,
// for a song of constant bit rate whose stamps only count the blocks read (a bare MP3), by
// their place in the file. The lost stretch is silence, and the first place where something
// decoded after damage is remembered.
class AudioTimeline
{
public:
    // The reading starts at the song's beginning; a block that begins later leaves silence
    // before it. Not for a reading that lands wherever a seek took it.
    void startsAtTheBeginning() { m_fromBeginning = true; }

    // The length the song states, seconds; no lost stretch reaches past it.
    void statesLength(double seconds) { m_length = seconds; }

    // A packet or block of the song could not be decoded.
    void decodeFailed() { m_failed = true; }

    // The seconds of silence that belong before `frame`, whose stamps count in `timeBase` from
    // `origin` seconds; 0 when it follows on from the block before.
    double silenceBefore(const AVFrame *frame, AVRational timeBase, double origin);

    // Seconds into the song where the first damage after which something decoded begins.
    std::optional<double> damagedAt() const { return m_damagedAt; }

private:
    bool m_fromBeginning = false;
    double m_length = 0;
    bool m_failed = false;
    bool m_started = false;
    int m_blocks = 0;
    double m_end = 0;        // where the last block ends, seconds into the song
    double m_stampEnd = 0;   // the same, by that block's stamp
    std::int64_t m_lastPosition = -1; // that block's place in the file, bytes
    double m_lastStart = 0;
    double m_lastStamp = 0;
    double m_bytesPerSecond = 0;
    bool m_constantRate = true;
    std::optional<double> m_damagedAt;
};

} // namespace kinora::media
