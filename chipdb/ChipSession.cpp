#include "chipdb/ChipSession.h"

int bShowApMessage = 1;
int bOptionChanged = 0;
