// The pictures of an ISO 11172-2 or ISO 13818-2 video input.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/ksbits.h"
#include "mpegmux/ksmuxsource.h"

// Times follow from the picture types and the fields that each picture shows, as in the video
// buffering verifier. Temporal references count only where the input ends before the pictures that
// a reference picture waits for: they tell how many are missing. Each field picture is a unit.
//
// Some encoders declare a vbv_buffer_size far smaller than their pictures. Where a picture of the
// first second does not fit the buffer that the video declares, the video is given the largest
// buffer that its profile and level allow, and every sequence header declares that one instead; a
// picture that does not fit even that one fails, and so does a sequence header or extension that
// is cut short before the end of its buffer field, with its place. A sequence header that is cut
// short before the first picture fails too, whatever the buffer.
class KSCMuxVideoSource : public KSCMuxSource {
public:
    explicit KSCMuxVideoSource(std::string name) : KSCMuxSource(std::move(name)) {
        SetSettled(false);
        NoteStartCodes();
    }

protected:
    boolean_t Parse() override;

private:
    struct trSequence {
        uint32_t rateNumerator = 0;  // of frames per second; 0 before the first header
        uint32_t rateDenominator = 1;
        uint32_t bitRateUnits = 0;
        uint32_t vbvUnits = 0;
        uint32_t profileAndLevel = 0;
        bool isMPEG2 = false;
        bool isConstrained = false;  // within the constrained parameters, whatever its rate
        bool progressive = false;
        bool lowDelay = false;
    };

    // Where a frame stands in display order: its group of pictures, by count, and its temporal
    // reference there.
    struct trPlace {
        uint32_t group = 0;
        uint32_t temporalReference = 0;
    };

    struct trPicture {
        trMuxUnit unit;
        trSequence sequence;
        trPlace place;
        bool isB = false;
        bool isField = false;
        uint32_t fieldsShown = 2;  // by its frame
    };

    [[nodiscard]] boolean_t SkipToSequenceHeader();
    [[nodiscard]] boolean_t ParseStartCode(uint64_t position);
    void NoteHeader(uint64_t position, uint32_t kinds);
    // Where a sequence header or extension declares its buffer, and whether it holds that field
    // whole.
    struct trDeclaration {
        uint64_t position = 0;
        bool isExtension = false;
        bool isWhole = false;
    };

    // The bytes after the start code at `position`, up to the next prefix or the end of those held.
    // The parser must not have gone past them.
    std::span<const uint8_t> Body(uint64_t position);
    [[nodiscard]] boolean_t ParseSequenceHeader(uint64_t position, std::span<const uint8_t> body);
    void ParseExtension(std::span<const uint8_t> body);
    void BeginPicture(uint64_t position);
    void DescribeFormat(bool hasVBVDelay);
    void EndPicture(uint64_t end);
    void BeginFrame(const trPicture& picture);
    void ShowHeldFrame();
    void SkipMissingFrames();
    // Keeps the buffer that the video declares when the pictures of its first second fit it, and
    // else takes the largest of its profile and level, which its sequence headers then declare.
    [[nodiscard]] boolean_t ChooseBuffer();
    // In bytes; 0 when nothing bounds it.
    uint32_t LargestBuffer(std::string& bound) const;
    [[nodiscard]] boolean_t DeclareBuffer(uint64_t position, bool isExtension,
                                          std::span<const uint8_t> body);
    // Refuses a header that is cut short within the field.
    [[nodiscard]] boolean_t Redeclare(const trDeclaration& declaration);

    uint64_t m_uScanned = 0;
    bool m_bCut = false;  // other bytes than zeros come before the first sequence header
    bool m_bCutTold = false;
    trSequence m_rSequence;

    // Until it is settled, where its sequence headers and extensions are; after that, the buffer in
    // units of 2048 bytes that they are to declare, or 0 when they keep their own.
    std::vector<trDeclaration> m_declarations;
    uint32_t m_uVBVUnits = 0;

    // The latest picture ends only when the next one begins, so that whatever follows the last
    // picture joins it. Meanwhile these note the headers that will belong to the next.
    std::optional<trPicture> m_picture;
    std::optional<uint64_t> m_nextBegin = 0;
    uint32_t m_uNextKinds = 0;
    uint32_t m_uGroups = 0;

    // Decoding time.
    KSCMuxClock m_fields;
    uint32_t m_uFieldsLeft = 0;  // until the next frame is decoded
    uint32_t m_uLastStep = 2;
    bool m_bAfterFirstField = false;

    // An I or P frame is shown when the next one is decoded. Until that time is known it waits
    // here, with the B pictures that follow it.
    std::vector<trMuxUnit> m_waiting;
    uint32_t m_uHeldPictures = 0;
    uint32_t m_uHeldFields = 2;
    bool m_bFrameIsHeld = false;
    trPlace m_rHeldPlace;
    trPlace m_rShownPlace;  // of the latest frame shown, or held to be shown, before the held one
};
