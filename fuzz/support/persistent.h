// The classes that are stored as words, for the target that reads them and the maker of its seeds.
#pragma once

#include <tuple>

#include "common/ksencoptions.h"
#include "common/ksmpgstream.h"
#include "common/kspicture.h"
#include "common/ksquant.h"
#include "common/ksstream.h"
#include "common/ksversion.h"
#include "mpegmux/ksmuxconfig.h"
#include "support/fuzz.h"

// The class has no default constructor.
struct VersionInfo : KSCVersionInfo {
    VersionInfo() : KSCVersionInfo("Name", &grKCLVersion, &grKCLCopyright) {}
};

// An input's first byte is an index into it, so new classes go to the end.
using PersistentClasses =
    std::tuple<KSCMPEGStreamVideoSettings, KSCMPEGStreamAudioSettings,
               KSCMPEGStreamPrivate2Settings, KSCMPEGStreamMPEG1SystemSettings,
               KSCMPEGStreamMPEG2ProgramSettings, KSCMPEGStreamMPEG2TransportSettings,
               KSCMPEGSystemHeaderSettings, KSCMPEGMultiplexerConfig, KSCString, KSCVersion,
               KSCCopyright, VersionInfo, KSCMPEGVideoEncoderGOP, KSCMPEGVideoPicture,
               KSCMPEGVideoQuantMatrix, KSCMPEGVideoEncoderFilter, KSCMPEGVideoEncoderFilterList,
               trEncoderOptions>;

inline constexpr size_t gknPersistentClasses = std::tuple_size_v<PersistentClasses>;

// Calls `visit` with a new object of that class.
template <size_t Index = 0, class Visit>
void WithPersistentClass(size_t index, Visit visit) {
    if constexpr (Index < gknPersistentClasses) {
        if (index != Index)
            return WithPersistentClass<Index + 1>(index, visit);
        std::tuple_element_t<Index, PersistentClasses> object;
        visit(object);
    }
}

// Reads the bytes that it is given, and collects those that are written.
class WordStream : public KSCStream {
public:
    explicit WordStream(View bytes = {}) : m_input(bytes), m_budget(bytes.size()) {}

    boolean_t Get(void* data, uint32_t size) override {
        m_budget.Step();
        const View bytes = m_input.Take(size);
        std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t*>(data));
        return bytes.size() == size;
    }

    boolean_t Put(const void* data, uint32_t size) override {
        const auto* bytes = static_cast<const uint8_t*>(data);
        written.insert(written.end(), bytes, bytes + size);
        return TRUE;
    }

    boolean_t Rewind() override { return FALSE; }

    Bytes written;

private:
    Input m_input;
    Budget m_budget;
};

template <class T>
Bytes WordsOf(const T& object) {
    WordStream stream;
    Require(object.PutTo(stream), "an object can be stored");
    return stream.written;
}
