// The ICE-name change: the chip-information XML may give chip models another name for a customer, one
// Customization/ICENameChange/Item per model:
//
//     <ICENameChange><Item Model="OZ51F20" NewName="OZ51F20C" /></ICENameChange>
//
// Every row of a chip-model table whose model name is Model takes NewName as its replacement name and
// gets its flag set, so the chip notes name the row by it. Nothing in the driver runs this.
//
// NewName names a chip description file (lib/Option/<name>.ozd), so it is taken only as a plain file
// name that fits the row's field with its terminating zero; any other is refused with a log line and
// the rows stay as they were. An Item without a Model matches no row (rows without a model are unused).
//
//   ReadIceNameChanges(session, doc, rows, n)   how many row updates were made
#pragma once
#include "chipdb/ChipModelTable.h"
#include "chipdb/ChipSession.h"
#include "common/XmlDocument.h"

inline constexpr char kIceNameModelAttribute[] = "Model";
inline constexpr char kIceNameNewNameAttribute[] = "NewName";

int ReadIceNameChanges(CChipSession& session, CXmlDocument& doc, ChipModelRow* pRows, int nRows);
