// hxdocxpack OUT.docx SOURCE_FOLDER PART...: packs the parts (names relative to SOURCE_FOLDER, stored
// under the same names, in the order given) into a word-processing package with fixed time stamps.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/TextFile.h"
#include "platform/docx/ZipPackage.h"

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: hxdocxpack OUT.docx SOURCE_FOLDER PART...\n");
        return 2;
    }
    std::vector<platform::docx::PackagePart> parts;
    for (int i = 3; i < argc; ++i) {
        platform::docx::PackagePart part;
        part.strName = argv[i];
        if (!platform::ReadFileBytes(std::string(argv[2]) + "/" + part.strName, part.strData)) {
            std::fprintf(stderr, "hxdocxpack: cannot read %s/%s\n", argv[2], argv[i]);
            return 1;
        }
        parts.push_back(std::move(part));
    }
    std::string error;
    if (!platform::docx::WritePackage(argv[1], parts, error)) {
        std::fprintf(stderr, "hxdocxpack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
