// How the tests run the example programs.
#pragma once

#include <string>

std::string ExampleProgram(const std::string& name);

// What goes before an example's name to run it as a user who owns nothing here, for the cases
// about permissions, which root passes through: "setpriv … FOLDER/". That user may not be able to
// enter the build's folder (a checkout in /root, or in a folder of mode 700); the programs then run
// from a copy, together with what they load and read, in a folder that anybody may enter. When the
// tests do not run as root, the programs' own folder. Empty when none of that works, which fails
// the test with the reason.
std::string ExamplesAsNobody();
