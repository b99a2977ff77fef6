/* A small 8051 program whose Intel HEX output (sample.ihx, made by sdcc) is the reader's fixture:
 * its records come out of address order and use the interrupt vector area.
 * Rebuild: sdcc -mmcs51 sample.c && rm -f sample.asm sample.lst sample.rel sample.sym sample.rst \
 *          sample.map sample.mem sample.lk */
#include <8051.h>

__xdata unsigned char buf[64];

void timer0_isr(void) __interrupt(1) { buf[0]++; }

unsigned char sum(unsigned char n)
{
    unsigned char s = 0;
    while (n)
        s += buf[--n];
    return s;
}

void main(void)
{
    unsigned char i;
    for (i = 0; i < 64; i++)
        buf[i] = i * 3;
    P1 = sum(64);
    while (1)
        ;
}
