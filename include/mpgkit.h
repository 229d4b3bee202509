// The toolkit: all that an application needs of libmpgkit. A C program sees only `mpeg2GetBitrate`.
//
//     KSTKCMPEGMultiplexer mux(keStreamMPEG2Program);
//     if (!mux.Open("film.mpv", 8, 65536) || !mux.Open("film.mpa", 8, 65536) ||
//         !mux.Create("film.m2p", 8, 65536) || !mux.Run()) {
//         char why[512];
//         mux.GetErrorMessage(why, sizeof why);
//     }
//
// Data. The texts of errors and the files that boards load come from the data directory, which the
// install puts beside the library, in "share/mpgkit/sys" of its prefix; the library finds it there
// by itself. `KSTKCEnvironment` says what may point it elsewhere.
//
// Failure. No call throws. One that fails answers FALSE, 0 or null, and `KSTKCError` tells why.
//
// Ownership. The caller deletes what a `New...` or `Get...Settings` call answers, and an
// initializer (before its processor). Every other pointer that the toolkit answers is borrowed.
// Settings and texts that the caller passes are copied; streams stay the caller's, and must outlive
// their attachment.
//
// Units. Sizes are in bytes, bit rates in bit/s and frame rates in thousandths of a frame a second,
// unless a call says otherwise.
//
// Threads. Objects that are connected belong to one thread at a time.
//
// The library's own classes, whose names begin with `KSC` and not `KSTKC`, appear here only by
// name, as the internal stream that a `Handle()` answers: a program that keeps to the toolkit needs
// nothing of them. Their headers are installed beside this one, and the classes exported, for what
// the toolkit does not do. Demultiplexing is such a thing: a program that takes a multiplex apart
// includes <common/ksdemux.h> and <common/ksextract.h>, and uses `KSCMPEGDemultiplexer` with the
// streams and files that they declare.
#pragma once

#include "api/kstkbitrate.h"

#ifdef __cplusplus
#include "api/kstkaudioset.h"
#include "api/kstkdecoder.h"
#include "api/kstkdvib.h"
#include "api/kstkencboards.h"
#include "api/kstkenv.h"
#include "api/kstkerror.h"
#include "api/kstkfilpro.h"
#include "api/kstkmux.h"
#include "api/kstkpromgr.h"
#include "api/kstksetiter.h"
#include "api/kstksplit.h"
#include "api/kstkstream.h"
#include "api/kstksysset.h"
#include "api/kstktimecode.h"
#include "api/kstktypes.h"
#include "api/kstkvideoset.h"
#endif
