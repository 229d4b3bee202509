// A diagnostic for the timing of processing steps.
#pragma once

#include "common/ksfilnam.h"
#include "common/kshistogram.h"
#include "common/kstimer.h"

class KSCIOStreamText;

// Counts intervals in microseconds, at first in buckets of a millisecond from 1 to 100.
class KSCTimerHistogram : public KSCHistogram {
public:
    KSCTimerHistogram();

    // The counts go to this file when the histogram is destroyed.
    explicit KSCTimerHistogram(const char* fileName);
    ~KSCTimerHistogram() override;

    // One bucket for each millisecond.
    void SetMSecRange(uint32_t lowMs, uint32_t highMs);

    // `MarkOut` counts the time since `MarkIn`.
    void MarkIn() { m_timer.Start(); }
    void MarkOut();

    void Update() { KSCTimer::UpdateAllTimers(); }

    // One line for each bucket, with its count. A text file is both a stream and a name, so cast it
    // to the one that is meant.
    void PutTo(KSCIOStreamText& stream) const;

    // TRUE only when every line reached the file.
    boolean_t PutTo(const KSCFileName& name) const;

private:
    KSCTimer m_timer;
    KSCFileName m_fileName;
};
