/*
 * Plays queued pieces of a stream, either at a byte rate or until enough pictures have come. Put
 * queues the pieces, Elapse turns time into a credit of bytes, and Resume passes bytes to the sink
 * or, without one, to the captures. On the way Scan looks for MPEG headers and, through
 * CountPicture, pauses the player. Play and the picture calls only set the mode; bytes move when
 * Elapse or Resume is called.
 */
#include "sim/kssimplayer.h"

#include <algorithm>
#include <cmath>

#include "common/ksmpgclock.h"
#include "common/ksstartcode.h"

using namespace simdec;

namespace {

constexpr uint32_t gknIntraPicture = 1;

}  // namespace

void KSCSimPlayer::Begin(bool hasVideo) {
    Drop();
    m_bHasVideo = hasVideo;
    m_eSpeed = keSpeedPlay;
    // With all ones in the window, no bytes of an earlier stream can complete a start code.
    m_uWindow = ~uint64_t{0};
    m_pictures = {};
}

void KSCSimPlayer::Drop() {
    Pause();
    m_buffer.clear();
    m_uLevel = 0;
}

void KSCSimPlayer::Put(teStream stream, std::span<const uint8_t> bytes) {
    m_buffer.push_back({stream, Bytes(bytes.begin(), bytes.end())});
    m_uLevel += static_cast<uint32_t>(bytes.size());
}

void KSCSimPlayer::Play() {
    m_bPlaying = true;
    m_uPicturesLeft = 0;
}

void KSCSimPlayer::Pause() {
    m_bPlaying = false;
    m_uPicturesLeft = 0;
    m_dCredit = 0;
}

void KSCSimPlayer::PlayPictures(uint32_t count) {
    // Without video no picture would ever end the run, so nothing is played.
    m_bPlaying = m_bHasVideo && count > 0;
    m_uPicturesLeft = count;
    m_bIntraOnly = false;
}

void KSCSimPlayer::PlayToIntraPicture() {
    PlayPictures(1);
    // This has to follow the call, which clears it.
    m_bIntraOnly = true;
}

void KSCSimPlayer::Elapse(std::chrono::microseconds time) {
    const double seconds = std::chrono::duration<double>(time).count();
    const double speed = static_cast<double>(m_eSpeed) / static_cast<double>(keSpeedPlay);
    // Whole bytes that an empty buffer left unspent lapse and only the fraction carries over: 3.4
    // left and 10.3 earned give 10.7, so 10 bytes play.
    m_dCredit = m_bPlaying ? std::fmod(m_dCredit, 1) + seconds * speed * m_uByteRate : 0;
    Resume();
}

void KSCSimPlayer::Resume() {
    while (m_bPlaying && !m_buffer.empty() && (m_uPicturesLeft > 0 || m_dCredit >= 1)) {
        trPiece& piece = m_buffer.front();
        auto due = std::span<const uint8_t>(piece.bytes).subspan(piece.played);
        if (m_uPicturesLeft == 0) {
            due = due.first(static_cast<size_t>(std::min<double>(m_dCredit, due.size())));
            // The credit can be charged before Scan, which stops early only while pictures are
            // counted, when no credit is used.
            m_dCredit -= static_cast<double>(due.size());
        }
        if (piece.stream != keCaptureAudio)
            due = due.first(Scan(due));

        if (m_sink) {
            m_sink(piece.stream, due);
        } else {
            Bytes& capture = m_captures[piece.stream];
            capture.insert(capture.end(), due.begin(), due.end());
        }
        m_uLevel -= static_cast<uint32_t>(due.size());
        piece.played += due.size();
        if (piece.played == piece.bytes.size())
            m_buffer.pop_front();
    }
}

// Answers how many bytes are played before a pause. A multiplexed stream is searched as it is, so
// a header that a packet boundary cuts is missed.
size_t KSCSimPlayer::Scan(std::span<const uint8_t> bytes) {
    size_t count = 0;
    while (count < bytes.size() && m_bPlaying) {
        m_uWindow = m_uWindow << 8 | bytes[count++];
        const auto last = static_cast<uint32_t>(m_uWindow);
        // A picture counts two bytes past its start code, so a pause there leaves the rest of it
        // in the buffer.
        if (static_cast<uint32_t>(m_uWindow >> 16) == kclStartCodeWord(keCodePicture)) {
            CountPicture(last >> 3 & 7);  // after the ten bits of temporal_reference
        } else if (m_uWindow >> 32 == kclStartCodeWord(keCodeSequenceHeader)) {
            // For 352 by 288 with aspect code 1 and rate code 3, last is 0x16012013 and the size
            // becomes 0x01600120.
            m_pictures.size = (last >> 20) << 16 | (last >> 8 & 0xFFF);
            m_uTicksPerPicture = KSCMPEGClock::GetPictureRate(last & 0xF).delta;
        }
    }
    return count;
}

void KSCSimPlayer::CountPicture(uint32_t type) {
    if (type < gknIntraPicture || type > m_pictures.byType.size())
        return;
    ++m_pictures.byType[type - gknIntraPicture];
    ++m_pictures.count;
    m_pictures.ticks += m_uTicksPerPicture;
    // Pictures of other types enter the totals above but leave this count alone when only an intra
    // picture will do.
    if (m_uPicturesLeft > 0 && (!m_bIntraOnly || type == gknIntraPicture) && --m_uPicturesLeft == 0)
        Pause();
}
