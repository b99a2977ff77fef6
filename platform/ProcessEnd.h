// Whether the process is ending, or the library being unloaded. On Windows the system has ended every
// other thread of an ending process before the library's static objects are torn down, so such an
// object must not wait for its worker. While the library is unloaded its objects are torn down under
// the system's loader lock, which a thread takes to start and to end: no thread can start or end then.
//
//   IsProcessEnding()       true once MarkProcessEnding was called
//   MarkProcessEnding()     called by the library's entry point when the process detaches it at exit
//   IsLibraryUnloading()    true once MarkLibraryUnloading was called
//   MarkLibraryUnloading()  called by the library's entry point when it is detached otherwise (unloaded)
#pragma once

namespace platform {

bool IsProcessEnding();
void MarkProcessEnding();
bool IsLibraryUnloading();
void MarkLibraryUnloading();

}  // namespace platform
