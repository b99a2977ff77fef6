// The project path values: what the IDE (or the companion) named, and what set-up derives from it.
// All empty when the library loads. Folders named "...Folder" with a trailing separator where the
// comment says so.
//
// Paths keep the form they were given in (the IDE's may use '\\' and drive letters); every cut is made
// at the last separator of either kind, and file access goes through the platform's native form.
//
//   DeriveDriverNames()   set-up's first step: gstrDriverFolder and gstrDriverName from gstrDriverPath
//   The other values are derived by COzmiInfo::DeriveProjectPaths.
#pragma once
#include <string>

void DeriveDriverNames();
// A path of the IDE's project record that filled its whole field: the IDE cut it, so it names another
// place; "" when it fitted (Enumeration.cpp). A driver path that fills its field and names a file is
// whole.
std::string CutDriverPath();
std::string CutOutputBase();
// True when the output base goes up out of the project's folder through "..": an output name such as
// "..\..\name" would put the driver's log, option and burn files above the project. An output base
// without ".." may lie anywhere.
bool OutputBaseLeavesProject(const std::string& strOutputBase, const std::string& strProjectFolder);

extern std::string gstrDriverPath;    // full path of the driver library
extern std::string gstrDriverFolder;  // its folder, no trailing separator
extern std::string gstrDriverName;    // its file title
extern std::string gstrDriverIni;
extern std::string gstrBurnFolder;
extern char gszDriverFolder[512];
extern std::string gstrTempFolder;  // the set-up's temporary work folder
extern std::string gstrOutputBase;  // output folder plus output name, no extension
extern std::string gstrOutputName;
extern std::string gstrOutputFolder;     // with trailing separator
extern std::string gstrProjectBase;      // the project's path without extension
extern std::string gstrProjectFolder;    // with trailing separator
extern std::string gstrProjectFileName;  // project name + ".hxproj"
extern std::string gstrProjectFilePath;
extern std::string gstrOutFolderName;
extern std::string gstrListingPath;
extern std::string gstrChipName;  // the selected chip
extern char gszDeviceName[64];
extern std::string gstrDeviceText;  // the project's device text, kept as the IDE gave it
