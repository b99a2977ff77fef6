#include "core/Registers.h"

// The images the registers come from are filled by run control, which this build does not drive yet;
// the record keeps what the IDE wrote into it.
void ReadRegs() {}

void WriteRegs(const RegisterRecord* pRec)
{
    if (pRec != &_gDrvState.RegRecord)
        _gDrvState.RegRecord = *pRec;
}

void InitRegView() {}
