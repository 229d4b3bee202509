// Running a processor from a console program, with Escape to cancel.
#pragma once

#include "common/ksdialog.h"
#include "common/ksstring.h"

class KSCProcessor;

inline constexpr char gkszMessageDefault[] = "Processing...";

// Borrows the processor, which may be null.
class KSCProcessorDialog : public KSCDialog {
public:
    explicit KSCProcessorDialog(KSCProcessor* processor) { Init(processor); }
    explicit KSCProcessorDialog(KSCProcessor& processor) { Init(&processor); }

    // Also restores the default message.
    void Init(KSCProcessor* processor);

    // For the application to show; the dialog prints nothing.
    const KSCString& Message() const { return m_message; }
    KSCString& Message() { return m_message; }

    // Runs the processor to its end and closes it, discarding every key but Escape. After a cancel
    // or a failure it is left as it is, for the caller to close.
    int Run() override;

private:
    KSCProcessor* m_pProcessor = nullptr;
    KSCString m_message;
};
