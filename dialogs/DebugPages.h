// The three debug pages of the settings dialog ("Debug1".."Debug3": debug settings, download test, ICE
// test) fill their slots of the settings dialog when the library loads; tests that link the dialogs
// statically call InstallDebugPages themselves.
#pragma once

void InstallDebugPages();
