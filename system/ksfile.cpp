#include "common/ksfile.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

#include "common/kserror.h"
#include "common/ksfilnam.h"
#include "common/ksstrans.h"
#include "common/kssysinfo.h"

constinit char gkszKCLPathData[gknPathSize] = "";
constinit char gkszKCLPathUser[gknPathSize] = "";

namespace {

// Held while the data directory is written and while a reader copies it out, so that no reader
// sees half of a path that another thread is writing.
constinit std::mutex grPathDataLock;

constexpr uint32_t gknMaxPathLength = gknPathSize - 1;
constexpr uint32_t gknMaxDirectoriesSearched = 255;

constexpr bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

constexpr bool IsBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= ' ' || c == '\x7F';
}

std::string_view View(const char* text) {
    return text ? text : "";
}

// A path being put together. It has room for two whole paths, since cleaning may shorten it, and
// knows when even that was too little.
class JoinedPath {
public:
    explicit JoinedPath(const char* text = nullptr) { Add(View(text)); }

    JoinedPath& Add(std::string_view text) {
        const size_t count = text.copy(m_text + m_uLength, sizeof m_text - 1 - m_uLength);
        m_uLength += static_cast<uint32_t>(count);
        m_bCut |= count < text.size();
        return *this;
    }

    // With a separator before it, unless the path is empty or ends in one.
    JoinedPath& AddComponent(const char* name) {
        if (m_uLength > 0 && !IsSeparator(m_text[m_uLength - 1]))
            Add("/");
        return Add(View(name));
    }

    const char* Text() const { return m_text; }
    bool Fits() const { return !m_bCut && m_uLength <= gknMaxPathLength; }
    bool Exists() const { return Fits() && kclFileExists(m_text); }

    // Whether the whole of the cleaned path fits `out`.
    bool CleanInto(char* out) const {
        char cleaned[sizeof m_text];
        const uint32_t length = kclFNSlashFix(cleaned, m_text, sizeof cleaned);
        kclFNSlashFix(out, m_text, gknPathSize);
        return !m_bCut && length <= gknMaxPathLength;
    }

private:
    char m_text[2 * gknPathSize] = "";
    uint32_t m_uLength = 0;
    bool m_bCut = false;
};

bool LacksExtension(const char* name) {
    return View(name).find('.') == std::string_view::npos;
}

bool Opens(const char* name, int flags) {
    // Not blocking, so that a pipe without a peer answers too.
    const int descriptor =
        name ? open(name, flags | O_NONBLOCK | O_CLOEXEC, S_IRUSR | S_IWUSR) : -1;
    if (descriptor >= 0)
        close(descriptor);
    return descriptor >= 0;
}

}  // namespace

// ---- Building ----

uint32_t kclFNSlashFix(char* out, const char* in, uint32_t size) {
    if (!out || size == 0)
        return 0;

    const bool keepBlanks = KSCSystemInfo().KeepsBlanksInFileNames();
    uint32_t length = 0;
    for (; in && *in && length < size - 1; ++in) {
        if (IsSeparator(*in)) {
            if (in[1] && !IsSeparator(in[1]))
                out[length++] = '/';
        } else if (keepBlanks || !IsBlankOrControl(*in)) {
            out[length++] = *in;
        }
    }
    out[length] = '\0';
    return length;
}

uint32_t kclFNQualify(char* out, const char* in, uint32_t size) {
    return kclStrLimitCopy(out, in, size);
}

uint32_t kclFNReplace(char* out, const char* path, const char* name) {
    const std::string_view scanned = View(path).substr(0, gknMaxPathLength);
    const size_t last = scanned.find_last_of("/\\:");

    JoinedPath joined;
    if (last != std::string_view::npos)
        joined.Add(scanned.substr(0, last + 1));
    return kclStrLimitCopy(out, joined.Add(View(name)).Text(), gknPathSize);
}

uint32_t kclFNGet(char* out, const char* directory, const char* name) {
    return kclFNSlashFix(out, JoinedPath(directory).AddComponent(name).Text(), gknPathSize);
}

uint32_t kclFNSet(char* out, const char* directory, const char* name, const char* extension,
                  boolean_t qualify) {
    JoinedPath joined(directory);
    if (directory)
        joined.Add("/");
    joined.Add(View(name));
    if (LacksExtension(name))
        joined.Add(View(extension));

    const uint32_t length = kclFNSlashFix(out, joined.Text(), gknPathSize);
    return qualify ? kclFNQualify(out, out, gknPathSize) : length;
}

uint32_t kclFilePathSet(char* out, const char* path, const char* sub) {
    JoinedPath joined(path);
    if (!View(sub).empty())
        joined.Add("/").Add(sub);

    kclStrLimitCopy(out, joined.Text(), path ? gknPathSize - 2 : gknPathSize - 1);
    return kclFNSlashFix(out, out, gknPathSize);
}

