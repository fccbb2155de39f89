// System information, processes, commands and dynamic libraries on Linux (/proc, sysinfo,
// uname, cpuid, dlopen).
#include "../Logger.h"
#include "../SystemStats.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <pwd.h>
#include <spawn.h>
#include <string>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
 #include <cpuid.h>
#endif

// Reads facts about the machine, the user and the environment from kernel interfaces, the password
// database and locale variables, and also starts programs and loads libraries. Several queries
// fall back to a second source or a plain default when the first one fails. Programs start in two
// ways: startDetached lets a program outlive this process, while _get_output_from_command_ gives
// runAndWait a pipe, reads it to the end and then collects the child.
extern char** environ;

namespace ostrel
{
namespace
{
void cpuid (unsigned int leaf, unsigned int& a, unsigned int& b, unsigned int& c, unsigned int& d)
{
    // On processors other than x86 the registers stay zero, so getCpuVendor returns an empty text
    // and the feature flags come out false.
    a = b = c = d = 0;
#if defined(__x86_64__) || defined(__i386__)
    __cpuid_count (leaf, 0, a, b, c, d);
#else
    (void) leaf;
#endif
}

/** LANG-style locale text of the user ("en_GB.UTF-8"), or "". */
std::string userLocale()
{
    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" })
        if (const char* value = std::getenv (name); value != nullptr && value[0] != 0)
            return value;
    return {};
}

std::string localeLanguage()
{
    const std::string locale = userLocale();
    return locale.substr (0, locale.find_first_of ("_.@"));
}

std::string localeRegion()
{
    const std::string locale = userLocale();
    const size_t underscore = locale.find ('_');
    if (underscore == std::string::npos)
        return {};
    // In "en_GB.UTF-8" the underscore is at 2 and the dot at 5, so 5 - 2 - 1 = 2 characters from
    // index 3 give "GB". Without a dot or @ the count becomes huge and substr stops at the end of
    // the text.
    return locale.substr (underscore + 1, locale.find_first_of (".@", underscore) - underscore - 1);
}

// The string pointers in record point into buffer, so the caller must keep both alive while
// reading them. A user with no entry makes getpwuid_r return 0 with found still null, hence the
// second test.
bool passwdEntry (passwd& record, std::vector<char>& buffer)
{
    buffer.resize (16384);
    passwd* found = nullptr;
    return getpwuid_r (getuid(), &record, buffer.data(), buffer.size(), &found) == 0 && found != nullptr;
}

// Starts the child and returns its process id without waiting; the caller must call waitpid. On
// success stdoutFd is closed here, but after -1 the caller still owns it. The first argument must
// be a full path, because posix_spawn does not search PATH.
int runAndWait (const std::vector<std::string>& arguments, int stdoutFd)
{
    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2 (&actions, stdoutFd, 1);

    pid_t pid = 0;
    const int spawned = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    if (spawned != 0)
        return -1;

    if (stdoutFd >= 0)
        close (stdoutFd);
    return pid;
}

// Exists for its address, from which _get_executable_file_ asks dladdr which module holds this
// code.
void executableAnchor() {}
} // namespace

//==============================================================================
int SystemStats::getOperatingSystemType() { return Linux; }

String SystemStats::getOperatingSystemName()
{
    utsname info;
    if (uname (&info) != 0)
        return String ("Linux");
    return String (std::string ("Linux ") + info.release);
}

int SystemStats::getMemorySizeInMegabytes()
{
    struct sysinfo info;
    if (sysinfo (&info) != 0)
        return 0;
    // totalram counts units of mem_unit bytes, and widening before the product avoids overflow
    // where long has 32 bits. 4194304 units of 4096 bytes give 16384.
    return static_cast<int> ((static_cast<unsigned long long> (info.totalram) * info.mem_unit) >> 20);
}

String SystemStats::getCpuVendor()
{
    unsigned int a, b, c, d;
    cpuid (0, a, b, c, d);
    char vendor[13] = {};
    // Leaf 0 spreads the name over EBX, EDX and ECX in that order, so "Genu", "ineI" and "ntel"
    // join to "GenuineIntel"; the thirteenth byte stays zero as terminator.
    std::memcpy (vendor, &b, 4);
    std::memcpy (vendor + 4, &d, 4);
    std::memcpy (vendor + 8, &c, 4);
    return String (vendor);
}

int SystemStats::getCpuSpeedInMegaherz()
{
    {
        std::ifstream file ("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
        long long kHz = 0;
        if (file >> kHz && kHz > 0)
            return static_cast<int> (kHz / 1000);
    }

    std::ifstream cpuinfo ("/proc/cpuinfo");
    std::string line;
    while (std::getline (cpuinfo, line))
        if (line.rfind ("cpu MHz", 0) == 0)
            if (const size_t colon = line.find (':'); colon != std::string::npos)
                return static_cast<int> (std::atof (line.c_str() + colon + 1));
    return 0;
}

int SystemStats::getPageSize() { return static_cast<int> (sysconf (_SC_PAGESIZE)); }

String SystemStats::getLogonName()
{
    passwd record {};
    std::vector<char> buffer;
    if (passwdEntry (record, buffer) && record.pw_name != nullptr)
        return String (record.pw_name);
    if (const char* user = std::getenv ("USER"))
        return String (user);
    return {};
}

String SystemStats::getFullUserName()
{
    passwd record {};
    std::vector<char> buffer;
    if (passwdEntry (record, buffer) && record.pw_gecos != nullptr && record.pw_gecos[0] != 0)
    {
        const std::string gecos = record.pw_gecos;
        return String (gecos.substr (0, gecos.find (',')));
    }
    return getLogonName();
}

String SystemStats::stripLocalSuffix (const String& hostName)
{
    const std::string name = hostName.toStdString();
    // The lowered copy serves the search alone; the result is cut from the original, so
    // "Studio.LOCAL" gives "Studio" with its capital kept.
    std::string lower = name;
    for (auto& c : lower)
        c = static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
    const size_t i = lower.rfind (".local");
    return i == std::string::npos ? hostName : String (name.substr (0, i));
}

String SystemStats::getComputerName()
{
    char name[256] = {};
    if (gethostname (name, sizeof (name) - 1) != 0)
        return {};
    return stripLocalSuffix (String (name));
}

String SystemStats::getUserLanguage() { return String (localeLanguage()); }
String SystemStats::getUserRegion() { return String (localeRegion()); }

String SystemStats::getDisplayLanguage()
{
    if (const char* list = std::getenv ("LANGUAGE"); list != nullptr && list[0] != 0)
    {
        const std::string first = std::string (list).substr (0, std::string (list).find (':'));
        if (! first.empty())
            return String (first);
    }
    const std::string region = localeRegion();
    return String (localeLanguage() + (region.empty() ? "" : "-" + region));
}

String SystemStats::getEnvironmentVariable (const String& name, const String& defaultValue)
{
    const char* value = std::getenv (name.toRawUTF8());
    // A variable that is set but empty returns the empty text, not defaultValue.
    return value != nullptr ? String (value) : defaultValue;
}

void CPUInformation::initialise() noexcept
{
    const long online = sysconf (_SC_NPROCESSORS_ONLN);
    numCpus = online > 0 ? static_cast<int> (online) : 1;

    unsigned int a, b, c, d;
    cpuid (1, a, b, c, d);
    hasMMX = (d & (1u << 23)) != 0;
    hasSSE = (d & (1u << 25)) != 0;
    hasSSE2 = (d & (1u << 26)) != 0;
    hasSSE3 = (c & (1u << 0)) != 0;
    hasSSSE3 = (c & (1u << 9)) != 0;
}

//==============================================================================
void Process::raisePrivilege() { logAssertion ("ostrel/src/ostrel/native/linux_Threads", 56); }
void Process::lowerPrivilege() { logAssertion ("ostrel/src/ostrel/native/linux_Threads", 61); }

// Splits at blanks outside double quotes. The quotes are dropped and may open inside a word, so -o
// "my file" x"y z" gives the three arguments -o, my file and xy z. An unclosed quote runs to the
// end of the text.
std::vector<std::string> Process::splitArguments (const String& parameters)
{
    std::vector<std::string> result;
    std::string current;
    bool inQuotes = false, any = false;
    for (char c : parameters.toStdString())
    {
        if (c == '"')
        {
            inQuotes = ! inQuotes;
            // Marks a word as begun even if the quotes hold nothing, so "" yields an empty
            // argument.
            any = true;
            continue;
        }
        if (! inQuotes && (c == ' ' || c == '\n' || c == '\r' || c == '\t'))
        {
            if (any)
                result.push_back (current);
            current.clear();
            any = false;
            continue;
        }
        current += c;
        any = true;
    }
    if (any)
        result.push_back (current);
    return result;
}

bool Process::startDetached (const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return false;

    // A child that starts the program and exits at once, so the program is re-parented and
    // never left as a zombie of this process. The grandchild reports a failed exec through a
    // close-on-exec pipe.
    int pipeFds[2];
    if (pipe2 (pipeFds, O_CLOEXEC) != 0)
        return false;

    // Built before the fork, because in a process with several threads the child must not
    // allocate: another thread may have held the heap lock at the fork.
    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);

    const pid_t child = fork();
    if (child < 0)
    {
        close (pipeFds[0]);
        close (pipeFds[1]);
        return false;
    }

    if (child == 0)
    {
        if (fork() == 0)
        {
            setsid();
            const int devNull = open ("/dev/null", O_RDWR);
            if (devNull >= 0)
            {
                dup2 (devNull, 0);
                dup2 (devNull, 1);
                dup2 (devNull, 2);
            }
            execvp (argv[0], argv.data());
            const char failed = 1;
            (void) ::write (pipeFds[1], &failed, 1);
            _exit (127);
        }
        // _exit skips the exit handlers and stdio buffers copied from the parent, which exit would
        // run and flush a second time.
        _exit (0);
    }

    // The parent must drop its own write end, or the read below would never reach the end of the
    // pipe.
    close (pipeFds[1]);
    int status = 0;
    while (waitpid (child, &status, 0) < 0 && errno == EINTR)
    {
    }

    char failed = 0;
    ssize_t n;
    do
        n = ::read (pipeFds[0], &failed, 1);
    while (n < 0 && errno == EINTR);
    close (pipeFds[0]);
    return n == 0; // the pipe closed on a successful exec
}

bool Process::openDocument (const String& fileName, const String& parameters)
{
    const std::string name = fileName.toStdString();
    if (name.empty())
        return false;

    const File file (fileName);
    const bool isLocal = name[0] == '/' || name[0] == '~';

    // Folders carry execute permission too, so existsAsFile keeps them out of this branch and they
    // go to xdg-open, which receives no parameters.
    if (isLocal && file.existsAsFile() && access (file.getFullPathName().toRawUTF8(), X_OK) == 0)
    {
        std::vector<std::string> arguments { file.getFullPathName().toStdString() };
        for (auto& a : splitArguments (parameters))
            arguments.push_back (a);
        return startDetached (arguments);
    }

    if (isLocal && ! file.exists())
        return false;

    return startDetached ({ "xdg-open", isLocal ? file.getFullPathName().toStdString() : name });
}

//==============================================================================
bool DynamicLibrary::open (const String& name)
{
    close();
    // A null name makes dlopen return a handle for the main program. RTLD_NOW reports unresolved
    // symbols here rather than at the first call.
    m_handle = dlopen (name.isEmpty() ? nullptr : name.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    return m_handle != nullptr;
}

void DynamicLibrary::close()
{
    // Pointers from getFunction must not be used after this, since the library may be unloaded.
    if (m_handle != nullptr)
    {
        dlclose (m_handle);
        m_handle = nullptr;
    }
}

void* DynamicLibrary::getFunction (const String& functionName) const
{
    return m_handle != nullptr ? dlsym (m_handle, functionName.toRawUTF8()) : nullptr;
}

//==============================================================================
File _get_executable_file_()
{
    // The lookup runs once, on the first call. The module found is a shared library when this code
    // is linked into one.
    static const std::string path = [] {
        Dl_info info {};
        if (dladdr (reinterpret_cast<void*> (&executableAnchor), &info) != 0 && info.dli_fname != nullptr)
            return std::string (info.dli_fname);
        return std::string();
    }();
    if (path.empty())
        return {};
    return File::getCurrentWorkingDirectory().getChildFile (String (path));
}

int _run_system_command_ (const String& command)
{
    // The result is the raw wait status, or -1 when no child could be made: a command that exits
    // with 3 gives 768, which WEXITSTATUS turns back into 3.
    return std::system (command.toRawUTF8());
}

String _get_output_from_command_ (const String& command)
{
    int pipeFds[2];
    if (pipe2 (pipeFds, O_CLOEXEC) != 0)
        return {};

    const int pid = runAndWait ({ "/bin/sh", "-c", command.toStdString() }, pipeFds[1]);
    if (pid < 0)
    {
        close (pipeFds[0]);
        close (pipeFds[1]);
        return {};
    }

    std::string output;
    char buffer[4096];
    for (;;)
    {
        // The pipe is drained before waitpid, because a child that fills it would block and never
        // exit. Standard error is not captured, and the exit status is discarded.
        const ssize_t n = ::read (pipeFds[0], buffer, sizeof (buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        output.append (buffer, static_cast<size_t> (n));
    }
    close (pipeFds[0]);

    int status = 0;
    while (waitpid (pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    return String (output);
}
} // namespace ostrel
