/*
 * Holds the two dialog switches and resets them to their load values.
 */
#include "chipdb/ChipSession.h"

int bShowApMessage = 1;
int bOptionChanged = 0;

void ResetChipdbGlobals()
{
    bShowApMessage = 1;
    bOptionChanged = 0;
}
