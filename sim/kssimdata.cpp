/*
 * Writes two kinds of data files for the simulation: a text map of numbered hexadecimal entries,
 * and an image that is first listed as text words and then converted. Both build the path the same
 * way and report a failed write through Finish().
 */
#include "sim/kssimdata.h"

#include <cstdio>
#include <fstream>

#include "common/kserror.h"
#include "common/ksstrans.h"
#include "common/kstextmem.h"

namespace {

constexpr uint32_t gknSectorKB = 32;

std::string DataPath(const std::string& directory, std::string name) {
    // Lowers just the name, in this function's own copy; the directory keeps its case.
    kclStrToLower(name.data());
    return directory + "/" + name + ".dat";
}

boolean_t Finish(std::ofstream& file, const std::string& path) {
    // Closing flushes what is still buffered, so a write error such as a full disk may show in the
    // stream's state only afterwards.
    file.close();
    return file ? TRUE : kclFailFile(keErrorWrite, path.c_str());
}

}  // namespace

boolean_t kclSimWriteMap(const std::string& directory, const std::string& name,
                         std::span<const uint32_t> entries) {
    const std::string path = DataPath(directory, name);
    std::ofstream file(path);
    file << "[Map]\n";
    // std::hex stays in force, so the index needs std::dec again: the entries 16 and 255 give "0 =
    // 0x10" and "1 = 0xff".
    for (size_t index = 0; index < entries.size(); ++index)
        file << std::dec << index << " = 0x" << std::hex << entries[index] << '\n';
    return Finish(file, path);
}

boolean_t kclSimWriteImage(const std::string& directory, const std::string& name, uint32_t dataID,
                           uint16_t tag, std::span<const uint32_t> words) {
    const std::string path = DataPath(directory, name);
    const std::string textPath = path + ".txt";
    std::ofstream text(textPath);
    text << std::hex;
    for (const uint32_t word : words)
        text << "0x" << word << '\n';
    // The conversion is skipped if the text was not written completely. The text file is removed
    // either way.
    const boolean_t written =
        Finish(text, textPath) &&
        kclTextMemory32ToBDF(path.c_str(), textPath.c_str(), dataID, 0, 0, gknSectorKB, tag);
    std::remove(textPath.c_str());
    return written;
}