uint32_t kclFilePathEnvSet(char* out, const char* variable, const char* defaultPath,
                           const char* sub) {
    const char* value = variable ? std::getenv(variable) : nullptr;
    return kclFilePathSet(out, value ? value : defaultPath, sub);
}

uint32_t kclFNNameExtCat(char* out, uint32_t size, const char* name, const char* extension) {
    JoinedPath joined;
    joined.Add(View(name).substr(0, 2 * gknMaxPathLength));
    if (name && extension && LacksExtension(name))
        joined.Add(".").Add(View(extension).substr(0, gknMaxPathLength));
    return kclStrLimitCopy(out, joined.Text(), size);
}

uint32_t kclFNHelpSet(char* out, const char* name) {
    if (!out)
        return 0;
    JoinedPath help("help/");
    help.Add(View(name).substr(0, gknMaxPathLength)).Add(".hlp");
    if (!kclFileLocateExists(out, kclPathDataGet(), help.Text()))
        *out = '\0';
    return static_cast<uint32_t>(std::strlen(out));
}

uint32_t kclFNHistorySet(char* out, const char* name) {
    JoinedPath history;
    history.Add(View(name).substr(0, gknMaxPathLength)).Add(".hst");
    return kclFNGet(out, kclPathDataGet(), history.Text());
}

uint32_t kclFNSelect(char* out, const char* name, const char* defaultName, boolean_t withPrefix) {
    if (!out)
        return 0;
    if (View(name).starts_with('-')) {
        *out = '\0';
        return 0;
    }

    const bool append = kclFNAppendCheck(&name);
    JoinedPath selected;
    if (withPrefix)
        selected.Add(append ? "+" : " ");
    selected.Add(View(View(name).empty() ? defaultName : name).substr(0, gknMaxPathLength - 1));
    return kclStrLimitCopy(out, selected.Text(), gknPathSize) + 1;
}

boolean_t kclPathDirUp(char* path) {
    const std::string_view text = View(path);
    const size_t last = text.find_last_of("/\\");
    if (last == std::string_view::npos || last + 1 == text.size())
        return FALSE;

    const bool isOnlySeparator = text.find_first_of("/\\") == last;
    path[isOnlySeparator ? last + 1 : last] = '\0';
    return TRUE;
}

// ---- Short names ----

namespace {

// Rewrites a path in place. It never writes more than it has read.
class PathShortener {
public:
    explicit PathShortener(char* path) : m_pOut(path), m_pIn(path) {}

    // The length behind the drive prefix.
    uint32_t Run() {
        while (const char c = *m_pIn) {
            if (c == '.' && !m_bInExtension && m_uPartLength == 0) {
                TakeDotComponent();
            } else {
                Take(c);
                ++m_pIn;
            }
        }
        m_pOut[m_uLength] = '\0';
        return static_cast<uint32_t>(m_uLength - m_uRoot);
    }

private:
    static constexpr uint32_t gknNameLength = 8;
    static constexpr uint32_t gknExtensionLength = 3;

    std::string_view Written() const { return {m_pOut + m_uRoot, m_uLength - m_uRoot}; }
    void Put(char c) { m_pOut[m_uLength++] = c; }

    void StartPart(bool extension) {
        m_bInExtension = extension;
        m_uPartLength = 0;
    }

    void Take(char c) {
        if (c == '/') {
            if (!Written().ends_with('/'))
                Put(c);
            m_bDriveAllowed = false;
            StartPart(false);
        } else if (c == ':') {
            if (!m_bDriveAllowed)
                return;
            Put(c);
            m_uRoot = m_uLength;
            m_bDriveAllowed = false;
            StartPart(false);
        } else if (c == '.') {
            if (m_bInExtension)
                return;
            Put(c);
            StartPart(true);
        } else if (m_uPartLength < (m_bInExtension ? gknExtensionLength : gknNameLength)) {
            Put(c);
            ++m_uPartLength;
        }
    }

    void TakeDotComponent() {
        const bool isParent = m_pIn[1] == '.';
        m_pIn += std::strcspn(m_pIn, "/");
        if (isParent && !DropLastComponent()) {
            Put('.');
            Put('.');
            return;
        }

        if (*m_pIn == '\0' && Written().size() > 1 && Written().ends_with('/'))
            --m_uLength;
        m_pIn += std::strspn(m_pIn, "/");
    }

    // False when the path is relative and has no component left to take back.
    bool DropLastComponent() {
        std::string_view path = Written();
        if (path == "/")
            return true;
        if (path.empty() || path.ends_with("../"))
            return false;

        path.remove_suffix(1);
        const size_t separator = path.rfind('/');
        m_uLength = m_uRoot + (separator == std::string_view::npos ? 0 : separator + 1);
        return true;
    }

