// The codes of MPEG-1 headers as texts for users. A function that takes a buffer cuts its text to
// fit, and answers the number of characters stored.
#pragma once

#include "common/kstypes.h"

struct trMPEGAudioHeader;

struct trMPEGAudioHeaderText {
    char id[9];
    char layer[9];
    char bitRate[12];
    char samplingFrequency[9];
    char mode[16];
    char original[12];
    char emphasis[24];
    char crc[4];
    char padding[4];
    char copyright[4];
};

// Null is `keErrorNoFileInfo`, and a mode that no header can hold is `keErrorInternal`.
boolean_t kclMPEGAudioHeaderToText(trMPEGAudioHeaderText* text, const trMPEGAudioHeader* header);

// The letter of a picture_coding_type, 'R' for a reserved type and 'F' for any other.
char kclMPEGPictureTypeGet(int type);

// Whether the text is "CDROM" in either case.
boolean_t kclMPEGStrIsCDROM(const char* text);

// ---- From the string table ----

uint32_t kclMPEGVBVDelayToStr(char* buffer, uint32_t size, uint16_t delay);
uint32_t kclMPEGSystemNameGet(char* buffer, uint32_t size);
uint32_t kclMPEGPelAspectRatioGet(char* buffer, uint32_t size, int code);
uint32_t kclMPEGPictureRateGet(char* buffer, uint32_t size, int code);
uint32_t kclMPEGSCNameGet(char* buffer, uint32_t size, int code);

// Streams of one kind are counted from 1. A buffer of fewer than 32 bytes gets the empty text.
uint32_t kclMPEGStreamNameGet(char* buffer, uint32_t size, int streamID);

// How that name is made from a line of the table, which anyone may have written: the number takes
// the place of the first integer conversion, and everything else is copied as it is.
uint32_t kclMPEGStreamNameFormat(char* buffer, uint32_t size, const char* line, int number);
