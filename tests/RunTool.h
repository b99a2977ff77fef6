// The tools the tests compare with (srec_cat, xmllint), run to their end with their arguments as they
// stand, no shell between. Under Wine the Linux tools themselves run (WinTestProcess.h).
//   RunTool(argv)    the tool's exit status; -1 when it could not be started or waited for. On Linux
//                    its warnings are dropped: the tests judge by the status and the files it wrote.
//   HaveTool(name)   whether the system's program folders hold the tool
//   NeedTool(name)   the same for an ASSERT or EXPECT: when the tool is missing, one line that names
//                    the Debian package that brings it
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include "WinTestProcess.h"
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace testtool {

inline int RunTool(const std::vector<std::string>& argv)
{
#ifdef _WIN32
    return testproc::Run(argv);
#else
    if (argv.empty())
        return -1;
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
#endif
}

inline bool HaveTool(const std::string& name)
{
#ifdef _WIN32
    std::error_code ec;
    return std::filesystem::is_regular_file(testproc::ResolveProgram(name), ec);
#else
    for (const char* pszDir : {"/usr/local/bin/", "/usr/bin/", "/bin/"})
        if (::access((pszDir + name).c_str(), X_OK) == 0)
            return true;
    return false;
#endif
}

inline ::testing::AssertionResult NeedTool(const std::string& name)
{
    if (HaveTool(name))
        return ::testing::AssertionSuccess();
    static const struct {
        const char* pszTool;
        const char* pszPackage;
    } kPackages[] = {{"srec_cat", "srecord"}, {"s51", "sdcc-ucsim"},  {"sdcc", "sdcc"},   {"xmllint", "libxml2-utils"},
                     {"python3", "python3"},  {"openssl", "openssl"}, {"unzip", "unzip"}, {"zip", "zip"}};
    std::string package = "?";
    for (const auto& p : kPackages)
        if (name == p.pszTool)
            package = p.pszPackage;
    return ::testing::AssertionFailure() << name << " is missing: install the Debian package " << package
                                         << " (scripts/setup does)";
}

}  // namespace testtool
