// Readers of the companion's text inputs that do not go through the XML parser.
//
//   ScanJobFileTags(path, ...)   the fallback reader of the job file "CallMivoDll.xml": for each line that
//                                holds one of the six opening tags (the first of ProjectFileName,
//                                ChipName, DllName, OutFileName, OutFolderName, DllFolderPath that it
//                                holds decides), the line's first character (the writer's TAB) is
//                                dropped, every copy of the opening tag removed, the rest cut at the
//                                closing tag; a later line for the same element wins. A file that cannot
//                                be opened leaves the values as they were.
//   ReadFileIdName(path, name)   the data-file name under [FILE_ID] of a chip description file: the
//                                section runs to the end of the file or to a line that starts with '['
//                                and holds ']'; lines starting with ';' or '*' are skipped; a line of 2 to
//                                62 characters (63 or fewer with its line end) is a value, and the last
//                                value wins. FALSE only when the file cannot be opened.
#pragma once
#include <string>

#include "platform/WinTypes.h"

void ScanJobFileTags(const std::string& path, std::string& projectFileName, std::string& chipName, std::string& dllName,
                     std::string& outFileName, std::string& outFolderName, std::string& dllFolderPath);

BOOL ReadFileIdName(const std::string& path, std::string& name);
