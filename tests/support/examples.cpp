/*
 * Builds the shell prefix that runs an example program, either plainly or as an unprivileged user
 * through setpriv. For that user it tries the build's own folder first, and then a temporary copy
 * of the programs, data and libraries. The outcome, a prefix or a reason for failure, is worked
 * out once per process and shared by later calls.
 */
#include "support/examples.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/files.h"
#include "support/locations.h"

namespace {

namespace fs = std::filesystem;

constexpr char gkszNobody[] = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
constexpr const char* gkaszPrograms[] = {"analyze", "demux", "encode", "inspect",
                                         "mux",     "play",  "split"};

struct Place {
    std::string command;  // before the program's name
    std::string why;      // when nothing works
};

// A probe: status 0 means that the user can reach the program and that its libraries load.
bool Runs(const std::string& command) {
    return RunCommand(command + "inspect --help >/dev/null").status == 0;
}

// The programs, the data folder beside them, the simulated boards' folder and the libraries.
Place Copy(const fs::path& folder) {
    const std::string build = BuildPath("");
    std::string copy = "mkdir -p " + folder.string() + "/examples " + folder.string() + "/sim";
    for (const char* program : gkaszPrograms)
        copy += " && cp " + build + "examples/" + program + " " + folder.string() + "/examples";
    // With -L the copy holds real files instead of links back into a folder that the user may not
    // enter. The capital X adds execute permission only to folders and to files that already have
    // it.
    copy += " && cp -rL " + build + "sys " + folder.string() + " && cp -L " + build +
            "libmpgkit.so.* " + folder.string() + " && cp -rL " + build + "sim/data " + build +
            "sim/sys " + build + "sim/libmpgkit_sim.so.* " + folder.string() +
            "/sim && chmod -R a+rX " + folder.string();
    const CommandResult copied = RunCommand(copy);
    if (copied.status != 0)
        return {"", "the examples cannot be copied to " + folder.string() + ": " + copied.output};
    const std::string command = gkszNobody + std::string("env LD_LIBRARY_PATH=") + folder.string() +
                                ":" + folder.string() + "/sim " + folder.string() + "/examples/";
    if (!Runs(command))
        return {"", "user nobody cannot run the examples, even copied to " + folder.string()};
    return {command, ""};
}

const Place& NobodysPlace() {
    // Declared before `place`, whose initializer needs the folder, and static so that the copy
    // lasts until the process ends.
    static const TempDir copy;
    static const Place place = [] {
        const std::string here = gkszNobody + BuildPath("examples/");
        if (Runs(here))
            return Place{here, ""};
        // mkdtemp creates the folder with mode 700, which would keep the other user out.
        fs::permissions(copy.Path(), fs::perms::owner_all | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
        return Copy(copy.Path());
    }();
    return place;
}

}  // namespace

std::string ExampleProgram(const std::string& name) {
    return BuildPath("examples/" + name);
}

std::string ExamplesAsNobody() {
    if (geteuid() != 0)
        return BuildPath("examples/");
    const Place& place = NobodysPlace();
    // The stored reason fails each test that asks, not just the first.
    if (place.command.empty())
        ADD_FAILURE() << place.why;
    return place.command;
}
