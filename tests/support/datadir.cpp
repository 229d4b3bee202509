/*
 * Hooks into GoogleTest so that the library's data directory is set before the first test and
 * again before each one, which undoes what the previous test chose.
 */
#include "support/datadir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "common/ksfile.h"
#include "common/kssrt.h"
#include "common/ksstrans.h"
#include "support/files.h"
#include "support/locations.h"

namespace {

std::string gsShippedPath;

// The library takes no path that is long or has blanks, so it gets a link.
class DataDirectorySetter : public testing::EmptyTestEventListener {
    void OnTestProgramStart(const testing::UnitTest&) override {
        gsShippedPath = m_folder.emplace().Path("sys");
        std::filesystem::create_directory_symlink(SourcePath("sys"), gsShippedPath);
        SetDataDirectory(gsShippedPath);
        // Called only for its effect: the table loads now, while the directory is sure to be the
        // shipped one.
        grKCLSRTable.TableLookup(0);
    }

    void OnTestStart(const testing::TestInfo&) override { SetDataDirectory(gsShippedPath); }
    void OnTestProgramEnd(const testing::UnitTest&) override { m_folder.reset(); }

    std::optional<TempDir> m_folder;
};

// Initialising this constant registers the listener before the tests run. GoogleTest takes
// ownership of it and deletes it.
[[maybe_unused]] const bool gbInstalled = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new DataDirectorySetter);
    return true;
}();

}  // namespace

const std::string& ShippedDataDirectory() {
    return gsShippedPath;
}

void SetDataDirectory(const std::string& path) {
    kclPathDataSet(path.c_str());
}