    char* m_pOut;
    const char* m_pIn;
    size_t m_uLength = 0;
    size_t m_uRoot = 0;  // behind the drive prefix
    uint32_t m_uPartLength = 0;
    bool m_bInExtension = false;
    bool m_bDriveAllowed = true;
};

}  // namespace

uint32_t kclFilePathFix(char* out, const char* in, uint32_t flags, boolean_t toLower) {
    if (!out)
        return 0;

    char* end = out;
    for (const char c : View(in)) {
        const bool isWildcard = c == '?' || c == '*';
        if (!IsBlankOrControl(c) && (!isWildcard || (flags & gknPathFixKeepWildcards)))
            *end++ = IsSeparator(c) ? '/' : kclCharCaseSet(c, toLower);
    }
    *end = '\0';
    return PathShortener(out).Run();
}

// ---- Looking up ----

boolean_t kclFileExists(const char* name) {
    if (Opens(name, O_RDONLY))
        return TRUE;
    // Out of descriptors, the file may still be there, and opening it for real says why it fails.
    return (errno == EMFILE || errno == ENFILE) && !kclFileIsSpecial(name) &&
           faccessat(AT_FDCWD, name, R_OK, AT_EACCESS) == 0;
}

boolean_t kclFileIsSpecial(const char* name) {
    struct stat status {};
    return name && stat(name, &status) == 0 && !S_ISREG(status.st_mode);
}

boolean_t kclFileIsWritable(const char* name) {
    // Opening a FIFO or a device acts on it: a FIFO's reader takes the close for the end of the
    // stream, and the real open then waits for a reader that has gone.
    struct stat status {};
    if (name && stat(name, &status) == 0 && !S_ISREG(status.st_mode)) {
        const bool stream =
            S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode);
        return stream && faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) == 0;
    }
    if (Opens(name, O_RDWR))
        return TRUE;

    // Created exclusively, so that what is removed is never somebody else's file.
    if (!Opens(name, O_WRONLY | O_CREAT | O_EXCL))
        return FALSE;
    unlink(name);
    return TRUE;
}

boolean_t kclFileLocateExists(char* out, const char* directory, const char* name) {
    if (!out)
        return FALSE;
    const JoinedPath inDirectory = JoinedPath(directory).AddComponent(name);
    const bool hasDirectory = !View(directory).empty();

    if (JoinedPath(name).CleanInto(out) && kclFileExists(out))
        return TRUE;
    return hasDirectory && inDirectory.CleanInto(out) && kclFileExists(out);
}

boolean_t kclFileLocate(char* out, const char* directory, const char* name) {
    return kclFileLocateExists(out, directory, name) || kclFailFile(keErrorLocate, out);
}

boolean_t kclFileDirExists(char* out, uint32_t size, const char* directory, const char* sub,
                           const char* name, const char* extension) {
    if (!out || !name || size == 0)
        return FALSE;

    uint32_t length = 0;
    bool fits = true;
    const auto add = [&](const char* text) {
        const uint32_t count = kclStrLimitCopy(out + length, text, size - length);
        length += count;
        fits &= text[count] == '\0';
    };
    for (const char* folder : {directory, sub}) {
        if (folder) {
            add(folder);
            add("/");
        }
    }
    add(name);
    if (extension && LacksExtension(name)) {
        add(".");
        add(extension);
    }
    return fits && kclFileExists(out);
}

boolean_t kclPathSearch(char* out, const char* start, const char* sub, const char* name,
                        int levels) {
    if (!out)
        return FALSE;

    // The start directory, and one parent more than `levels`.
    const uint32_t directories = static_cast<uint32_t>(
        std::min<uint64_t>(uint64_t{static_cast<uint32_t>(levels)} + 2, gknMaxDirectoriesSearched));

    bool more = name && JoinedPath(start).CleanInto(out);
    for (uint32_t examined = 0; more && examined < directories; ++examined) {
        if (JoinedPath(out).AddComponent(name).Exists())
            return TRUE;

        const JoinedPath below = JoinedPath(out).AddComponent(sub);
        if (sub && JoinedPath(below).AddComponent(name).Exists()) {
            kclStrLimitCopy(out, below.Text(), gknPathSize);
            return TRUE;
        }
        more = kclPathDirUp(out);
    }
    *out = '\0';
    return FALSE;
}

boolean_t kclPathModuleSearch(char* out, const char* start, const char* sub, const char* name,
                              int levels) {
    const bool limited = static_cast<uint32_t>(levels) < gknMaxDirectoriesSearched;
    return kclPathSearch(out, start, sub, name, limited ? levels + 1 : gknPathLevelsUnlimited);
}

// ---- The data directory ----

