/*
 * Checks the data path kept by the toolkit environment, the mapping between toolkit and library
 * product types, and the headers that the public header pulls in. The path is static and outlives
 * each test, so every path test sets it before reading it. The header test reads the source files
 * themselves, starting at mpgkit.h and following its includes.
 */
#include <gtest/gtest.h>
#include <mpgkit.h>

#include <algorithm>
#include <regex>

#include "apiutil/kstkconvert.h"
#include "support/errors.h"
#include "support/files.h"
#include "support/locations.h"

namespace {

using Environment = KSTKCEnvironment;

TEST(ToolkitEnvironment, KeepsTheOldPathWhenItRefusesANewOne) {
    const std::string longest(99, 'x');
    EXPECT_OK(Environment::SetPathData(longest.c_str()));
    EXPECT_FAILS(Environment::SetPathData(std::string(100, 'y').c_str()), keErrorInvalid);
    EXPECT_EQ(LastExtra(), "path string too long");
    EXPECT_FAILS(Environment::SetPathData(nullptr), keErrorBadArgument);
    EXPECT_EQ(Environment::GetPathData(), longest);
}

TEST(ToolkitEnvironment, SearchesUpwardsForTheDataDirectory) {
    const TempDir folder;
    folder.Write("sys/p.dat", "");
    // The folders a/b need not exist. The search climbs two levels to the folder that holds
    // sys/p.dat; from a/b/c it would take three, which is too far.
    EXPECT_OK(Environment::SetPathDataSearch(folder.Path("a/b").c_str()));
    EXPECT_EQ(Environment::GetPathData(), folder.Path("sys"));
    EXPECT_OK(Environment::SetPathDataSearch(Environment::GetPathData()));

    EXPECT_FAILS(Environment::SetPathDataSearch(folder.Path("a/b/c").c_str()), keErrorLocate);
    EXPECT_EQ(LastExtra(), "Kestavia system files not located.");
    // Unlike a refused SetPathData, a failed search leaves the path empty.
    EXPECT_STREQ(Environment::GetPathData(), "");
}

TEST(ToolkitEnvironment, MapsProductTypesBothWays) {
    // The index is the toolkit's type and the value the library's. 4095 stands at both 5 and 11,
    // so it cannot be mapped back to one index and stays 4095.
    const unsigned int numbers[] = {0, 4, 5, 16, 96, 4095, 80, 32, 48, 64, 112, 4095};
    for (int type = 0; const unsigned int number : numbers) {
        EXPECT_EQ(kclApiToKSCProductType(tkeType(type)), number);
        EXPECT_EQ(kclKSCToApiProductType(KSCProduct::tkeType(number)),
                  number == 4095 ? 4095 : type);
        ++type;
    }
    EXPECT_STREQ(Environment::GetProductString(keProductMPEG1EncoderISA), "<Unknown>");
    EXPECT_STREQ(Environment::GetProductString(keProductMPEG2Decoder),
                 "Lumaphon(TM) MPEG-2 Decoder (Analog)");
}

TEST(ToolkitHeader, NeedsNothingOfTheLibraryButItsPlainTypes) {
    std::vector<std::string> headers{"mpgkit.h"};
    const std::regex include("#include \"(.*)\"");
    // The list grows inside the loop, so it is walked by index; push_back could invalidate
    // iterators. The search before it keeps headers that include each other from looping forever.
    for (size_t index = 0; index < headers.size(); ++index) {
        const std::string text = ReadText(SourcePath("include/" + headers[index]));
        for (std::sregex_iterator each(text.begin(), text.end(), include), end; each != end;
             ++each) {
            const std::string name = (*each)[1];
            EXPECT_TRUE(name.starts_with("api/") || name == "common/kstypes.h" ||
                        name == "common/kserrorcode.h")
                << headers[index] << " includes " << name;
            if (name.starts_with("api/") &&
                std::find(headers.begin(), headers.end(), name) == headers.end())
                headers.push_back(name);
        }
    }
}

}  // namespace
