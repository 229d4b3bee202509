/*
 * Checks the functions that build, clean, search and test file paths, and the process-wide data
 * directory that several of them consult. The Paths fixture supplies one output buffer of exactly
 * gknPathSize characters, which the builders fill and Built compares with the length they
 * returned. The lookups run against files created in a temporary folder. Tests that depend on the
 * data directory set it first, because its value outlasts a single call and is shared by all
 * threads.
 */
#include "common/ksfile.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/ksos.h"
#include "common/kssrt.h"
#include "support/datadir.h"
#include "support/environment.h"
#include "support/errors.h"
#include "support/files.h"
#include "support/locations.h"

namespace {

class Paths : public testing::Test {
protected:
    // What a builder wrote, having checked the length that it answered.
    std::string Built(uint32_t length) const {
        EXPECT_EQ(length, std::string(out).size()) << out;
        return out;
    }

    const TempDir dir;
    const std::string tooLong = std::string(300, 'x');

    // On the heap, where the sanitizer sees an overrun.
    std::vector<char> area = std::vector<char>(gknPathSize);
    // Declared after `area`, since members are initialised in order and this points into it. The
    // vector must not be resized, or the pointer would dangle.
    char* const out = area.data();
};

}  // namespace

TEST_F(Paths, CleaningUnifiesSeparatorsAndDropsBlanks) {
    // Runs of separators become one slash and a trailing one is dropped, which leaves nothing of
    // "/". Bytes above 0x7F pass through unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"a\\\\b//c/", "a/b/c"},         {"/", ""},      {"//usr", "/usr"},
        {"my fi\tle.dat", "myfile.dat"}, {"c:x", "c:x"}, {nullptr, ""},
        {"caf\xC3\xA9", "caf\xC3\xA9"}};
    for (const auto& [in, expected] : cases)
        EXPECT_EQ(Built(kclFNSlashFix(out, in, gknPathSize)), expected);
    // A size of 4 has room for three characters and the terminating null.
    EXPECT_EQ(Built(kclFNSlashFix(out, "abcdef", 4)), "abc");
}

TEST_F(Paths, BuildersJoinTheirPieces) {
    EXPECT_EQ(Built(kclFNReplace(out, "dir/sub/main.tbl", "inc.tbl")), "dir/sub/inc.tbl");
    // A drive prefix counts as the folder part and is kept.
    EXPECT_EQ(Built(kclFNReplace(out, "c:main.tbl", "inc.tbl")), "c:inc.tbl");
    EXPECT_EQ(Built(kclFNReplace(out, "main.tbl", "inc.tbl")), "inc.tbl");

    EXPECT_EQ(Built(kclFNGet(out, "data\\", "x.dat")), "data/x.dat");
    // The output buffer is also the first input here, so the builder must cope with the overlap.
    EXPECT_EQ(Built(kclFNGet(out, out, "y")), "data/x.dat/y");
    EXPECT_EQ(Built(kclFNGet(out, "", "x.dat")), "x.dat");

    EXPECT_EQ(Built(kclFNSet(out, "d", "name", ".ext", FALSE)), "d/name.ext");
    // A name that has an extension keeps it. A null folder adds nothing, whereas the empty one
    // below still adds its slash.
    EXPECT_EQ(Built(kclFNSet(out, nullptr, "name.txt", ".ext", TRUE)), "name.txt");
    EXPECT_EQ(Built(kclFNSet(out, "", "name", ".ext", FALSE)), "/name.ext");

    EXPECT_EQ(Built(kclFNNameExtCat(out, gknPathSize, "file", "dat")), "file.dat");
    EXPECT_EQ(Built(kclFNNameExtCat(out, gknPathSize, "a.b", "dat")), "a.b");
    EXPECT_EQ(Built(kclFNNameExtCat(out, gknPathSize, nullptr, "dat")), "");

    // The default applies while the variable is unset, and its trailing slash is not doubled. Once
    // set, the variable wins, and an empty last part adds no slash.
    EXPECT_EQ(Built(kclFilePathEnvSet(out, "KS_TEST_PATH", "/usr/", "sys")), "/usr/sys");
    setenv("KS_TEST_PATH", "/opt", 1);
    EXPECT_EQ(Built(kclFilePathEnvSet(out, "KS_TEST_PATH", "/usr", "")), "/opt");
    unsetenv("KS_TEST_PATH");
}

