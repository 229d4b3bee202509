/*
 * Holds what video, audio and private stream settings have in common, and creates the right kind
 * from a type, a stream ID or a stream type. Each object joins general stream settings with an STD
 * part, which keeps the stream ID and the buffer sizes, counted in units of a scale factor.
 * Elementary settings bring the IDs they are given into the range fixed at construction. The
 * factories hand a new object to the caller, or nullptr if the kind is unknown or memory runs out.
 */
#include "common/ksmpgelemset.h"

#include <algorithm>
#include <new>
#include <ostream>

#include "common/ksformat.h"
#include "common/ksmpgaudioset.h"
#include "common/ksmpgpriv2set.h"
#include "common/ksmpgvideoset.h"
#include "common/ksstartcode.h"
#include "common/ksstrans.h"
#include "common/ksstream.h"

// ---- The STD part ----

uint32_t KSCMPEGStreamElementarySTDSettings::StreamIDToStr(char* buffer, uint32_t size,
                                                           uint32_t streamID, uint32_t revision) {
    // From `keCodeProgramStreamMap` on.
    static constexpr const char* names[] = {"reserved_stream", "ISO_11172_private_stream_1",
                                            "padding_stream", "ISO_11172_private_stream_2"};
    const char* standard =
        revision < KSCMPEGStreamSettings::gknRevisionMPEG2 ? "ISO_11172" : "ISO_13818";

    // Counts from one, so 0xF0, the first ID after the video streams, becomes
    // reserved_data_stream_1.
    if (streamID > keCodeVideoLast)
        return kclFormat(buffer, size, "reserved_data_stream_%u", streamID - keCodeVideoLast);
    if (kclIsVideoStreamID(streamID))
        return kclFormat(buffer, size, "%s-2_video_stream_%u", standard,
                         streamID - keCodeVideoFirst + 1);
    if (kclIsAudioStreamID(streamID))
        return kclFormat(buffer, size, "%s-3_audio_stream_%u", standard,
                         streamID - keCodeAudioFirst + 1);
    // The higher IDs have all returned by now, so only the four codes from 0xBC to 0xBF can reach
    // the table, one for each name.
    if (streamID >= keCodeProgramStreamMap)
        return kclStrLimitCopy(buffer, names[streamID - keCodeProgramStreamMap], size);
    return kclFormat(buffer, size, "unknown_stream_%u", streamID);
}

KSCMPEGStreamElementarySTDSettings& KSCMPEGStreamElementarySTDSettings::operator=(
    const KSCMPEGStreamElementarySTDSettings& other) {
    Copy(other);
    return *this;
}

void KSCMPEGStreamElementarySTDSettings::Copy(const KSCMPEGStreamElementarySTDSettings& other) {
    // The sizes below are copied as raw units, so the scale they are counted in has to come along
    // with them.
    SetStreamID(other.m_uStreamID);
    m_bScale = other.m_bScale;
    m_uBound = other.m_uBound;
    m_uSize = other.m_uSize;
}

bool KSCMPEGStreamElementarySTDSettings::operator==(
    const KSCMPEGStreamElementarySTDSettings& other) const {
    return m_uStreamID == other.m_uStreamID && m_uSize == other.m_uSize &&
           m_uBound == other.m_uBound;
}

void KSCMPEGStreamElementarySTDSettings::SetSTDBufferSize(uint32_t bytes) {
    // The division drops any remainder. With a factor of 128, 4000 bytes become 31 units, which
    // stand for 3968 bytes.
    m_uSize = bytes / GetSTDBufferSizeScaleFactor();
    // The bound rises with the size so that it is never below it, but a smaller size does not
    // bring it down again.
    m_uBound = std::max(m_uBound, m_uSize);
}

// ---- Factories ----

KSCMPEGStreamElementarySettings* KSCMPEGStreamElementarySettings::NewByType(tkeType type) {
    switch (type) {
    case keTypeVideo:
        return new (std::nothrow) KSCMPEGStreamVideoSettings;
    case keTypeAudio:
        return new (std::nothrow) KSCMPEGStreamAudioSettings;
    case keTypePrivate2:
        return new (std::nothrow) KSCMPEGStreamPrivate2Settings;
    default:
        return nullptr;
    }
}

