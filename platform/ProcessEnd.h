// Whether the process is ending. On Windows the system has then ended every other thread of the process
// before the library's static objects are torn down, so such an object must not wait for its worker.
//
//   IsProcessEnding()     true once MarkProcessEnding was called
//   MarkProcessEnding()   called by the library's entry point when the process detaches it at exit
#pragma once

namespace platform {

bool IsProcessEnding();
void MarkProcessEnding();

}  // namespace platform
