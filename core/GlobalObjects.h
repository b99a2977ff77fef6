// The single objects of other subsystems that the central object binds to at each set-up; both are
// defined with the other ordered globals (core/Globals.cpp). Null while the build has no such object.
#pragma once

class CIcInfo;
class COzDriver;

CIcInfo* ChipInfoObject();    // _gIcInfo
COzDriver* IceDriverObject();  // DevOZ4710ICE
