/*
 * Drives the digital input class through its public setters and then reads, through Handle(), what
 * reached the board-level object beneath it. One test covers the port given to the board, one the
 * translation of enum values and their survival after a refusal, and one a board with reduced
 * capabilities. Handle() is the shared state: settings written by one call stay there for the
 * later checks.
 */
#include <mpgkit.h>

#include "apiutil/kstkdvibconvert.h"
#include "support/errors.h"

namespace {

using Input = KSTKCDigitalInput;

TEST(ToolkitDigitalInput, TakesOnlyThePortsThatTheBoardCanHave) {
    Input input(0x100);
    EXPECT_EQ(input.Handle()->GetISAPort(), 0x100u);
    // A port that is not accepted becomes 0x200, while 0 stays 0. 0x1100 shows that the high bits
    // are not simply cut off, which would give 0x100.
    const std::pair<unsigned short, uint32_t> cases[] = {
        {0x300, 0x300}, {0x280, 0x200}, {0, 0}, {0x400, 0x200}, {0x1100, 0x200}};
    for (const auto& [given, used] : cases) {
        EXPECT_OK(input.SetISAPort(given) && input.IDigitalInput());
        EXPECT_EQ(input.Handle()->GetISAPort(), used) << given;
    }
}

TEST(ToolkitDigitalInput, TranslatesItsValuesAndKeepsThemOnARefusal) {
    Input input(Input::kePortSVideo, Input::keStandardSECAM, Input::keDeviceVTR, 0x300);
    // This has to stay a live reference: it reads time constant 0 for the VTR here and 1 for the
    // TV after the setters.
    const KSCDigitalInput::trSettings& kept = input.Handle()->GetSettings();
    EXPECT_EQ(kept.timeConstant, 0);
    EXPECT_EQ(kclKSCPLLTimeConstantToAPIInputDevice(kept.timeConstant), 1);
    EXPECT_OK(input.SetVideoInputDevice(Input::keDeviceTV) && input.AuxiliaryPathEnable(TRUE));
    EXPECT_OK(input.SetFilteringLevel(Input::keFiltering5));
    EXPECT_OK(input.SetEdgeEnhancement(Input::keEdgeEnhancement2));

    EXPECT_FAILS(input.SetVideoInputPort(Input::teVideoInputPort{2}), keErrorRange);
    EXPECT_FAILS(input.SetVideoInputStandard(Input::teVideoInputStandard{-1}), keErrorRange);
    EXPECT_FAILS(input.SetVideoInputDevice(Input::teVideoInputDevice{7}), keErrorRange);
    EXPECT_FAILS(input.SetFilteringLevel(Input::teFilteringLevel{9}), keErrorRange);
    EXPECT_FAILS(input.SetEdgeEnhancement(Input::teEdgeEnhancement{0}), keErrorRange);

    EXPECT_EQ(kept.port, KSCDigitalInput::kePortSVideo);
    EXPECT_EQ(kept.standard, KSCDigitalInput::keStandardSECAM);
    EXPECT_EQ(kept.timeConstant, 1);
    EXPECT_TRUE(kept.auxiliaryPath);
    EXPECT_EQ(kept.filteringLevel, 5u);
    EXPECT_EQ(kept.edgeEnhancement, 2u);
}

TEST(ToolkitDigitalInput, RefusesWhatItsBoardCannotDo) {
    Input input;
    input.Handle()->SetCapabilities({.filtering = false,
                                     .edgeEnhancement = false,
                                     .verticalOffset = true,
                                     .defaultFilteringLevel = {}});
    EXPECT_FAILS(input.SetFilteringLevel(Input::keFiltering1), keErrorUnsupported);
    EXPECT_EQ(LastExtra(),
              "The SetFilteringLevel() method is not available for this Hardware and Settings "
              "configuration");
    // Unlike the filtering refusal, this one returns false without setting an error code.
    EXPECT_FAILS(input.SetEdgeEnhancement(Input::keEdgeEnhancement2), keErrorNone);
    EXPECT_EQ(input.GetDefaultFilteringLevel(), 6);
    EXPECT_EQ(input.GetDefaultEdgeEnhancement(), 1);

    EXPECT_TRUE(input.SupportsVerticalOffsetChange() && !input.SupportsHorizontalOffsetChange());
    // Both calls succeed, but without the capability the horizontal offset stays 0.
    EXPECT_OK(input.SetHorizontalOffset(8) && input.SetVerticalOffset(4));
    EXPECT_EQ(input.Handle()->GetSettings().horizontalOffset, 0);
    EXPECT_EQ(input.Handle()->GetSettings().verticalOffset, 4);
}

}  // namespace
