#include "common/ksproduct.h"

namespace {

enum class teRole { Input, Decoder, Encoder, None };

struct trProduct {
    KSCProduct::tkeType type;
    teRole role;
    const char* label;
};

constexpr trProduct gkaProducts[] = {
    {KSCProduct::keTypeDVIBI, teRole::Input, KSCProduct::m_gkszTypeDVIBI},
    {KSCProduct::keTypeDVIBII, teRole::Input, KSCProduct::m_gkszTypeDVIBII},
    {KSCProduct::keTypeM2D, teRole::Decoder, KSCProduct::m_gkszTypeM2D},
    {KSCProduct::keTypeM2EHalf, teRole::Encoder, KSCProduct::m_gkszTypeM2EHalf},
    {KSCProduct::keTypeM2EFull, teRole::Encoder, KSCProduct::m_gkszTypeM2EFull},
    {KSCProduct::keTypeM2EFullAFF, teRole::Encoder, KSCProduct::m_gkszTypeM2EFullAFF},
    {KSCProduct::keTypeM1EncSIF, teRole::Encoder, KSCProduct::m_gkszTypeM1EncSIF},
    {KSCProduct::keTypeM2DSDI, teRole::Decoder, KSCProduct::m_gkszTypeM2DSDI},
    {KSCProduct::keTypeM2EncAFF_MCM, teRole::Encoder, KSCProduct::m_gkszTypeM2EncAFF_MCM},
};

trProduct Find(KSCProduct::tkeType type) {
    for (const trProduct& product : gkaProducts) {
        if (product.type == type)
            return product;
    }
    return {KSCProduct::keTypeUnknown, teRole::None, "<Unknown>"};
}

}  // namespace

const char* KSCProduct::TypeToStr(tkeType type) {
    return Find(type).label;
}

boolean_t KSCProduct::IsDecoder(tkeType type) {
    return Find(type).role == teRole::Decoder;
}

boolean_t KSCProduct::IsEncoder(tkeType type) {
    return Find(type).role == teRole::Encoder;
}
