// A process that uses the ICE link as one IDE would, for the tests with several processes. It reads
// commands from its standard input, one a line, and answers each on its standard output:
//   init    device start with messages   -> "init RESULT KEY"  (KEY '-' when none)
//   stop    device stop                  -> "stop"
//   xram    write and read back XDATA    -> "xram 1" / "xram 0"
// The boards come from HALVORIN_BOARDS, the dialog answers from HALVORIN_UI_SCRIPT; the end of the
// input ends the process without a stop.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "ice/COzDriver.h"
#include "ice/TestSession.h"

COzDriver DevOZ4710ICE;


int main(int argc, char** argv) {
  CTestSession session(argc > 1 ? argv[1] : "TST-ICE1");
  session.params.unICROM_TYPE = 12;
  DevOZ4710ICE.AttachSession(&session);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "init") {
      const int nResult = DevOZ4710ICE.API_OZ4710_Init(1);
      const BYTE byKey = g_byDevKey;
      std::printf("init %d %c\n", nResult, byKey ? byKey : '-');
    } else if (line == "stop") {
      DevOZ4710ICE.API_OZ4710_StopTarget();
      std::printf("stop\n");
    } else if (line == "xram") {
      const BYTE abOut[4] = {0xC0, 0xFF, 0xEE, 0x01};
      BYTE abIn[4] = {};
      const bool bOk = DevOZ4710ICE.API_ICE_WriteXRAM(abOut, 0x40, 4) && DevOZ4710ICE.API_ICE_ReadXRAM(abIn, 0x40, 4) &&
                       std::memcmp(abIn, abOut, 4) == 0;
      std::printf("xram %d\n", bOk ? 1 : 0);
    } else {
      std::printf("unknown %s\n", line.c_str());
    }
    std::fflush(stdout);
  }
  return 0;
}
