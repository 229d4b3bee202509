#include "common/ksencinit.h"

#include <utility>

#include "common/ksalloc.h"
#include "common/kserror.h"
#include "common/ksfildata.h"
#include "common/ksfile.h"
#include "common/ksintbuffer.h"
#include "common/ksstrans.h"
#include "common/kstable.h"

namespace {

constexpr uint32_t gknBlockSize = 16384;
constexpr uint32_t gknGraceMilliseconds = 5000;
constexpr uint32_t gknProgressBegun = 1;
constexpr uint32_t gknMapWordBits = 32;
constexpr char gkszMapSection[] = "Map";
constexpr char gkszExtension[] = ".dat";

// A board may refuse without saying why.
boolean_t FailWithBoardError(KSCCallSite site = {}) {
    if (KSCError::GetGlobalError()->GetCode() == keErrorNone)
        kclFail(keErrorDevice, nullptr, site);
    return FALSE;
}

}  // namespace

// ---- The life cycle ----

KSCMPEGEncoder::CInitializer::CInitializer(KSCMPEGEncoder* encoder)
    : KSCProcessorInitializer(encoder) {}

KSCMPEGEncoder::CInitializer::~CInitializer() {
    Close();
}

boolean_t KSCMPEGEncoder::CInitializer::EvInitialize() {
    m_bMore = true;
    if (!Encoder())
        return kclFail(keErrorWrongState);
    if (!Encoder()->Initialize())
        return FALSE;
    if (!m_block.Pointer() && !m_block.Resize(gknBlockSize))
        return kclFail(keErrorNoMemory);
    m_uBase = m_uProgress = m_uTarget = gknProgressBegun;
    return TRUE;
}

boolean_t KSCMPEGEncoder::CInitializer::EvProcess() {
    if (!Encoder())
        return kclFail(keErrorWrongState);
    return (m_pImage ? LoadImage() : TakeStep(GetStep())) || FailWithBoardError();
}

boolean_t KSCMPEGEncoder::CInitializer::EvClose() {
    m_pImage.reset();
    m_stepTimer.Stop();
    m_bWaiting = false;
    if (!std::exchange(m_bMore, false) || !Encoder())
        return TRUE;

    const KSCError reason = *KSCError::GetGlobalError();
    const boolean_t closed = Encoder()->Close();
    if (reason.GetCode() != keErrorNone)
        KSCError::GetGlobalError()->Copy(reason);
    return closed;
}

// ---- The steps ----

uint32_t KSCMPEGEncoder::CInitializer::GetStep() const {
    return Encoder() ? Encoder()->QueryWord(keEncoderInitStep) : 0;
}

boolean_t KSCMPEGEncoder::CInitializer::TakeStep(uint32_t step) {
    uint32_t target = 0;
    if (!Encoder()->QueryRecord(keEncoderInitProgress, target))
        return FALSE;
    m_uTarget = target;
    if (m_uTarget < m_uBase)
        return kclFail(keErrorDevice);
    if (step == keInitStepWait)
        return Wait();

    if (std::exchange(m_bWaiting, false))
        m_stepTimer.Stop();
    m_uBase = m_uProgress;
    switch (step) {
    case keInitStepLoadMap:
        return LoadMap() && Encoder()->Control(keEncoderInitStep);
    case keInitStepLoadImage:
        return OpenImage();
    case keInitStepDone:
        m_uProgress = m_uTarget;
        Encoder()->m_bMore = true;
        m_bMore = false;
        return TRUE;
    case keInitStepError:
        return FALSE;
    default:
        return kclFailPrintf(keErrorDevice, "Unknown device driver initialization step #%d",
                             static_cast<int>(step));
    }
}

