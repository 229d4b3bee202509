// The disk speed test.
#pragma once

#include <memory>

#include "common/ksbuffer.h"
#include "common/kstst.h"

class KSCFileBinary;

// The first iteration writes one buffer to the file again and again, and the second reads the file
// round and round, each for the time budget, which has to be 10 to 300 seconds. Each leaves its
// rate, in megabits per second, in the result text. The file grows for as long as writing lasts.
class KSCTestDiskSpeed : public KSCTestable {
public:
    // Borrows the file, and overwrites it in the write pass. The buffer has at least 1024 bytes.
    KSCTestDiskSpeed(KSCFileBinary* file, uint32_t size, boolean_t readPass, boolean_t writePass);

    // In the present pass.
    uint64_t GetBytesTransferred() const { return m_uBytes; }

protected:
    boolean_t EvInitialize() override;
    boolean_t EvClose() override;
    int EvSubInitialize() override;
    int EvSubProcess() override;

private:
    bool IsReadPass() const { return GetIterationsDone() > 0; }
    boolean_t Settle(boolean_t posted);
    boolean_t WriteBuffer();
    boolean_t ReadBuffer();
    boolean_t ReadRound();
    void ReportRate();

    KSCFileBinary* m_pFile;
    std::unique_ptr<KSCBuffer> m_pBuffer;
    uint32_t m_uSize;
    boolean_t m_bReadPass;
    boolean_t m_bWritePass;
    uint64_t m_uBytes = 0;
};
