// The spatial filter that an encoder applies to its pictures before it codes them.
#pragma once

#include <memory>

#include "common/kstypes.h"

class KSCMPEGVideoEncoderFilter;

// A value: copies share nothing. Nothing here fails.
class KSTKCMPEGVideoEncoderFilter {
public:
    // The sets of taps, the last of which passes the picture unchanged.
    enum tkeDefaults : int32_t {
        keDefaultsNone = 0,
        keDefaults1,
        keDefaults2,
        keDefaults3,
        keDefaults4,
        keDefaults5,
        keDefaultsPassThrough,
    };

    // A kind that is no preset gets the taps of `keDefaults3`, which are also a new encoder's.
    KSTKCMPEGVideoEncoderFilter() : KSTKCMPEGVideoEncoderFilter(keDefaults3) {}
    explicit KSTKCMPEGVideoEncoderFilter(tkeDefaults kind);

    KSTKCMPEGVideoEncoderFilter(const KSTKCMPEGVideoEncoderFilter& other);
    KSTKCMPEGVideoEncoderFilter& operator=(const KSTKCMPEGVideoEncoderFilter& other);
    ~KSTKCMPEGVideoEncoderFilter();

    // The preset that the taps match, if any.
    tkeDefaults GetDefaults() const;

    // The library's own object, borrowed. Null when there was no memory for it: such a filter keeps
    // nothing, and encoders refuse it with `keErrorNoMemory`.
    KSCMPEGVideoEncoderFilter* Handle() const { return m_pFilter.get(); }

private:
    std::unique_ptr<KSCMPEGVideoEncoderFilter> m_pFilter;
};
