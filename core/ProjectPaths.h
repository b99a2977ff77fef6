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
