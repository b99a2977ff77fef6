// The second customisation reader: the maker's decoder program makes a plain copy of the chip-information
// XML, and the customisation is read from that copy into the central object as ReadCustomization reads
// it from the deciphered document. Nothing in the driver runs this.
//
//   ReadCustomizationByDecoder(chip)
//     1. copies the enciphered "<driver name>.xml" of the driver folder into the work folder of the
//        chip's session (the process's private folder before set-up made one) and makes the plain copy
//        "ChipInfo_Dec.xml" there anew, empty, 0600
//     2. starts "Unvelo.exe" of the driver folder with the arguments  --f <work folder>/<driver name>.xml
//        (an argument vector; the decoder writes its plain copy beside the file it is given)
//     3. up to kDecoderTries times, each after kDecoderTryDelayMs on the platform clock, loads the copy
//        and, once it loads, reads the customisation from it
//     4. removes both copies, on every way out
//   TRUE when the customisation was read. FALSE, the central object untouched and a log line written,
//   when a copy cannot be made, the decoder does not start, or no try finds a document that loads.
//
// A decoder still running after the last try may write its copy again; it stays in the private work
// folder, which goes with the next set-up or the process.
#pragma once
#include "chipdb/IcInfo.h"

inline constexpr char kDecoderProgram[] = "Unvelo.exe";
inline constexpr char kDecodedCopy[] = "ChipInfo_Dec.xml";
inline constexpr int kDecoderTries = 10;
inline constexpr int kDecoderTryDelayMs = 100;

BOOL ReadCustomizationByDecoder(CIcInfo& chip);
