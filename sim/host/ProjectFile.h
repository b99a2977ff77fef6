// What the IDE reads from its own project file to describe the project to the driver: the output
// folder and output name of the first target (<OutputDirectory>, <OutputName>) and its chip (<Device>).
#pragma once
#include <string>

namespace sim {

// False with the reason ("<what> (line N)") when the project file exists and is not well-formed XML, as
// the IDE refuses to open such a project. A missing file is no error: the folder then makes the project.
bool CheckProjectFile(const std::string& projectFile, std::string& error);

// The output base (output folder plus output name, no extension) of the project file in `folder`, or
// `fallback` when the file does not name both. A relative output folder is taken from `folder`.
std::string ProjectOutputBase(const std::string& folder, const std::string& projectFile, const std::string& fallback);

// The chip the project file names (<Device> of its first target); "" when it names none.
std::string ProjectDevice(const std::string& projectFile);

}  // namespace sim