KSCMPEGStreamElementarySettings* KSCMPEGStreamElementarySettings::NewByStreamID(uint32_t streamID) {
    // Stays in place for an ID of no known kind, for which NewByType returns nullptr.
    tkeType type = keTypeNone;
    if (kclIsVideoStreamID(streamID))
        type = keTypeVideo;
    else if (kclIsAudioStreamID(streamID))
        type = keTypeAudio;
    else if (streamID == keCodePrivate2)
        type = keTypePrivate2;

    KSCMPEGStreamElementarySettings* settings = NewByType(type);
    if (settings)
        settings->SetStreamID(streamID);
    return settings;
}

KSCMPEGStreamElementarySettings* KSCMPEGStreamElementarySettings::NewByStreamType(
    tkeElementaryStreamType streamType) {
    // MPEG-1 and MPEG-2 types lead to the same class, and the new object does not record which of
    // the two was asked for.
    switch (streamType) {
    case keStreamTypeMPEG1Video:
    case keStreamTypeMPEG2Video:
        return NewByType(keTypeVideo);
    case keStreamTypeMPEG1Audio:
    case keStreamTypeMPEG2Audio:
        return NewByType(keTypeAudio);
    case keStreamTypePrivatePES:
        return NewByType(keTypePrivate2);
    default:
        // Types from the user private range upwards are handled like private PES data; the
        // remaining ones have no class.
        return streamType >= keStreamTypeUserPrivate ? NewByType(keTypePrivate2) : nullptr;
    }
}

KSCMPEGStreamElementarySettings* KSCMPEGStreamElementarySettings::TypeSafeDownCast(
    KSCMPEGStreamSettings* settings) {
    // Accepts a null pointer. The cast relies on IsElementary being true only for objects derived
    // from this class.
    return settings && settings->IsElementary()
               ? static_cast<KSCMPEGStreamElementarySettings*>(settings)
               : nullptr;
}

const KSCMPEGStreamElementarySettings* KSCMPEGStreamElementarySettings::TypeSafeDownCast(
    const KSCMPEGStreamSettings* settings) {
    // Casting const away only lets the other overload do the work; it changes nothing, and the
    // result is const again.
    return TypeSafeDownCast(const_cast<KSCMPEGStreamSettings*>(settings));
}

// ---- Elementary settings ----

KSCMPEGStreamElementarySettings::KSCMPEGStreamElementarySettings(uint32_t lowestID,
                                                                 uint32_t highestID)
    : m_uStreamIDMin(std::min(lowestID, highestID)), m_uStreamIDMax(std::max(lowestID, highestID)) {
    // Names the base version because the lowest ID needs no wrapping.
    KSCMPEGStreamElementarySTDSettings::SetStreamID(m_uStreamIDMin);
}

KSCMPEGStreamElementarySettings& KSCMPEGStreamElementarySettings::operator=(
    const KSCMPEGStreamElementarySettings& other) {
    Copy(other);
    return *this;
}

// Leaves out the range of allowed IDs, which belongs to the object itself and not to the values it
// holds.
void KSCMPEGStreamElementarySettings::Copy(const KSCMPEGStreamElementarySettings& other) {
    KSCMPEGStreamSettings::Copy(other);
    KSCMPEGStreamElementarySTDSettings::Copy(other);
    m_uPID = other.m_uPID;
    m_bPES = other.m_bPES;
    // Travels with a copy, but operator== ignores it and PutTo does not save it.
    m_uLeadingBytes = other.m_uLeadingBytes;
}

bool KSCMPEGStreamElementarySettings::operator==(
    const KSCMPEGStreamElementarySettings& other) const {
    return KSCMPEGStreamSettings::operator==(other) &&
           KSCMPEGStreamElementarySTDSettings::operator==(other) && m_uPID == other.m_uPID &&
           m_bPES == other.m_bPES;
}

boolean_t KSCMPEGStreamElementarySettings::IsA(teKSClassID id) const {
    return kclIsA<KSCMPEGStreamSettings>(*this, keClassMPEGStreamElementarySettings, id);
}

