// The boards of the product line, as their EISA identifiers name them.
#pragma once

#include "common/kstypes.h"

class KSCProduct {
public:
    // The product number of the EISA identifier.
    enum tkeType : uint32_t {
        keTypeDVIBI = 4,
        keTypeDVIBII = 5,
        keTypeM2D = 16,
        keTypeM2EHalf = 32,
        keTypeM2EFull = 48,
        keTypeM2EFullAFF = 64,
        keTypeM1EncSIF = 80,
        keTypeM2DSDI = 96,
        keTypeM2EncAFF_MCM = 112,
        keTypeUnknown = 4095,
    };

    // The manufacturer letters of the EISA identifier.
    static constexpr char gkszManufacturer[] = "KSQ";

    static constexpr char m_gkszTypeDVIBI[] = "Lumaphon(TM) Digital Video Input Board I";
    static constexpr char m_gkszTypeDVIBII[] = "Lumaphon(TM) Digital Video Input Board II";
    static constexpr char m_gkszTypeM2D[] = "Lumaphon(TM) MPEG-2 Decoder (Analog)";
    static constexpr char m_gkszTypeM2EHalf[] = "Lumaphon(TM) MPEG-2 Encoder (Half-Resolution)";
    static constexpr char m_gkszTypeM2EFull[] = "Lumaphon(TM) MPEG-2 Encoder (Full-Resolution)";
    static constexpr char m_gkszTypeM2EFullAFF[] =
        "Lumaphon(TM) MPEG-2 Encoder (Full-Resolution AF/F)";
    static constexpr char m_gkszTypeM1EncSIF[] = "Lumaphon(TM) MPEG-1 Encoder (SIF)";
    static constexpr char m_gkszTypeM2DSDI[] =
        "Lumaphon(TM) MPEG-2 Decoder (Analog/Serial-Digital)";
    static constexpr char m_gkszTypeM2EncAFF_MCM[] =
        "Lumaphon(TM) MPEG-2 Encoder (Full-Res AF/F w/ MCM)";

    // A static text; "<Unknown>" for a number that is no product.
    static const char* TypeToStr(tkeType type);

    static boolean_t IsDecoder(tkeType type);
    static boolean_t IsEncoder(tkeType type);
};
