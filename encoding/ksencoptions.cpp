#include "common/ksencoptions.h"

#include "common/ksstream.h"

namespace {

// Reads words into members of any kind, and remembers a failure.
class WordReader {
public:
    explicit WordReader(KSCStream& stream) : m_stream(stream) {}

    uint32_t Word() {
        uint32_t word = 0;
        m_bGood = m_bGood && m_stream.GetWord(word);
        return word;
    }
    int32_t Signed() { return static_cast<int32_t>(Word()); }
    boolean_t Flag() { return Word() != 0; }
    void Object(KSCPersistent& object) { m_bGood = m_bGood && object.GetFrom(m_stream); }

    bool IsGood() const { return m_bGood; }

private:
    KSCStream& m_stream;
    bool m_bGood = true;
};

uint32_t AsWord(int32_t value) {
    return static_cast<uint32_t>(value);
}

}  // namespace

trEncoderTimecode kclEncoderTimecodePack(const KSCTimecode& timecode) {
    return {timecode.GetFrameRate(), timecode.GetPacked()};
}

KSCTimecode kclEncoderTimecodeUnpack(trEncoderTimecode record) {
    KSCTimecode timecode;
    timecode.SetFrameRate(record.frameRate);
    timecode.SetPacked(record.packed);
    return timecode;
}

boolean_t trEncoderOptions::PutTo(KSCStream& stream) const {
    return stream.PutWords({AsWord(videoInputPolarity), AsWord(windowOffset.x),
                            AsWord(windowOffset.y), vbvInitialFullness, AsWord(adaptiveFieldFrame),
                            AsWord(concealmentVectors), AsWord(alternateScan),
                            AsWord(sceneChangeDetection), AsWord(closedGOPs), quantizerScaleCode,
                            quantizerScaleType, sliceHeaderInterval, AsWord(pictureReports),
                            AsWord(videoTransportDelay), outputTimecode.GetFrameRate(),
                            outputTimecode.GetPacked()}) &&
           filter.PutTo(stream) && gop.PutTo(stream) &&
           stream.PutWords({AsWord(muteLeft), AsWord(muteRight), AsWord(gainLeft.Value()),
                            AsWord(gainRight.Value()), AsWord(audioTransportDelay)});
}

boolean_t trEncoderOptions::GetFrom(KSCStream& stream) {
    WordReader in(stream);
    trEncoderOptions read = *this;
    read.videoInputPolarity = in.Flag();
    read.windowOffset = {in.Signed(), in.Signed()};
    read.vbvInitialFullness = in.Word();
    read.adaptiveFieldFrame = in.Flag();
    read.concealmentVectors = in.Flag();
    read.alternateScan = in.Flag();
    read.sceneChangeDetection = in.Flag();
    read.closedGOPs = in.Flag();
    read.quantizerScaleCode = in.Word();
    read.quantizerScaleType = in.Word();
    read.sliceHeaderInterval = in.Word();
    read.pictureReports = in.Flag();
    read.videoTransportDelay = in.Signed();
    read.outputTimecode = kclEncoderTimecodeUnpack({in.Word(), in.Word()});
    in.Object(read.filter);
    in.Object(read.gop);
    read.muteLeft = in.Flag();
    read.muteRight = in.Flag();
    read.gainLeft.Value(in.Signed());
    read.gainRight.Value(in.Signed());
    read.audioTransportDelay = in.Signed();
    if (in.IsGood())
        *this = read;
    return in.IsGood();
}
