// Stream settings, as tests build them and look at them.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "common/ksmpgaudioset.h"
#include "common/ksmpgvideoset.h"
#include "common/ksobject.h"
#include "support/memorystream.h"

using SettingsWords = std::vector<uint32_t>;

// Writes the object to memory and reads the result back as 32-bit words: 12 stored bytes give
// three words.
inline SettingsWords StoredWords(const KSCPersistent& object) {
    MemoryStream stream;
    object.PutTo(stream);
    SettingsWords words(stream.bytes.size() / sizeof(uint32_t));
    stream.GetWords(words);
    return words;
}

// Whether the object takes exactly these words.
inline bool LoadWords(KSCPersistent& object, const SettingsWords& words) {
    MemoryStream stream;
    for (const uint32_t word : words)
        stream.Put32(word);
    // Success of GetFrom is not enough: an object that reads three of four words leaves the
    // position at 12 of 16 bytes, and the result is false.
    return object.GetFrom(stream) && stream.position == stream.bytes.size();
}

inline std::string Printed(const KSCMPEGStreamSettings& settings) {
    std::ostringstream out;
    out << settings;
    return out.str();
}

// 0xE0 is the first of the MPEG video stream ids. What is not set here keeps the value from the
// default constructor.
inline KSCMPEGStreamVideoSettings VideoSettings(uint32_t bitsPerSecond, uint32_t streamID = 0xE0) {
    KSCMPEGStreamVideoSettings video;
    video.SetBitRate(KSCMPEGBitRate::FromBps(bitsPerSecond));
    video.SetStreamID(streamID);
    return video;
}

// 0xC0 is the first of the MPEG audio stream ids.
inline KSCMPEGStreamAudioSettings AudioSettings(uint32_t bitsPerSecond, uint32_t streamID = 0xC0) {
    KSCMPEGStreamAudioSettings audio;
    audio.SetBitRate(KSCMPEGBitRate::FromBps(bitsPerSecond));
    audio.SetStreamID(streamID);
    return audio;
}
