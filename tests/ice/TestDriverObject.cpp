// The one driver object of the process, as the driver library defines it.
#include "ice/COzDriver.h"

COzDriver DevOZ4710ICE;
