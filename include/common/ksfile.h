// Building, cleaning and looking up paths.
//
// A path has at most 99 characters. Unless a function takes a size, `out` has `gknPathSize` bytes
// and a longer result is cut. '\' counts as a separator on input and is written as '/'. Functions
// that answer a number answer the length of `out`, and 0 when `out` is null.
#pragma once

#include "common/kstypes.h"

inline constexpr uint32_t gknPathSize = 100;

// The file that marks the data directory.
inline constexpr char gkszPathDataMarker[] = "p.dat";

// The data directory, and a directory for the application's own use. Both start empty. The data
// directory is written only through `kclPathDataSet` and read through `kclPathDataGet`, which any
// thread may call at any time.
extern char gkszKCLPathData[gknPathSize];
extern char gkszKCLPathUser[gknPathSize];

// Names the folder whose "sys" holds the data files.
inline constexpr char gkszPathDataHomeVariable[] = "ZIVUDUDIVUVI";

// "home/sys", the data directory below such a folder. FALSE, with `out` unchanged, when it does not
// fit.
boolean_t kclPathDataHomeGet(char* out, const char* home);

// Where lookups find the data files: the data directory once it is set; else the "sys" of the
// folder that `gkszPathDataHomeVariable` names, when that is set (empty when it does not fit); else
// the data directory installed beside this library, or in a build tree the "sys" beside it,
// whichever holds the marker file. That last is found once, from the file that the library was
// loaded from, with links resolved, and is empty when neither holds the marker or the path is too
// long. Borrowed, never null, and valid until this thread asks again.
const char* kclPathDataGet();

// Sets the data directory, cut to `gknPathSize` - 1 characters; null or empty unsets it.
void kclPathDataSet(const char* path);

// Copies the data directory as it is set, empty while it is not, into `out`.
void kclPathDataCopy(char* out);

// The last of those: the data directory installed beside this library, or empty. Never null.
const char* kclPathDataInstalledGet();

// ---- Building ----

// Cleans a path: a run of separators becomes one '/', and a trailing separator, blanks and control
// characters are dropped. So "/" becomes the empty path. `out` may be `in`.
uint32_t kclFNSlashFix(char* out, const char* in, uint32_t size);

// A plain bounded copy: names are not made absolute on this platform.
uint32_t kclFNQualify(char* out, const char* in, uint32_t size);

// `name` in the directory, or on the drive, of the file `path`.
uint32_t kclFNReplace(char* out, const char* path, const char* name);

// "directory/name", cleaned; just the name when the directory is null or empty.
uint32_t kclFNGet(char* out, const char* directory, const char* name);

// "directory/name" and the extension (given with its dot) unless the name has one, cleaned. Only a
// null directory is left out: an empty one gives "/name".
uint32_t kclFNSet(char* out, const char* directory, const char* name, const char* extension,
                  boolean_t qualify);

// "path/sub", cut at 97 characters and cleaned. The second takes the path from the environment
// when the variable is set.
uint32_t kclFilePathSet(char* out, const char* path, const char* sub);
uint32_t kclFilePathEnvSet(char* out, const char* variable, const char* defaultPath,
                           const char* sub);

// The name, with the extension (given without its dot) unless it has one.
uint32_t kclFNNameExtCat(char* out, uint32_t size, const char* name, const char* extension);

// "help/name.hlp" as `kclFileLocateExists` finds it in the data directory; else the empty path.
uint32_t kclFNHelpSet(char* out, const char* name);

// "name.hst" in the data directory, whether it exists or not.
uint32_t kclFNHistorySet(char* out, const char* name);

// The name without its append prefix, or else the default name; `withPrefix` puts '+' (append) or
// ' ' before it. Answers the length plus one. A name that begins with '-' selects nothing: 0.
uint32_t kclFNSelect(char* out, const char* name, const char* defaultName, boolean_t withPrefix);

inline constexpr uint32_t gknPathFixKeepWildcards = 1 << 0;

// Shortens every component to 8.3 form in one letter case, drops those that begin with a single
// dot and resolves "..". `out` has room for `in`. The answer does not count a drive prefix.
uint32_t kclFilePathFix(char* out, const char* in, uint32_t flags, boolean_t toLower);

// Cuts off the last component: "a/b/c" gives "a/b", "a/b" gives "a/". FALSE, with the path as it
// was, when it has no separator or ends in one.
boolean_t kclPathDirUp(char* path);

// ---- Looking up. A path that does not fit is not found. ----

// Whether the file opens for reading; without a descriptor to spare, whether it would.
boolean_t kclFileExists(const char* name);

// Whether the name leads to something other than a regular file: a directory, or a pipe or device,
// which may keep a reader waiting or never end.
boolean_t kclFileIsSpecial(const char* name);

// Whether the file opens for update or can be created; a FIFO or a device is judged by its
// permissions without being opened. It leaves no trace.
boolean_t kclFileIsWritable(const char* name);

// Tries the name by itself and then in the directory; `out` is the last path tried. Only the second
// records an error.
boolean_t kclFileLocateExists(char* out, const char* directory, const char* name);
boolean_t kclFileLocate(char* out, const char* directory, const char* name);

// Builds "directory/sub/name.extension", leaving out the pieces that are null, and tests it.
boolean_t kclFileDirExists(char* out, uint32_t size, const char* directory, const char* sub,
                           const char* name, const char* extension);

inline constexpr int gknPathLevelsUnlimited = -1;

// Looks for `name` in `start` and in its directory `sub`, and likewise in up to `levels + 1`
// parents. `out` is the directory that holds the file, or empty. The second climbs one level more.
boolean_t kclPathSearch(char* out, const char* start, const char* sub, const char* name,
                        int levels);
boolean_t kclPathModuleSearch(char* out, const char* start, const char* sub, const char* name,
                              int levels);

// ---- Names of the standard streams ----

// Moves `*name` past its leading blanks and '+' characters; TRUE when there was a '+', which asks
// for appending.
boolean_t kclFNAppendCheck(const char** name);
boolean_t kclFNAppendCheck(char** name);

// After that prefix, no name, "-..." and "con:" are standard output, and "&..." is standard error.
boolean_t kclFNIsStdout(const char* name);
boolean_t kclFNIsStderr(const char* name);

// ---- The current directory, which this platform neither changes nor tells ----

// Always TRUE.
boolean_t kclFileDirSet();

// Always the empty path.
uint32_t kclCWDGet(char* out, uint32_t size);

// Creates an empty file of a new name in the directory that `kclCWDGet` tells, and so fails here.
boolean_t kclFNTempTruncGet(char* out, uint32_t size, uint32_t flags);

// A file name without a directory that nobody can predict. FALSE when the system has no randomness.
boolean_t kclFNTempNameGet(char* out, uint32_t size);
