/*
 * Scans simulated slots and checks which boards come back as objects. LoadDeviceConfigurations
 * fills a list with decoders and encoders it has created, and the caller must delete them, which
 * TakeBoards does while it names them. The simulated boards have to exist before the scan and
 * outlive the objects made for them.
 */
#include "common/kseisascan.h"

#include <memory>
#include <string>

#include "common/kslist.h"
#include "mpeg2enc/ksm2enc.h"
#include "support/encoderboard.h"
#include "support/errors.h"

namespace {

using enum KSCProduct::tkeType;

// Deletes the list's boards, and names each by its kind and slot: "D2 E4 ".
std::string TakeBoards(KSCList& list) {
    std::string names;
    while (void* item = list.GetFirstAndRemove()) {
        // The list holds void pointers, so each must go back to the type it was stored as before
        // any other cast.
        const std::unique_ptr<KSCMPEGDeviceProcessor> board(
            static_cast<KSCMPEGDeviceProcessor*>(item));
        names += board->IsA(keClassMPEG2Decoder) ? "D" : "";
        names += board->IsA(keClassMPEGEncoder) ? "E" : "";
        names += std::to_string(board->EISASlot()) + " ";
    }
    return names;
}

std::string Scan() {
    KSCList list;
    EXPECT_OK(KSCEisaScanner().LoadDeviceConfigurations(list));
    // Empty slots are normal and must leave no error behind.
    EXPECT_EQ(LastError(), keErrorNone);
    return TakeBoards(list);
}

TEST(EisaScanner, CreatesEachDecoderAndEncoderWithItsOwnSlot) {
    EXPECT_EQ(Scan(), "");
    for (const auto product :
         {keTypeM2EHalf, keTypeM2EFull, keTypeM2EFullAFF, keTypeM1EncSIF, keTypeM2EncAFF_MCM}) {
        // Only the first encoder's kind changes, so each kind is seen beside the same neighbours.
        const KSCSimEncoderBoard first(1, product);
        const KSCSimBoard second(2, keTypeM2D);
        const KSCSimBoard third(3, keTypeM2DSDI);
        const KSCSimEncoderBoard fourth(4, keTypeM2EFull);
        EXPECT_EQ(Scan(), "E1 D2 D3 E4 ") << product;
    }
}

TEST(EisaScanner, SkipsInputBoardsOtherMakersAndLaterSlots) {
    // The boards left out stand on both sides of the decoder, so skipping one must not end the
    // scan. Slot 5 lies beyond the last one searched.
    const KSCSimBoard input(1, keTypeDVIBI);
    const KSCSimBoard foreign(2, keTypeM2D, 0, "ABC");
    const KSCSimBoard decoder(4, keTypeM2D);
    const KSCSimBoard beyond(5, keTypeM2D);
    EXPECT_EQ(Scan(), "D4 ");
}

TEST(EisaScanner, GivesAnEncoderThatDrivesItsOwnBoard) {
    const EncoderBoardRig<> small(1, keTypeM1EncSIF);
    const KSCSimEncoderBoard large(3);
    KSCList list;
    ASSERT_OK(KSCEisaScanner().LoadDeviceConfigurations(list));
    const auto encoder = [&](uint32_t index) {
        return static_cast<KSCMPEGEncoder*>(
            static_cast<KSCMPEGDeviceProcessor*>(list.NthItem(index)));
    };
    // Stops here on a wrong count, as the calls below rely on both items being there.
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(encoder(0)->GetVRPsAvailable(), 2u);
    EXPECT_EQ(encoder(1)->GetVRPsAvailable(), 13u);
    EXPECT_OK(encoder(0)->Initialize());
    TakeBoards(list);
}

TEST(EisaScanner, DeletesABoardThatTheListRefuses) {
    const KSCSimBoard decoder(2, keTypeM2D);
    KSCList list;
    list.SetLockChanges(TRUE);
    EXPECT_FAILS(KSCEisaScanner().LoadDeviceConfigurations(list), keErrorNone);
    // A board object that was still alive would keep slot 2 mapped.
    EXPECT_EQ(KSCDeviceISA::GetMappedSlotCount(), 0u);
}

}  // namespace
