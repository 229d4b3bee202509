// The stand-in for DOZ microcode, and the images in which it comes.
#pragma once

#include <array>
#include <memory>

#include "sim/kssimchip.h"

class KSCSimVideoHardware;

// An image is a bootstrap that says what it is, and a body that only has to be there. The images of
// chips that get a neighbour's DRAM have no body.
namespace simimage {

constexpr std::array<uint32_t, 3> gkaSignature{0x53696D75, 0x6C617465, 0x64444F5A};

enum teWord : uint32_t {
    keWordProduct = gkaSignature.size(),
    keWordChipIndex,
    keWordMap,  // all of its entries
    keWordBootstrapEnd = 0x300,
    keWordBody = 0x500,
    keWordBodyEnd = 0x1D00,
};

// The product of the images that serve both the 4500 and the 4550.
constexpr uint32_t gknProductSIF = 2;

constexpr uint32_t BodyWord(uint32_t product, uint32_t address) {
    return product << 16 | address;
}

}  // namespace simimage

// The program of a chip whose DRAM begins with such a bootstrap.
std::unique_ptr<KSCSimChipProgram> kclSimStartMicrocode(KSCSimVideoHardware& hardware,
                                                        KSCSimChip& chip);
