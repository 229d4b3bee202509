// Reading payloads back out of packets, without the library.
#pragma once

#include "support/fuzz.h"

// Of every packet but padding, whatever its stream id. The last packet may be cut short.
Bytes PayloadOfPackets(View packets);

// Of each video and audio stream. A multiplex that is not whole and well formed is a finding.
std::vector<Bytes> PayloadsOfPacks(View multiplex);
std::vector<Bytes> PayloadsOfTransportStream(View multiplex);
