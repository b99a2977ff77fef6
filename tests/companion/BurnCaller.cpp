// burn_caller: a program that loads the driver library beside it, as programs outside the IDE do, and
// calls its burn-file exports by name (the two InitOzmi overloads by their C++ names). Commands, in the
// order given; one output line each:
//   block CHIP OUTBASE PROJECTFOLDER PROJECTFILE DLLNAME OUTFOLDER OUTFILE MAKEMODE   "block = R"
//   init5 CHIP OUTBASE PROJECTFOLDER DLLNAME MAKEMODE                                "init5 = R"
//   init1 CHIP                                                                       "init1 = R"
//   make                                             "make = R" and the result text's first line
//   chips                                            "chips = R N NAME,NAME,..." (the list kept between calls)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "common/FileUtil.h"
#include "core/entry/BurnExports.h"
#include "platform/runtime/Module.h"

namespace {

// InitOzmi's two C++ overloads: on Windows under the names a program built with Microsoft's compiler
// looks up.
#if defined(_WIN64)
constexpr char kInit5[] = "?InitOzmi@@YAHPEAD000_N@Z";
constexpr char kInit1[] = "?InitOzmi@@YAHPEAD@Z";
#elif defined(_WIN32)
constexpr char kInit5[] = "?InitOzmi@@YAHPAD000_N@Z";
constexpr char kInit1[] = "?InitOzmi@@YAHPAD@Z";
#else
constexpr char kInit5[] = "_Z8InitOzmiPcS_S_S_b";
constexpr char kInit1[] = "_Z8InitOzmiPc";
#endif

template <std::size_t N>
void Put(char (&field)[N], const char* text)
{
    std::strncpy(field, text, N - 1);
    field[N - 1] = '\0';
}

}  // namespace

int main(int argc, char** argv)
{
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);  // the lines end in '\n' on every system
#endif
    platform::win::LoadedModule driver;
    std::string error;
    if (!driver.Load(GetModuleFolder(true) + kDriverFileName, &error)) {
        std::fprintf(stderr, "burn_caller: %s\n", error.c_str());
        return 2;
    }
    auto pfnBlock = driver.Entry<PFN_InitOzmi>("InitOzmi");
    auto pfnInit5 = driver.Entry<int (*)(char*, char*, char*, char*, bool)>(kInit5);
    auto pfnInit1 = driver.Entry<int (*)(char*)>(kInit1);
    auto pfnMake = driver.Entry<PFN_MakeOzmi>("MakeOzmi");
    auto pfnChips = driver.Entry<bool (*)(CSafeVector<std::string>*)>("GetChipList");
    if (!pfnBlock || !pfnInit5 || !pfnInit1 || !pfnMake || !pfnChips) {
        std::fprintf(stderr, "burn_caller: an export is missing\n");
        return 2;
    }
    CSafeVector<std::string> chips;
    for (int i = 1; i < argc; ++i) {
        const std::string cmd = argv[i];
        auto need = [&](int n) { return i + n < argc; };
        if (cmd == "block" && need(8)) {
            InitOzmiBlock block{};
            Put(block.ChipName, argv[i + 1]);
            Put(block.OutputBase, argv[i + 2]);
            Put(block.ProjectFolder, argv[i + 3]);
            Put(block.ProjectFileName, argv[i + 4]);
            Put(block.DllName, argv[i + 5]);
            Put(block.OutFolderName, argv[i + 6]);
            Put(block.OutFileName, argv[i + 7]);
            block.byMakeMode = static_cast<BYTE>(std::atoi(argv[i + 8]));
            std::printf("block = %d\n", pfnBlock(&block));
            i += 8;
        } else if (cmd == "init5" && need(5)) {
            std::printf("init5 = %d\n",
                        pfnInit5(argv[i + 1], argv[i + 2], argv[i + 3], argv[i + 4], std::atoi(argv[i + 5]) != 0));
            i += 5;
        } else if (cmd == "init1" && need(1)) {
            std::printf("init1 = %d\n", pfnInit1(argv[i + 1]));
            i += 1;
        } else if (cmd == "make") {
            char text[kMakeOzmiTextSize] = {};
            const int r = pfnMake(text);
            std::printf("make = %d %s\n", r, std::string(text, strcspn(text, "\n")).c_str());
        } else if (cmd == "chips") {
            const bool r = pfnChips(&chips);
            std::string names;
            for (int n = 0; n < chips.GetSize(); ++n)
                names += (n ? "," : "") + chips.GetAt(n);
            std::printf("chips = %d %d %s\n", r ? 1 : 0, chips.GetSize(), names.c_str());
        } else {
            std::fprintf(stderr, "burn_caller: bad command %s\n", argv[i]);
            return 2;
        }
        std::fflush(stdout);
    }
    return 0;
}
