// Running processors over bytes in memory, and trying out what they make of them.
#pragma once

#include <optional>

#include "common/ksmpgstream.h"
#include "common/kspoolpro.h"
#include "support/fuzz.h"

// Moves one buffer from the front of `rest` into the pool, if it has room. The last one ends the
// stream.
void Feed(KSCBufferPool& pool, View& rest);

// Appends all that is ready.
void Drain(KSCBufferPool& pool, Bytes& bytes);

// Runs a processor whose one input gets these bytes. Answers what each of its outputs received, or
// nothing when it failed.
std::optional<std::vector<Bytes>> RunOver(KSCBufferPoolProcessor& processor, View bytes);

// Does with settings from outside what an application would: prints, copies and asks them.
void UseSettings(const KSCMPEGStreamSettings& settings);
