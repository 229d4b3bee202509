#include "common/ksprodlg.h"

#include "common/ksos.h"
#include "common/kspro.h"

namespace {

class Keyboard {
public:
    bool WasEscapePressed() {
        for (int keys = 0; keys < gknKeysPerStep && !m_bEnded && kbhit(); ++keys) {
            const int key = kclKeyGet();
            if (key == gknKeyEscape)
                return true;
            m_bEnded = key == gknKeyEndOfInput;
        }
        return false;
    }

private:
    static constexpr int gknKeyEscape = 27;

    // Input that never pauses must not keep the processor from its work.
    static constexpr int gknKeysPerStep = 256;

    bool m_bEnded = false;  // from then on a key would seem to be waiting for ever
};

}  // namespace

void KSCProcessorDialog::Init(KSCProcessor* processor) {
    m_pProcessor = processor;
    m_message = gkszMessageDefault;
}

int KSCProcessorDialog::Run() {
    if (!m_pProcessor)
        return keResultDone;
    if (!m_pProcessor->Initialize() || !m_pProcessor->Start())
        return keResultFailed;

    Keyboard keyboard;
    while (m_pProcessor->IsMore()) {
        if (keyboard.WasEscapePressed())
            return keResultCancelled;
        if (!m_pProcessor->Process())
            return keResultFailed;
    }
    return m_pProcessor->Close() ? keResultDone : keResultFailed;
}
