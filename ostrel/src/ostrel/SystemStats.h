#pragma once

#include "File.h"
#include "String.h"

#include <vector>

namespace ostrel
{
/** Queries about the machine, the operating system and the user. */
class SystemStats
{
public:
    enum OperatingSystemType
    {
        UnknownOS = 0,
        Linux = 0x2000
    };

    static int getOperatingSystemType();
    /** "Linux " followed by the kernel release. */
    static String getOperatingSystemName();
    static bool isOperatingSystem64Bit() { return true; }
    static String getDeviceDescription() { return {}; }
    static int getMemorySizeInMegabytes();
    static String getCpuVendor();
    static int getCpuSpeedInMegaherz();
    static int getPageSize();
    static String getLogonName();
    static String getFullUserName();
    /** The host name without a trailing ".local". */
    static String getComputerName();
    static String getUserLanguage();
    static String getUserRegion();
    static String getDisplayLanguage();
    /** The variable's value (also when empty), or the default when it is not set. */
    static String getEnvironmentVariable (const String& name, const String& defaultValue);

    /** The host name rule of getComputerName, applied to a text (for tests). */
    static String stripLocalSuffix (const String& hostName);
};

/** The processor count and a few instruction-set features (from cpuid; features only). */
struct CPUInformation
{
    int numCpus = 0;
    bool hasMMX = false, hasSSE = false, hasSSE2 = false, hasSSE3 = false, hasSSSE3 = false;

    void initialise() noexcept;
};

/** Process-level operations. */
class Process
{
public:
    enum ProcessPriority
    {
        LowPriority = 0,
        NormalPriority = 1,
        HighPriority = 2,
        RealtimePriority = 3
    };

    /** Not supported: reports it. */
    static void raisePrivilege();
    /** Not supported: reports it. */
    static void lowerPrivilege();
    /** Does nothing. */
    static void setPriority (ProcessPriority) {}

    /** Opens a document or web address with the desktop's handler (xdg-open), or starts an
        executable file with the parameters as its arguments (split at white space, double
        quotes group). No shell is involved. Does not wait. */
    static bool openDocument (const String& fileName, const String& parameters);

    /** Starts a program with an argument list (no shell), detached; false when it could not start. */
    static bool startDetached (const std::vector<std::string>& arguments);

    /** Splits parameters into arguments: white space separates, double quotes group (and go). */
    static std::vector<std::string> splitArguments (const String& parameters);
};

/** A dynamically loaded library. */
class DynamicLibrary
{
public:
    DynamicLibrary() = default;
    ~DynamicLibrary() { close(); }
    DynamicLibrary (const DynamicLibrary&) = delete;
    DynamicLibrary& operator= (const DynamicLibrary&) = delete;

    /** Closes an open library, then loads the named one (empty: the running program). */
    bool open (const String& name);
    void close();
    /** The symbol's address, or null. */
    void* getFunction (const String& functionName) const;
    void* getNativeHandle() const noexcept { return m_handle; }

private:
    void* m_handle = nullptr;
};

/** The file of the program image that holds the library. */
File _get_executable_file_();
/** Runs a command through the shell (running it is the caller's intent); its exit result. */
int _run_system_command_ (const String& command);
/** Runs a command through the shell and returns what it wrote to its standard output. */
String _get_output_from_command_ (const String& command);
} // namespace ostrel
