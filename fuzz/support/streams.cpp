/*
 * Drives a processor over bytes in memory and tries out the queries of stream settings. Each round
 * of RunOver gives the input pool at most one buffer, lets the processor work once and empties the
 * output pools, until the processor has no more to do or fails. UseSettings drops the answers of
 * its queries and insists only that a copy equals its source.
 */
#include "support/streams.h"

#include <memory>
#include <sstream>

void Feed(KSCBufferPool& pool, View& rest) {
    if (KSCBuffer* buffer = rest.empty() ? nullptr : pool.In(nullptr)) {
        rest = rest.subspan(buffer->CopyFrom(rest.data(), static_cast<uint32_t>(rest.size())));
        buffer->MarkReady();
    }
    // Judged after the copy, so the last bytes and the end of the stream arrive in the same call.
    // With no bytes at all, the first call already ends it.
    pool.SetEOS(rest.empty());
}

void Drain(KSCBufferPool& pool, Bytes& bytes) {
    while (KSCBuffer* buffer = pool.Out(nullptr)) {
        bytes.insert(bytes.end(), buffer->Cursor(), buffer->Cursor() + buffer->GetFullness());
        buffer->MarkEmpty();
    }
}

std::optional<std::vector<Bytes>> RunOver(KSCBufferPoolProcessor& processor, View bytes) {
    Budget budget(bytes.size());
    KSCBufferPool& input = *processor.GetFirstIn();
    std::vector<Bytes> outputs(processor.GetOutputCount());

    bool sound = Succeeded(processor.Start());
    while (sound && processor.IsMore()) {
        budget.Step();
        Feed(input, bytes);
        sound = Succeeded(processor.Process());
        for (uint32_t slot = 0; slot < outputs.size(); ++slot)
            Drain(*processor.GetOutput(slot), outputs[slot]);
    }
    // Reached on both outcomes, also when Start failed and the loop was skipped.
    Require(processor.Close(), "a processor closes after any input");
    return sound ? std::optional(std::move(outputs)) : std::nullopt;
}

void UseSettings(const KSCMPEGStreamSettings& settings) {
    using Settings = KSCMPEGStreamSettings;
    std::ostringstream text;
    text << settings;
    char name[64];
    settings.GetPackageString(name, sizeof name);
    settings.CalculateBitRateMin();
    settings.CalculateBitRateMax();
    settings.IsConstrainedParameters();
    if (const auto* video = settings.GetNthVideoSettings(0))
        video->Verify(TRUE);
    if (const auto* audio = settings.GetNthAudioSettings(0))
        audio->Verify(TRUE);
    if (const auto* elementary = KSCMPEGStreamElementarySettings::TypeSafeDownCast(&settings)) {
        elementary->GetSTCTicksPerFrame();
        elementary->GetSTDBufferSizeNominal();
        elementary->GetSTDBufferSizeCSPS();
        elementary->GetStreamName(name, sizeof name);
    }

    const std::unique_ptr<Settings> copy(settings.Dup());
    Require(copy && copy->IsEqualTo(settings), "a copy of settings equals them");
    // The packages are set in turn on one copy, so each starts from what the one before left. The
    // comparison above has to come first, since SetPackage may change the copy.
    for (const auto package :
         {Settings::kePackageCDROM, Settings::kePackageCDI, Settings::kePackageVideoCD}) {
        settings.IsPackage(package, settings.GetSpeed());
        // Settings of some kinds refuse a package; the refusal is part of what is exercised.
        static_cast<void>(copy->SetPackage(package, settings.GetSpeed()));
    }
}