namespace {

// The build tells where the install puts the data directory, from the library's folder.
#ifndef MPGKIT_INSTALLED_DATA_DIR
#define MPGKIT_INSTALLED_DATA_DIR "../share/mpgkit/sys"
#endif

// That, and where a build tree links it.
constexpr const char* gkaszDataFoldersBesideLibrary[] = {MPGKIT_INSTALLED_DATA_DIR, "sys"};

// Local, so that its address is the library's own whatever the program binds.
void LibraryAnchor() {}

bool FindDataDirectoryBesideLibrary(char* out) {
    Dl_info info{};
    char folder[PATH_MAX];
    if (dladdr(reinterpret_cast<void*>(&LibraryAnchor), &info) == 0 || !info.dli_fname ||
        !realpath(info.dli_fname, folder))
        return false;
    // The resolved path is absolute.
    *std::strrchr(folder, '/') = '\0';

    for (const char* below : gkaszDataFoldersBesideLibrary) {
        char candidate[PATH_MAX];
        char resolved[PATH_MAX];
        char marker[gknPathSize];
        const int length = std::snprintf(candidate, sizeof candidate, "%s/%s", folder, below);
        if (length > 0 && static_cast<size_t>(length) < sizeof candidate &&
            realpath(candidate, resolved) &&
            kclFileDirExists(marker, sizeof marker, resolved, nullptr, gkszPathDataMarker,
                             nullptr)) {
            kclStrLimitCopy(out, resolved, gknPathSize);
            return true;
        }
    }
    return false;
}

const char* DataDirectoryBesideLibrary() {
    static const auto found = [] {
        std::array<char, gknPathSize> path{};
        FindDataDirectoryBesideLibrary(path.data());
        return path;
    }();
    return found.data();
}

}  // namespace

boolean_t kclPathDataHomeGet(char* out, const char* home) {
    constexpr char below[] = "/sys";
    if (!out || !home || std::strlen(home) + sizeof below > gknPathSize)
        return FALSE;
    kclFormat(out, gknPathSize, "%s%s", home, below);
    return TRUE;
}

void kclPathDataSet(const char* path) {
    const std::lock_guard hold(grPathDataLock);
    kclStrLimitCopy(gkszKCLPathData, path ? path : "", gknPathSize);
}

void kclPathDataCopy(char* out) {
    const std::lock_guard hold(grPathDataLock);
    kclStrLimitCopy(out, gkszKCLPathData, gknPathSize);
}

const char* kclPathDataGet() {
    thread_local char set[gknPathSize];
    kclPathDataCopy(set);
    if (*set)
        return set;
    if (const char* home = std::getenv(gkszPathDataHomeVariable)) {
        thread_local char belowHome[gknPathSize];
        *belowHome = '\0';
        kclPathDataHomeGet(belowHome, home);
        return belowHome;
    }
    return DataDirectoryBesideLibrary();
}

const char* kclPathDataInstalledGet() {
    return DataDirectoryBesideLibrary();
}

// ---- Names of the standard streams ----

boolean_t kclFNAppendCheck(const char** name) {
    if (!name || !*name)
        return FALSE;
    const std::string_view prefix(*name, std::strspn(*name, " +"));
    *name += prefix.size();
    return prefix.find('+') != std::string_view::npos;
}

boolean_t kclFNAppendCheck(char** name) {
    return kclFNAppendCheck(const_cast<const char**>(name));
}

boolean_t kclFNIsStdout(const char* name) {
    kclFNAppendCheck(&name);
    return View(name).empty() || *name == '-' || kclStrCompareNoCase(name, "con:") == 0;
}

boolean_t kclFNIsStderr(const char* name) {
    kclFNAppendCheck(&name);
    return View(name).starts_with('&');
}

// ---- The current directory ----

boolean_t kclFileDirSet() {
    return TRUE;
}

uint32_t kclCWDGet(char* out, uint32_t size) {
    return kclStrLimitCopy(out, "", size);
}

boolean_t kclFNTempTruncGet(char* out, uint32_t size, uint32_t /*flags*/) {
    if (!out)
        return kclFail(keErrorBadArgument);
    if (size < gknPathSize)
        return kclFail(keErrorNoSuchItem);

    char name[gknPathSize];
    char directory[gknPathSize];
    if (!kclFNTempNameGet(name, sizeof name) || kclCWDGet(directory, sizeof directory) == 0)
        return kclFail(keErrorSystemCall);

    const JoinedPath path = JoinedPath(directory).AddComponent(name);
    if (!KSCFileName(path.Text()).FileTrunc())
        return FALSE;
    kclStrLimitCopy(out, path.Text(), size);
    return TRUE;
}

boolean_t kclFNTempNameGet(char* out, uint32_t size) {
    uint32_t random[3];
    if (getentropy(random, sizeof random) != 0)
        return kclFail(keErrorSystemCall);
    kclFormat(out, size, "ks%.8x%.8x%.8x", random[0], random[1], random[2]);
    return TRUE;
}
