// The group-of-pictures structure that a video encoder is asked to produce.
#pragma once

#include "common/ksobject.h"
#include "common/ksstring.h"

class KSCMPEGStreamVideoSettings;

// A plain value: nothing checks the numbers until `Validate` does. They count pictures.
class KSCMPEGVideoEncoderGOP : public KSCPersistent {
public:
    enum tkeDefaults : uint32_t {
        keDefaultsNone = 0,  // the numbers were set by hand
        keDefaultsIPB = 'b',
        keDefaultsI = 'i',
        keDefaultsIP = 'p',
    };

    // I, P and B pictures at the rate of default video settings.
    KSCMPEGVideoEncoderGOP();

    void Copy(const KSCMPEGVideoEncoderGOP& other) { *this = other; }
    bool operator==(const KSCMPEGVideoEncoderGOP& other) const;

    // A group of about half a second. `keDefaultsNone` keeps the numbers, and an unknown kind gets
    // those of `keDefaultsIPB`.
    void SetDefaults(tkeDefaults kind, const KSCMPEGStreamVideoSettings& settings);

    // The message names the first rule that is broken, or is emptied. Records no error.
    [[nodiscard]] boolean_t Validate(KSCString& message) const;

    // One group in display order, "IBBPBBPBB", and its length. A pattern that fills the buffer,
    // even exactly, ends in "..."; with a distance of 0 there is none.
    uint32_t ToString(char* buffer, uint32_t bufferSize) const;
    operator KSCString() const;

    // The six members in order. A failed read changes nothing.
    boolean_t PutTo(KSCStream& stream) const override;
    boolean_t GetFrom(KSCStream& stream) override;

    tkeDefaults defaults = keDefaultsNone;
    uint32_t size = 0;               // G
    uint32_t intraDistance = 0;      // N, from one I picture to the next
    uint32_t referenceDistance = 0;  // M, from one I or P picture to the next
    uint32_t uncertainty = 0;        // U, by which a group may vary
    uint32_t repeatInterval = 0;     // R, of the sequence header, in groups
};
