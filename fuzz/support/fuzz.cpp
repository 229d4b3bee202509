/*
 * Connects libFuzzer to the target: the library is set up once, then each input is passed to Fuzz.
 * Every check ends in Require, which reports the claim with the last library error and aborts;
 * Succeeded and Budget are built on it. Scratch files serve library calls that open their input by
 * name.
 */
#include "support/fuzz.h"

#include <sanitizer/allocator_interface.h>
#include <sanitizer/common_interface_defs.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/kserror.h"
#include "common/ksfile.h"
#include "common/kssrt.h"

namespace {

constexpr size_t gknStepsBase = 2000;
constexpr size_t gknStepsPerByte = 16;
constexpr size_t gknMemoryBase = 16 << 20;
constexpr size_t gknMemoryPerByte = 4;
constexpr size_t gknStepsPerMemoryCheck = 256;

struct ScratchFolder {
    // mkdtemp replaces the X's in place, so path then holds the folder's real name.
    ScratchFolder() { Require(mkdtemp(path.data()), "a scratch folder can be made"); }
    ~ScratchFolder() { std::filesystem::remove_all(path); }

    std::string path = std::filesystem::temp_directory_path() / "fuzzXXXXXX";
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kclPathDataSet(MPGKIT_DATA_DIR);
    grKCLSRTable.TableLookup(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An error left by an earlier input would let Succeeded accept a failure that recorded none.
    KSCError::GetGlobalError()->Reset();
    Fuzz(Input({data, size}));
    return 0;
}

Bytes Repeated(View piece, size_t copies, size_t enough) {
    Bytes bytes;
    // The size is tested before each copy, so the last one stays whole: 10 bytes with enough at 25
    // give 30.
    for (size_t i = 0; i < copies && bytes.size() < enough; ++i)
        bytes.insert(bytes.end(), piece.begin(), piece.end());
    return bytes;
}

void Require(bool holds, const char* claim) {
    if (holds)
        return;
    // Unlike standard error, the sanitizers' output stays open.
    char message[512];
    KSCError::GetGlobalError()->GetMessage(message, sizeof message, TRUE);
    __sanitizer_report_error_summary(
        kclFormatString("FINDING: it is not true that %s\nLast error: %s", claim, message).c_str());
    std::abort();
}

bool Succeeded(bool answer) {
    Require(answer || KSCError::GetGlobalError()->GetCode() != keErrorNone,
            "a failure records its error");
    return answer;
}

// For 100 bytes this allows 3600 steps. Memory counts from what is allocated now, so earlier
// allocations are not charged.
Budget::Budget(size_t bytes)
    : m_uStepsLeft(gknStepsBase + gknStepsPerByte * bytes),
      m_uMemoryLimit(__sanitizer_get_current_allocated_bytes() + gknMemoryBase +
                     gknMemoryPerByte * bytes) {}

void Budget::Step() {
    Require(m_uStepsLeft-- > 0, "the run makes progress");
    // Memory is looked at only when the steps left are a multiple of 256: from 3600, first after
    // 16 steps.
    if (m_uStepsLeft % gknStepsPerMemoryCheck == 0)
        Require(__sanitizer_get_current_allocated_bytes() <= m_uMemoryLimit, "memory is bounded");
}

std::string ScratchPath(const char* name) {
    static const ScratchFolder folder;
    return folder.path + '/' + name;
}

std::string ScratchFile(const char* name, View content) {
    std::string path = ScratchPath(name);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(content.data()), std::ssize(content));
    // Flushed here because the caller may open the path at once.
    Require(file.flush().good(), "a scratch file can be written");
    return path;
}