const KSCMPEGStreamVideoSettings* KSCMPEGStreamElementarySettings::GetNthVideoSettings(
    uint32_t) const {
    // The default for kinds that are not video; the audio class likewise replaces only the audio
    // counterpart below.
    return nullptr;
}

const KSCMPEGStreamAudioSettings* KSCMPEGStreamElementarySettings::GetNthAudioSettings(
    uint32_t) const {
    return nullptr;
}

void KSCMPEGStreamElementarySettings::SetStreamID(uint32_t id) {
    // Wraps an ID into the range instead of refusing it. For the 32 audio IDs from 0xC0, 0xC5
    // stays as it is and 0xE0 becomes 0xC0. An ID below the minimum wraps round in unsigned
    // arithmetic, and the remainder still lands in the range.
    const uint32_t index = (id - m_uStreamIDMin) % GetNumStreamIDs();
    KSCMPEGStreamElementarySTDSettings::SetStreamID(m_uStreamIDMin + index);
}

uint32_t KSCMPEGStreamElementarySettings::GetStreamName(char* buffer, uint32_t size) const {
    return StreamIDToStr(buffer, size, GetStreamID(), GetMPEGRevision());
}

// Leaves the size equal to its bound, the state that IsSTDBufferFixedAt looks for.
void KSCMPEGStreamElementarySettings::FixSTDBuffer(uint32_t bytes) {
    SetSTDBufferSizeBound(bytes);
    SetSTDBufferSize(bytes);
}

bool KSCMPEGStreamElementarySettings::IsSTDBufferFixedAt(uint32_t bytes) const {
    // The bound is compared in bytes, so a value that is not a multiple of the scale factor cannot
    // match.
    return GetSTDBufferSizeBound() == bytes &&
           GetSTDBufferSizeUnits() == GetSTDBufferSizeBoundUnits();
}

boolean_t KSCMPEGStreamElementarySettings::PutTo(KSCStream& stream) const {
    // The buffer sizes go out in scale units, not bytes, and GetFrom takes them back the same way.
    return KSCMPEGStreamSettings::PutTo(stream) &&
           stream.PutWords({GetSTDBufferSizeBoundUnits(), GetSTDBufferSizeUnits(), GetStreamID(),
                            m_uPID, m_bPES});
}

boolean_t KSCMPEGStreamElementarySettings::GetFrom(KSCStream& stream) {
    uint32_t words[5];
    if (!KSCMPEGStreamSettings::GetFrom(stream) || !stream.GetWords(words))
        return FALSE;
    const auto [bound, size, id, pid, pes] = words;
    SetSTDBufferSizeBoundUnits(bound);
    SetSTDBufferSizeUnits(size);
    // Goes through the wrapping setter, so a saved ID outside this object's range is brought into
    // it.
    SetStreamID(id);
    m_uPID = pid;
    m_bPES = pes;
    return TRUE;
}

void KSCMPEGStreamElementarySettings::Printf(std::ostream& out) const {
    char name[128];
    GetStreamName(name, sizeof name);
    out << name << std::endl;
    // std::hex stays in force on the stream, so std::dec has to follow or the numbers after it
    // would print in hexadecimal.
    out << "Stream ID: 0x" << std::hex << GetStreamID() << std::dec << std::endl;
    KSCMPEGStreamSettings::Printf(out);
    out << "Format: " << (m_bPES ? "PES" : "raw") << std::endl;

    const uint32_t size = GetSTDBufferSize();
    out << "STD Buffer Size: ";
    // 4096 prints as "4 kBytes", while 4000 prints as "4000 bytes" so that nothing is rounded
    // away.
    if (size % 1024 == 0)
        out << size / 1024 << " kBytes" << std::endl;
    else
        out << size << " bytes" << std::endl;
    // Whether the object has video settings at index 0 tells a video stream, which starts at a
    // sequence header, from the other kinds.
    if (m_uLeadingBytes != 0)
        out << "Left Out: the " << m_uLeadingBytes << " bytes before its first "
            << (GetNthVideoSettings(0) ? "sequence header" : "header") << std::endl;
}