TEST_F(Paths, BuildersCutWhatDoesNotFit) {
    const char* text = tooLong.c_str();
    // 99 characters and the null fill the buffer of 100. kclFNHelpSet answers 0 instead, as it
    // does for a help file that does not exist.
    EXPECT_EQ(kclFNReplace(out, "d/f", text), 99u);
    EXPECT_EQ(kclFNGet(out, text, text), 99u);
    EXPECT_EQ(kclFNSet(out, text, text, text, TRUE), 99u);
    EXPECT_EQ(kclFNNameExtCat(out, gknPathSize, text, text), 99u);
    EXPECT_EQ(kclFNHistorySet(out, text), 99u);
    EXPECT_EQ(kclFNHelpSet(out, text), 0u);
    EXPECT_EQ(kclFilePathSet(out, text, text), 97u);
    EXPECT_EQ(kclFNSelect(out, text, "", TRUE), 100u);
}

TEST_F(Paths, ShortNamesHaveEightAndThreeCharacters) {
    // The result has 24 characters but the answer is 22, because the drive letter and colon are
    // not counted. Built would reject that, so the text is compared separately.
    EXPECT_EQ(kclFilePathFix(out, "D:\\Data Files\\longfilename.text", 0, TRUE), 22u);
    EXPECT_STREQ(out, "d:/datafile/longfile.tex");
    EXPECT_EQ(Built(kclFilePathFix(out, "a?b*", gknPathFixKeepWildcards, FALSE)), "A?B*");

    // Only the first dot separates the extension, so "a.b.c" becomes "a.bc", and a name that
    // starts with a dot vanishes. ".." removes the component before it, stays where there is none,
    // and cannot climb above "/".
    const std::pair<const char*, const char*> cases[] = {
        {"./x", "x"},     {".//x", "x"},          {"a.b.c", "a.bc"},      {"a?b", "ab"},
        {".profile", ""}, {"a/.git", "a"},        {"/.git", "/"},         {"a/b:c", "a/bc"},
        {"../x", "../x"}, {"../../x", "../../x"}, {"/..", "/"},           {"/a/..", "/"},
        {"a/../b", "b"},  {"/a/b/../c", "/a/c"},  {"a/b/../../..", ".."}, {"a//b/", "a/b/"}};
    for (const auto& [in, expected] : cases)
        EXPECT_EQ(Built(kclFilePathFix(out, in, 0, TRUE)), expected) << in;
}

TEST_F(Paths, PrefixesSelectStreamsAndAppending) {
    const char* name = " + +out";
    EXPECT_TRUE(kclFNAppendCheck(&name));
    EXPECT_STREQ(name, "out");
    name = "  out";
    EXPECT_FALSE(kclFNAppendCheck(&name));
    EXPECT_STREQ(name, "out");

    // The cast is needed because a bare nullptr has a different type from the other elements, and
    // the list's type could not be deduced.
    for (const char* standard : {"", "-", "CON:", "+con:", static_cast<const char*>(nullptr)})
        EXPECT_TRUE(kclFNIsStdout(standard));
    EXPECT_FALSE(kclFNIsStdout("file"));
    EXPECT_TRUE(kclFNIsStderr(" +&x"));
    EXPECT_FALSE(kclFNIsStderr(nullptr));

    // A selected file name gives its length plus one, so that 0 can stand for a standard stream,
    // as for "-x" below. With TRUE the text starts with a mark, '+' for appending and a blank
    // otherwise.
    EXPECT_EQ(Built(kclFNSelect(out, " +log", "def", TRUE) - 1), "+log");
    EXPECT_EQ(Built(kclFNSelect(out, "log", "def", TRUE) - 1), " log");
    EXPECT_EQ(Built(kclFNSelect(out, "", "def", FALSE) - 1), "def");
    EXPECT_EQ(Built(kclFNSelect(out, "-x", "def", TRUE)), "");
}

