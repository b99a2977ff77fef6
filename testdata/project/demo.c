/* The sample project's program: a counter shown on port 1, a table summed into XDATA, and a small
   function called from the main loop, so a debugger has code, IRAM, XDATA and SFR to look at. */
#include <stdint.h>

__sfr __at(0x90) P1;

static const uint8_t __code table[8] = {3, 1, 4, 1, 5, 9, 2, 6};

__xdata uint16_t total;
volatile uint8_t counter;

static uint8_t step(uint8_t n)
{
    counter++;
    P1 = counter;
    return table[n & 7];
}

void main(void)
{
    uint8_t n = 0;
    total = 0;
    for (;;) {
        total += step(n);
        n++;
    }
}
