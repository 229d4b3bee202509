#include "common/kseisascan.h"

#include "common/ksalloc.h"
#include "common/kserror.h"
#include "common/kslist.h"
#include "mpeg2dec/ksm2dec.h"
#include "mpeg2enc/ksm2enc.h"

namespace {

boolean_t AppendBoard(KSCList& list, std::unique_ptr<KSCMPEGDeviceProcessor> board,
                      KSCDeviceEISA::teSlot slot) {
    if (!board)
        return kclFail(keErrorNoMemory);
    board->EISASlot(slot);
    if (!list.Add(board.get()))
        return FALSE;
    board.release();
    return TRUE;
}

boolean_t ScanSlot(KSCList& list, KSCDeviceEISA::teSlot slot) {
    KSCDeviceEISA device(slot);
    KSCDeviceEISA::CConfig identifier(device);
    if (!identifier.Probe() || !identifier.IsOwnBoard())
        return TRUE;
    if (KSCProduct::IsDecoder(identifier.GetProduct()))
        return AppendBoard(list, kclNew<KSCMPEG2Decoder>(), slot);
    if (KSCProduct::IsEncoder(identifier.GetProduct()))
        return AppendBoard(list, kclNew<KSCMPEG2Encoder>(), slot);
    return TRUE;
}

}  // namespace

boolean_t KSCDeviceListGenerator::IsA(teKSClassID id) const {
    return id == keClassDeviceListGenerator;
}

boolean_t KSCEisaScanner::IsA(teKSClassID id) const {
    return kclIsA<KSCDeviceListGenerator>(*this, keClassEisaScanner, id);
}

boolean_t KSCEisaScanner::LoadDeviceConfigurations(KSCList& list) {
    for (auto slot = KSCDeviceEISA::gknSlotFirst; slot <= KSCDeviceEISA::gknSlotLast; ++slot) {
        if (!ScanSlot(list, slot))
            return FALSE;
    }
    return TRUE;
}
