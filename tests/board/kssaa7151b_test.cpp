/*
 * Checks the settings of the SAA7151B, an image of 19 register bytes, and their transfer to the
 * chip. Setters change bits in the image and nothing else; Download and Upload move it as a whole
 * through an interface that the board supplies. The tests compare raw bytes as well as what the
 * getters return, so a setter and a getter that are wrong in the same way do not hide each other.
 */
#include "common/kssaa7151b.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "support/errors.h"
#include "support/files.h"

namespace {

using Image = KSCDeviceSAA7151B::CSettings;

TEST(SAA7151B, EachFieldHasItsPlaceInTheImage) {
    const struct {
        void (*set)(Image&);
        uint32_t (*get)(const Image&);
        // Values that are too large differ by field: 0x1C5 is masked to 0xC5 and 7 to 3, while 20
        // is limited to 15. BandFilter and KillColor are stored inverted, so FALSE sets their bit.
        // BitsGet counts bits through the whole image: 69 to 71 are the top three bits of byte 8.
        uint32_t subaddress, byte, value;
    } fields[] = {
#define FIELD(set, get) [](Image& i) { i.set; }, [](const Image& i) -> uint32_t { return i.get; }
        {FIELD(IncrementalDelay(0x1C5), GetIncrementalDelay()), 0x00, 0xC5, 0xC5},
        {FIELD(ApertureFactor(Image::keAperture2), GetApertureFactor()), 0x06, 0x02, 2},
        {FIELD(Coring(2), IsCoring()), 0x06, 0x04, TRUE},
        {FIELD(BandFilter(FALSE), IsBandFilter()), 0x06, 0x08, FALSE},
        {FIELD(CenterFrequency(Image::keCenter2), GetCenterFrequency()), 0x06, 0x20, 2},
        {FIELD(PreEmphasis(TRUE), IsPreEmphasis()), 0x06, 0x40, TRUE},
        {FIELD(ChromaTrap(TRUE), IsChromaTrap()), 0x06, 0x80, TRUE},
        {FIELD(SetHUEC(0x81), GetHUEC()), 0x07, 0x81, 0x81},
        {FIELD(SetCSTD(Image::teColorStandard(5)), BitsGet(69, 71)), 0x08, 0xA0, 5},
        {FIELD(LoopTimeConstant(Image::teLoopTimeConstant(7)), GetLoopTimeConstant()), 0x09, 0x60,
         3},
        {FIELD(ChromaAmpFactor(20), GetChromaAmpFactor()), 0x0C, 0x0F, 15},
        {FIELD(ChromaGainLoop(TRUE), IsChromaGainLoop()), 0x0C, 0x10, TRUE},
        {FIELD(SetGPSI(2), GetGPSI()), 0x0C, 0x40, 2},
        {FIELD(KillColor(FALSE), BitsGet(111, 111)), 0x0D, 0x80, 1},
        {FIELD(VTR(TRUE), BitsGet(123, 123)), 0x0F, 0x08, 1},
        {FIELD(AutoFieldDetect(TRUE), IsAutoFieldDetect()), 0x0F, 0x80, TRUE},
        {FIELD(VertNoiseReduxMode(Image::teVertNoiseReduxMode(2)), GetVertNoiseReduxMode()), 0x12,
         0x20, 2},
#undef FIELD
    };
    for (const auto& field : fields) {
        SCOPED_TRACE(&field - fields);
        Image image;
        field.set(image);
        // All other bytes must stay 0, which shows that a setter keeps to its own field.
        Bytes expected(19);
        expected[field.subaddress] = static_cast<uint8_t>(field.byte);
        EXPECT_EQ(Bytes(image.Pointer(), image.Pointer() + image.Size()), expected);
        EXPECT_EQ(field.get(image), field.value);
    }
}

TEST(SAA7151B, HueIsInDegreesOverASignedRegister) {
    // The register holds degrees * 128 / 180 cut towards zero: 177 gives 125, which reads back as
    // 175. From 178 upwards it is 127, where the formula would give 126 for 178; the lower end is
    // -180, stored as 128.
    const struct {
        int degrees;
        uint32_t raw;
        int readBack;
    } cases[] = {{90, 64, 90},      {-90, 192, -90},     {1, 0, 0},           {-1, 0, 0},
                 {177, 125, 175},   {178, 127, 178},     {INT_MAX, 127, 178}, {-179, 129, -178},
                 {-180, 128, -180}, {INT_MIN, 128, -180}};
    Image image;
    for (const auto& c : cases) {
        image.HueControl(c.degrees);
        EXPECT_EQ(image.GetHUEC(), c.raw) << c.degrees;
        EXPECT_EQ(image.GetHueControl(), c.readBack) << c.degrees;
    }
}

TEST(SAA7151B, StepsPassThroughZeroAndStopAtTheEnds) {
    const struct {
        void (Image::*step)();
        // Hue is signed, so 255 is -1 and steps up to 0, while 127 and 128 are its ends. The
        // chroma factor is unsigned and stops at 0 and 15.
        uint32_t subaddress;
        uint8_t from, to;
    } cases[] = {{&Image::HueControlUp, 7, 255, 0},       {&Image::HueControlUp, 7, 127, 127},
                 {&Image::HueControlDown, 7, 0, 255},     {&Image::HueControlDown, 7, 128, 128},
                 {&Image::ChromaAmpFactorUp, 12, 14, 15}, {&Image::ChromaAmpFactorUp, 12, 15, 15},
                 {&Image::ChromaAmpFactorDown, 12, 1, 0}, {&Image::ChromaAmpFactorDown, 12, 0, 0}};
    for (const auto& c : cases) {
        Image image;
        image.Pointer()[c.subaddress] = c.from;
        (image.*c.step)();
        EXPECT_EQ(image[c.subaddress], c.to) << &c - cases;
    }
}

TEST(SAA7151B, NamesTheGainOfAChromaFactor) {
    char text[7];
    // The six characters and their terminator fill the array exactly.
    EXPECT_EQ(Image().ChromaAmpFactorToStr(text, sizeof text, 4, TRUE), 6u);
    EXPECT_STREQ(text, "0.0 dB");
    // A factor above 15 is named like the highest one.
    Image().ChromaAmpFactorToStr(text, sizeof text, 99, FALSE);
    EXPECT_STREQ(text, "17.0");
    // "-6.0 dB" would need eight bytes, so the unit is cut and the terminator kept.
    Image().ChromaAmpFactorToStr(text, sizeof text, 0, TRUE);
    EXPECT_STREQ(text, "-6.0 d");
}

TEST(SAA7151B, AFilteringLevelSetsTheLuminanceRegister) {
    Image image;
    // All bits set shows which ones a level clears, and that the refused level changes none.
    image.Pointer()[6] = 0xFF;
    EXPECT_FAILS(image.SetFilteringLevel(Image::keFilteringInvalid), keErrorRange);
    EXPECT_EQ(image[6], 0xFF);

    uint32_t level = 1;
    // The first four levels raise the aperture from 0 to 3 in the low two bits; the fifth keeps 3
    // and lowers the centre frequency from 3 to 2. Bit 6, the pre-emphasis, is cleared in each.
    for (const uint8_t expected : {0xBC, 0xBD, 0xBE, 0xBF, 0xAF}) {
        EXPECT_OK(image.SetFilteringLevel(Image::teFilteringLevel(level++)));
        EXPECT_EQ(image[6], expected);
    }
}

TEST(SAA7151B, MovesTheWholeImageThroughTheBoardsInterface) {
    struct Chip : KSCDeviceSAA7151B::CInterface {
        boolean_t DownloadRegisters(KSCDeviceSAA7151B&, KSCBuffer& image) override {
            registers.assign(image.Content().begin(), image.Content().end());
            // The device has to hand over the image filled and with its position at the start,
            // though the caller left it elsewhere.
            return image.IsReady() && image.Address() == 0;
        }
        boolean_t UploadRegisters(KSCDeviceSAA7151B&, KSCBuffer& image) override {
            std::copy(registers.begin(), registers.end(), image.Pointer());
            return image.Address() == 0;
        }
        Bytes registers;
    } chip;

    KSCDeviceSAA7151B device(&chip);
    device.Settings().HueControl(90);
    // Moves the position away from 0, so that Download must set it back itself.
    device.Settings().Address(5);
    EXPECT_TRUE(device.Download());
    EXPECT_EQ(chip.registers.size(), 19u);

    KSCDeviceSAA7151B copy(device);
    EXPECT_STREQ(copy.Name().Text(), "SAA7151B");
    // A copy shares the interface but starts with an empty image; the hue arrives with Upload.
    EXPECT_EQ(copy.Settings().GetHueControl(), 0);
    copy.Settings().Address(5);
    EXPECT_TRUE(copy.Upload());
    EXPECT_EQ(copy.Settings().GetHueControl(), 90);

    EXPECT_FAILS(KSCDeviceSAA7151B(nullptr).Download(), keErrorUnsupported);
    EXPECT_FAILS(KSCDeviceSAA7151B(nullptr).Upload(), keErrorUnsupported);
}

}  // namespace