boolean_t KSCMPEGEncoder::CInitializer::Wait() {
    if (!m_bWaiting) {
        m_uBase = m_uProgress;
        if (!Encoder()->QueryRecord(keEncoderInitDuration, m_uStepDuration))
            return FALSE;
        m_stepTimer.Start();
        m_bWaiting = true;
        return TRUE;
    }

    m_stepTimer.Update();
    const uint32_t elapsed = m_stepTimer.GetMilliseconds();
    if (elapsed >= uint64_t{m_uStepDuration} + gknGraceMilliseconds)
        return kclFail(keErrorHardwareTimeout);
    Interpolate(elapsed, m_uStepDuration);
    return TRUE;
}

// The base must not be above the target.
void KSCMPEGEncoder::CInitializer::Interpolate(uint64_t done, uint32_t total) {
    if (done >= total)
        m_uProgress = m_uTarget;
    else
        m_uProgress = m_uBase + static_cast<uint32_t>((m_uTarget - m_uBase) * done / total);
}

// ---- Downloads ----

// `path` has room for `gknPathSize` characters.
boolean_t KSCMPEGEncoder::CInitializer::LocateFile(teEncoderCode nameCode, char* path) const {
    // The spare character terminates the name of a board that fills its room.
    char name[gknEncoderNameSize + 1] = {};
    if (!Encoder()->Query(nameCode, gknEncoderNameSize, kclMessageValue(name)))
        return FALSE;
    char file[gknEncoderNameSize + sizeof gkszExtension];
    kclFormat(file, sizeof file, "%s%s", name, gkszExtension);
    kclStrToLower(file);
    return kclFileLocate(path, kclPathDataGet(), file);
}

boolean_t KSCMPEGEncoder::CInitializer::LoadMap() {
    uint32_t length = 0;
    char path[gknPathSize];
    if (!Encoder()->QueryRecord(keEncoderMapLength, length) || !LocateFile(keEncoderMapName, path))
        return FALSE;

    KSCIntBuffer map(length, gknMapWordBits);
    if (length != 0 && map.Size() == 0)
        return kclFail(keErrorNoMemory);
    KSCTableTextFile table{KSCFileName(path)};
    return table.Load(map, gkszMapSection) && Encoder()->ControlBuffer(keEncoderMap, &map);
}

boolean_t KSCMPEGEncoder::CInitializer::OpenImage() {
    if (m_pImage)
        return kclFail(keErrorWrongState);
    char path[gknPathSize];
    uint32_t dataID = 0;
    if (!LocateFile(keEncoderImageName, path) ||
        !Encoder()->QueryRecord(keEncoderImageDataID, dataID))
        return FALSE;

    auto image = kclNew<KSCFileBinaryData>(KSCFileName(path), dataID);
    if (!image)
        return kclFail(keErrorNoMemory);
    if (!image->OpenFor(KSCFile::keAccessRead))
        return FALSE;
    m_uImageSize = static_cast<uint32_t>(image->Size());
    if (m_uImageSize == 0)
        return kclFailFile(keErrorBadImage, path);
    m_pImage = std::move(image);
    return TRUE;
}

boolean_t KSCMPEGEncoder::CInitializer::LoadImage() {
    if (!m_pImage->IsMore())
        return EndImage();
    if (!m_pImage->BlockFetch(m_block))
        return FALSE;
    if (m_block.GetFullness() == 0)
        return EndImage();

    const uint32_t memory = m_pImage->GetBlockTag();
    if (!Encoder()->Control(keEncoderImageMemory, memory, memory) ||
        !Encoder()->ControlBuffer(keEncoderImageBlock, &m_block))
        return FALSE;
    if (m_uTarget < m_uBase)
        return kclFail(keErrorDevice);
    Interpolate(m_pImage->Tell(), m_uImageSize);
    return TRUE;
}

boolean_t KSCMPEGEncoder::CInitializer::EndImage() {
    if (!std::exchange(m_pImage, nullptr)->EvClose())
        return FALSE;
    m_block.MarkEmpty();
    if (!Encoder()->ControlBuffer(keEncoderImageBlock, &m_block) ||
        !Encoder()->Control(keEncoderInitStep))
        return FALSE;
    m_uProgress = m_uTarget;
    return TRUE;
}