TEST_F(Paths, GoingUpCutsTheLastComponent) {
    // The slash goes together with the last component unless it is the only one, so "a/b" becomes
    // "a/". Paths with no slash, or ending in one, stay as they are and the answer is FALSE.
    const std::pair<std::string, std::string> cases[] = {
        {"a/b/c", "a/b"}, {"/usr", "/"}, {"a/b", "a/"}, {"name", "name"}, {"a/b/", "a/b/"}};
    for (const auto& [path, parent] : cases) {
        kclFNQualify(out, path.c_str(), gknPathSize);
        EXPECT_EQ(kclPathDirUp(out), parent != path);
        EXPECT_EQ(out, parent);
    }
}

TEST_F(Paths, SearchClimbsOneParentMoreThanItsLevels) {
    dir.Write("sys/marker", "");
    dir.Write("a/near", "");
    // Nothing creates "a/b"; the search works on the text of the path. With 0 levels it looks in
    // "a/b" and its parent "a", each time also in the "sys" below. The marker lies in "sys" beside
    // "a", one parent higher, and so needs 1 level. The output is the folder that holds the file,
    // or empty after a failure.
    const std::string start = dir.Path("a/b");

    EXPECT_TRUE(kclPathSearch(out, start.c_str(), "sys", "near", 0));
    EXPECT_EQ(out, dir.Path("a"));
    EXPECT_FALSE(kclPathSearch(out, start.c_str(), "sys", "marker", 0));
    EXPECT_STREQ(out, "");
    EXPECT_TRUE(kclPathSearch(out, start.c_str(), "sys", "marker", 1));
    EXPECT_EQ(out, dir.Path("sys"));

    // From the same start, 0 levels reach one parent higher here than in kclPathSearch. A count of
    // -1 sets no limit, and such a search must still end when nothing is found.
    EXPECT_TRUE(kclPathModuleSearch(out, start.c_str(), "sys", "marker", 0));
    EXPECT_TRUE(kclPathModuleSearch(out, dir.Path("a/b/c/d/e").c_str(), "sys", "marker", -1));
    EXPECT_FALSE(kclPathSearch(out, start.c_str(), nullptr, "no-such-marker", -1));
}

TEST_F(Paths, APathThatDoesNotFitIsNotFoundThoughItsBeginningExists) {
    // The folder, a slash and this name make 99 characters, the longest path that fits with its
    // null. `longer` makes 100, and cutting that to 99 would give exactly the path of the existing
    // file. A function that tested the cut path would wrongly report it as found.
    const std::string fitting(gknPathSize - 2 - dir.Path().size(), 'n');
    const std::string longer = fitting + "n";
    dir.Write(fitting, "");
    const char* folder = dir.Path().c_str();

    for (const std::string& name : {fitting, longer, tooLong}) {
        const bool found = name == fitting;
        EXPECT_EQ(kclFileLocateExists(out, folder, name.c_str()), found);
        EXPECT_EQ(kclFileLocateExists(out, nullptr, dir.Path(name).c_str()), found);
        // The subfolder never fits here, and that must not keep the search from finding the file
        // in the folder itself.
        EXPECT_EQ(kclPathSearch(out, folder, tooLong.c_str(), name.c_str(), 0), found);
        EXPECT_EQ(kclFileDirExists(out, gknPathSize, folder, nullptr, name.c_str(), nullptr),
                  found);
    }
}

TEST_F(Paths, LookupsUseTheDataDirectory) {
    SetDataDirectory(dir.Path());
    EXPECT_FAILS(kclPathDataCheck(), keErrorLocate);
    EXPECT_EQ(LastExtra(),
              "Application must set path to data properly (please refer to documentation)");
    EXPECT_FAILS(kclFileLocate(out, gkszKCLPathData, "absent"), keErrorLocate);
    EXPECT_EQ(LastExtra(), "(file <" + dir.Path("absent") + ">)");

    // The check failed on the empty folder and passes once these files are there.
    dir.Write("p.dat", "");
    const std::string help = dir.Write("help/tool.hlp", "");
    EXPECT_OK(kclPathDataCheck());
    // A help path is given only if the file exists, while the history path is built without such a
    // test.
    EXPECT_EQ(Built(kclFNHelpSet(out, "tool")), help);
    EXPECT_EQ(Built(kclFNHelpSet(out, "other")), "");
    EXPECT_EQ(Built(kclFNHistorySet(out, "tool")), dir.Path("tool.hst"));
    EXPECT_TRUE(kclFileDirExists(out, gknPathSize, gkszKCLPathData, "help", "tool", "hlp"));
    EXPECT_EQ(out, help);
}

