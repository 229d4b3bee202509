/* The part of the toolkit that a C program can call. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* The bit rate, in bit/s, that an MPEG file declares: of a multiplexed stream the mux rate, and
 * 104,857,200 for a variable rate. 0 when the file cannot be read or is not MPEG. */
unsigned long mpeg2GetBitrate(const char* fileName);

#ifdef __cplusplus
}
#endif
