// Persistent words. Input: the class, its words.
#include <sstream>

#include "support/persistent.h"
#include "support/streams.h"

namespace {

constexpr uint32_t gknTextSize = 40;

// What an application would do next with an object that it has read.

template <class T>
requires std::derived_from<T, KSCMPEGStreamSettings>
void Use(T& settings) {
    UseSettings(settings);
    // Adding a stream of each kind and updating lets the second UseSettings meet contents other
    // than those that were read.
    if constexpr (std::derived_from<T, KSCMPEGStreamSystemSettings>) {
        settings.Add(KSCMPEGStreamVideoSettings());
        settings.Add(KSCMPEGStreamAudioSettings());
        settings.CalculateVideoBitRate();
        settings.UpdateSystemInfo();
        UseSettings(settings);
    }
}

void Use(KSCMPEGSystemHeaderSettings& header) {
    std::ostringstream text;
    header.Printf(text);
    header.GetSystemHeaderFlags();
}

void Use(VersionInfo& info) {
    char text[gknTextSize];
    info.VersionCopyright(text, sizeof text);
}

void Use(KSCMPEGVideoEncoderGOP& gop) {
    KSCString message;
    static_cast<void>(gop.Validate(message));  // any answer will do; it must only not misbehave
    char text[gknTextSize];
    gop.ToString(text, sizeof text);
    message = gop;
}

void Use(KSCMPEGVideoQuantMatrix& matrix) {
    matrix.IsValid();
    matrix.ToString(TRUE);
    matrix.SetQualityLevel(matrix.GetQualityLevel());
}

void Use(KSCMPEGVideoEncoderFilter& filter) {
    filter.IsDefaults(filter.GetTapDefaults());
}

void Use(trEncoderOptions& options) {
    Use(options.gop);
    Use(options.filter);
    kclEncoderTimecodeUnpack(kclEncoderTimecodePack(options.outputTimecode));
}

// Catches the classes without a function of their own. The plain overloads win only for their
// exact type: a class derived from one of them would land here and go unused.
template <class T>
void Use(T&) {}

}  // namespace

void Fuzz(Input input) {
    // The remainder keeps any byte in range: with 18 classes, 20 selects index 2.
    WithPersistentClass(input.Byte() % gknPersistentClasses, [&]<class T>(T& object) {
        WordStream outside(input.Rest());
        if (object.GetFrom(outside)) {
            // Stored before Use, which may change the object. The second reading is compared with
            // these words, not with the input, which may hold bytes beyond the object's own.
            const Bytes words = WordsOf(object);
            WordStream own(words);
            T again;
            Require(again.GetFrom(own) && WordsOf(again) == words, "what was read can be stored");
        }
        // Runs even when reading failed, so a Use function must cope with an object that is only
        // partly filled.
        Use(object);
    });
}