TEST_F(Paths, WithoutADataDirectoryLookupsTryTheVariableAndThenTheFolderBesideTheLibrary) {
    const ScopedVariable home(gkszPathDataHomeVariable, nullptr);
    SetDataDirectory("");
    // The build links the project's own beside the library.
    const std::string beside = std::filesystem::canonical(SourcePath("sys"));
    EXPECT_EQ(kclPathDataGet(), beside);
    EXPECT_OK(kclPathDataCheck());
    EXPECT_EQ(Built(kclFNHistorySet(out, "tool")), beside + "/tool.hst");

    // sizeof includes the null, so this has 100 - 5 = 95 characters and "/sys" brings it to 99.
    // One more 'h' no longer fits, and the answer is then empty rather than a cut path. That last
    // value is still set when the check below must fail.
    const std::string fitting(gknPathSize - sizeof "/sys", 'h');
    const std::pair<std::string, std::string> homes[] = {
        {"/opt/kit", "/opt/kit/sys"}, {fitting, fitting + "/sys"}, {fitting + "h", ""}};
    for (const auto& [value, expected] : homes) {
        home.Set(value.c_str());
        EXPECT_EQ(kclPathDataGet(), expected);
    }
    EXPECT_FAILS(kclPathDataCheck(), keErrorLocate);

    // A directory set explicitly takes precedence over the variable, which still holds the
    // overlong value.
    SetDataDirectory(dir.Path());
    EXPECT_EQ(kclPathDataGet(), dir.Path());
}

TEST(DataDirectory, TheTextsOfErrorsNeedNoPathToBeSet) {
    const ScopedVariable home(gkszPathDataHomeVariable, nullptr);
    const std::string shipped = KSCStringResourceTable().Load(keErrorOpen);
    SetDataDirectory("");
    EXPECT_EQ(KSCStringResourceTable().Load(keErrorOpen), shipped);
    EXPECT_NE(shipped.front(), '#');
}

TEST(DataDirectory, ThreadsThatSetItWhileOthersLookSeeOnlyWholePaths) {
    char before[gknPathSize];
    kclPathDataCopy(before);
    // The lengths, 99 and 2, differ widely, so a copy made halfway through a change would match
    // neither text.
    const std::string first(gknPathSize - 1, 'a'), second = "/b";
    std::atomic<bool> done = false;
    // Set before the thread starts, so that the reader cannot meet the earlier directory and take
    // it for a torn one.
    kclPathDataSet(first.c_str());
    std::thread writer([&] {
        for (int round = 0; round < 20000; ++round)
            kclPathDataSet((round % 2 ? second : first).c_str());
        done = true;
    });
    std::vector<std::string> torn;
    while (!done) {
        const std::string seen = kclPathDataGet();
        if (seen != first && seen != second && torn.size() < 4)
            torn.push_back(seen);
    }
    writer.join();
    // The directory outlives this test, so it is put back, and only after the writer has stopped.
    kclPathDataSet(before);
    // front() is evaluated only if the expectation fails, when the vector is not empty.
    EXPECT_TRUE(torn.empty()) << torn.front();
}

TEST_F(Paths, TheWritableTestLeavesNoTrace) {
    const std::string existing = dir.Write("existing", "kept");
    EXPECT_TRUE(kclFileIsWritable(existing.c_str()));
    EXPECT_EQ(ReadText(existing), "kept");

    EXPECT_TRUE(kclFileIsWritable(dir.Path("new").c_str()));
    // Testing a name that does not exist may create the file for a moment, but must not leave it
    // behind.
    EXPECT_FALSE(std::filesystem::exists(dir.Path("new")));
    EXPECT_FALSE(kclFileIsWritable(dir.Path("absent/new").c_str()));
}

TEST_F(Paths, ThereIsNoCurrentDirectoryForTemporaryFiles) {
    // Null and a size below gknPathSize each have their own error; with valid arguments the call
    // still fails.
    EXPECT_FAILS(kclFNTempTruncGet(nullptr, gknPathSize, 0), keErrorBadArgument);
    EXPECT_FAILS(kclFNTempTruncGet(out, gknPathSize - 1, 0), keErrorNoSuchItem);
    EXPECT_FAILS(kclFNTempTruncGet(out, gknPathSize, 0), keErrorSystemCall);
}
