// The group of pictures that an encoder is asked to make.
#pragma once

#include <memory>

#include "api/kstkvideoset.h"

class KSCMPEGVideoEncoderGOP;

// The kinds of picture in a group of about half a second.
enum tkeGOPDefaults : int32_t {
    keGOPDefaultsNone = 0,  // the numbers were set by hand
    keGOPDefaultsIPB = 'b',
    keGOPDefaultsI = 'i',
    keGOPDefaultsIP = 'p',
};

// A value: copies share nothing. Nothing here fails, and only an encoder checks the numbers.
class KSTKCMPEGVideoEncoderGOP {
public:
    // I, P and B pictures for NTSC.
    KSTKCMPEGVideoEncoderGOP();
    KSTKCMPEGVideoEncoderGOP(const KSTKCMPEGVideoEncoderGOP& other);
    explicit KSTKCMPEGVideoEncoderGOP(const KSCMPEGVideoEncoderGOP& gop);
    ~KSTKCMPEGVideoEncoderGOP();

    void Copy(const KSTKCMPEGVideoEncoderGOP& other);
    KSTKCMPEGVideoEncoderGOP& operator=(const KSTKCMPEGVideoEncoderGOP& other);

    // The numbers for that video's picture rate. `keGOPDefaultsNone` keeps them, and an unknown
    // kind gets those of `keGOPDefaultsIPB`. The second keeps the kind.
    void SetDefaults(tkeGOPDefaults kind, const KSTKCMPEGStreamVideoSettings& settings);
    void ResetDefaults(const KSTKCMPEGStreamVideoSettings& settings);

    // Each of the setters below makes the kind `keGOPDefaultsNone`.
    tkeGOPDefaults GetDefaults() const;
    boolean_t IsDefaults() const { return GetDefaults() != keGOPDefaultsNone; }

    // In pictures: of a group, from one I picture to the next, and from one I or P picture to the
    // next.
    void SetGOPSize(unsigned int pictures);
    unsigned int GetGOPSize() const;
    void SetGOPIntraDistance(unsigned int pictures);
    unsigned int GetGOPIntraDistance() const;
    void SetGOPReferenceDistance(unsigned int pictures);
    unsigned int GetGOPReferenceDistance() const;

    // From one sequence header to the next.
    void SetGOPRepeatInterval(unsigned int groups);
    unsigned int GetGOPRepeatInterval() const;

    // The library's own object, borrowed. Null when there was no memory for it: such a group keeps
    // nothing, and encoders refuse it with `keErrorNoMemory`.
    KSCMPEGVideoEncoderGOP* Handle() const { return m_pGOP.get(); }

private:
    KSCMPEGVideoEncoderGOP& Values() const;
    KSCMPEGVideoEncoderGOP& ValuesByHand();

    std::unique_ptr<KSCMPEGVideoEncoderGOP> m_pGOP;
};
