/*
 * Counts timed intervals in buckets by their length and writes one count per line, on request or,
 * if a file was named, on destruction.
 */
#include "common/kstimerhist.h"

#include "common/ksfiltxt.h"

KSCTimerHistogram::KSCTimerHistogram() {
    KSCTimer::Calibrate();
    SetMSecRange(1, 100);
}

KSCTimerHistogram::KSCTimerHistogram(const char* fileName) : KSCTimerHistogram() {
    m_fileName = fileName;
    if (*m_fileName.Text())
        m_fileName.Qualify();
}

KSCTimerHistogram::~KSCTimerHistogram() {
    if (*m_fileName.Text())
        PutTo(m_fileName);
}

void KSCTimerHistogram::SetMSecRange(uint32_t lowMs, uint32_t highMs) {
    constexpr uint32_t millisecond = 1000;
    // In microseconds: the constructor's 1 to 100 ms become 1000 to 100000.
    SetRange(lowMs * millisecond, highMs * millisecond, millisecond);
}

void KSCTimerHistogram::MarkOut() {
    m_timer.Stop();
    Count(m_timer.GetMicroseconds());
}

void KSCTimerHistogram::PutTo(KSCIOStreamText& stream) const {
    for (uint32_t bucket = 0; bucket < Buckets(); ++bucket)
        stream.Printf("%u\n", GetBucketCount(bucket));
}

boolean_t KSCTimerHistogram::PutTo(const KSCFileName& name) const {
    KSCFileText file(name);
    if (!file.OpenFor(KSCFile::keAccessWrite))
        return FALSE;
    // The cast selects the overload for streams.
    PutTo(static_cast<KSCIOStreamText&>(file));
    // A failure to close is reported as a failure of the whole call.
    return file.EvClose();
}
