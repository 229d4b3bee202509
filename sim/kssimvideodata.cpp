// The maps and images of the stand-in video microcode.
#include <algorithm>

#include "common/ksbyteorder.h"
#include "common/ksformat.h"
#include "kssimmicrocode.h"
#include "sim/kssimdata.h"
#include "sim/kssimdozmap.h"
#include "sim/kssimro4000.h"
#include "sim/kssimvideo.h"

using namespace simdoz;
using namespace simimage;

namespace {

using Words = std::vector<uint32_t>;

// The variables start above the last word of an image body, 0x1CFF, so they never overlap a loaded
// image.
constexpr uint32_t gknFirstVariable = 0x2000;
constexpr uint32_t gknBitstreamStart = 0x20000;

// The images load into DMem, the chips' DRAM.
constexpr uint16_t gknImageTagDRAM = 1;

// One word for every entry, one after the other, except for those whose sizes are given.
Words LayOut(uint32_t length, const std::map<uint32_t, uint32_t>& sizes) {
    // Each entry gets the address where the one before it ends. With three entries and a size of 3
    // for entry 1, the map is 0x2000, 0x2001, 0x2004.
    Words map(length);
    uint32_t address = gknFirstVariable;
    for (uint32_t entry = 0; entry < length; ++entry) {
        map[entry] = address;
        address += sizes.contains(entry) ? sizes.at(entry) : 1;
    }
    return map;
}

// The tables have room for 352 by 576 pixels.
Words AuthoringMap() {
    Words map = LayOut(gknAuthoringMapLength, {{keAddressParameterBlock, keBlockWords},
                                               {keAddressXClip, 352},
                                               {keAddressYClip, 576},
                                               {keAddressBTable, 512},
                                               {keAddressPTable, 1536},
                                               {keAddressNarrowWindows, 794},
                                               {keAddressWideWindows, 1590},
                                               {keAddressMessages, gknMessageAreaWords},
                                               {keAddressBlock25, gknBlock25Words}});
    // These two values replace laid out addresses. The entries have already taken their places in
    // the layout, so the others do not move.
    map[0] = gknAuthoringEntry0;
    map[keAddressStart] = gknBitstreamStart;
    return map;
}

Words BroadcastMap() {
    // Only the chip IDs need more than one word here, one for each possible chip.
    Words map = LayOut(gknBroadcastMapLength, {{keEntryChipIDs, gknMaxChips}});
    map[keEntryStart] = gknBitstreamStart;
    return map;
}

boolean_t WriteImage(const std::string& directory, const std::string& name, const std::string& key,
                     uint32_t product, uint32_t chipIndex, const Words& map, bool withBody) {
    // The words start as zero, and those between the map and the body stay so. Without a body the
    // image ends with the bootstrap, at word 0x300.
    Words image(withBody ? keWordBodyEnd : keWordBootstrapEnd);
    std::copy(gkaSignature.begin(), gkaSignature.end(), image.begin());
    image[keWordProduct] = product;
    image[keWordChipIndex] = chipIndex;
    // The map begins at word 5 and has to end by word 0x300, which leaves room for 763 entries.
    // The copy itself does not check this.
    std::copy(map.begin(), map.end(), &image[keWordMap]);
    // Each body word carries its product and its own address, so a misplaced or foreign word
    // shows: product 2 has 0x00020500 at 0x500. An image without a body is shorter than 0x500, and
    // the loop does not run.
    for (uint32_t address = keWordBody; address < image.size(); ++address)
        image[address] = BodyWord(product, address);

    // The key must have at least four characters, whose codes make up the ID in reading order:
    // "SIFa" gives 0x53494661.
    const uint32_t dataID = kclLoadBE32(reinterpret_cast<const uint8_t*>(key.data()));
    return kclSimWriteImage(directory, name, dataID, gknImageTagDRAM, image);
}

// Only the first and the last chip get no copy of a neighbour's DRAM. Of the thirteen chips of the
// 4700, the twelfth may be the last.
boolean_t WriteModel(const std::string& directory, uint32_t product, const Words& map,
                     std::span<const uint32_t> chipIDs) {
    const std::string number = std::to_string(product);
    // From this index on, images have a body again. Four chips give 3, so the first and the fourth
    // are whole; two chips give 1, so both are; thirteen chips of the 4700 give 11, so the last
    // two are.
    const size_t firstLast = chipIDs.size() - (product == keProduct4700 ? 2 : 1);
    for (uint32_t index = 0; index < chipIDs.size(); ++index) {
        const std::string digit = kclFormatString("%X", chipIDs[index]);
        // Three digits of the product and one hexadecimal digit of the chip ID make the four
        // characters of the key. The ID must therefore stay below 16, while the index stored in
        // the image is the chip's position in the list.
        if (!WriteImage(directory, kclFormatString("doz%s%s", number, digit),
                        number.substr(0, 3) + digit, product, index, map,
                        index == 0 || index >= firstLast))
            return FALSE;
    }
    return kclSimWriteMap(directory, "doz" + number + "m", map);
}

// The second chip is the 4500's last, so only the third can count on a copy.
boolean_t WriteSIFVariant(const std::string& directory, const Words& map) {
    for (uint32_t index = 0; index < gknRoles; ++index) {
        const std::string letter(1, static_cast<char>('a' + index));
        // The letters follow the index, so "sif2b0c" is the image that consists of a bootstrap
        // alone.
        if (!WriteImage(directory, "sif2b0" + letter, "SIF" + letter, gknProductSIF, index, map,
                        index != 2))
            return FALSE;
    }
    return kclSimWriteMap(directory, "sif2map", map);
}

}  // namespace

boolean_t KSCSimVideoHardware::WriteDataFiles(const std::string& directory) {
    const Words authoring = AuthoringMap();
    const Words broadcast = BroadcastMap();
    const std::span<const uint32_t> all = gkaChips47x0;
    // The smaller models use the leading chips of the same list, so its order decides which chips
    // they have.
    const auto four = all.first(gknRoles);
    // The first failure ends the chain and gives FALSE; files written before it stay in the
    // directory.
    return WriteModel(directory, keProduct4400, authoring, four) &&
           WriteModel(directory, keProduct4500, authoring, all.first(2)) &&
           WriteModel(directory, keProduct4550, authoring, four) &&
           WriteSIFVariant(directory, authoring) &&
           WriteModel(directory, keProduct4750, broadcast, gkaChips4750) &&
           WriteModel(directory, keProduct4760, broadcast, gkaChips4760) &&
           WriteModel(directory, keProduct4700, broadcast, all) &&
           WriteModel(directory, keProduct4710, broadcast, all);
}
