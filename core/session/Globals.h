// The driver's program-wide state put back as the library has it at load. Nothing may run in the driver
// meanwhile (a test starts each case from there).
//
//   ResetGlobals()        the whole driver's, from the top layer down, as an unload takes the layers
//                         apart (each layer's objects still use the layers below while they go): the
//                         dialogs' and the QTP generator's own globals (through the links they filled at
//                         load), the driver core's, the flash subsystem's, the chip database's and the
//                         ICE link's
//   ResetDriverGlobals()  the driver core's: the global objects of Globals.cpp built afresh in their
//                         order, the driver state record, the project path values, and the file-scope
//                         state of the core files below, each put back by its own file. The link tables
//                         stay as the upper layers filled them at load.
#pragma once

void ResetGlobals();
void ResetDriverGlobals();

void ResetExtMenu();            // ExtMenu.cpp: the rows and the touch watch row's dialog record
void ResetRegisterView();       // RegisterView.cpp: the register copy, the groups and items handed over
void ResetSoftBreaks();         // SoftBreaks.cpp: the placed break opcodes, what a connect left in a journal
void ResetMemoryMap();          // TargetMemory.cpp: the slots of the IDE's memory map
void ResetEnumeration();        // Enumeration.cpp: the IDE's project file found
void ResetCompanionPointers();  // BurnExports.cpp: what InitOzmi's set-up handed the burn-file exports
void ResetHaltState();          // BoardHalt.cpp: what the last halt left for the SFR refresh
void ResetCodeMemory();         // CodeMemory.cpp: the first writer-mode read still to come
void ResetSessionState();       // SessionState.cpp: the boards lost before the session's connect
