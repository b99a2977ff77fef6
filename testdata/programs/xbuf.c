/* External RAM buffers reached through XDATA, generic and code pointers. */
#include <stdint.h>
#include <string.h>

struct rec {
    uint8_t id;
    uint16_t val;
};

/* 22 characters plus the terminator make sizeof text 23, so copy holds the terminator and len
   becomes 22. */
__code const char text[] = "Halt, refresh, resume.";
__xdata uint8_t src[48];
__xdata uint8_t dst[48];
__xdata uint16_t words[12];
__xdata struct rec recs[8];
__xdata char copy[sizeof text];
uint8_t len;
uint16_t total;

static void xcopy(__xdata uint8_t* d, const __xdata uint8_t* s, uint8_t n)
{
    while (n--)
        *d++ = *s++;
}

static void fill(uint8_t* p, uint8_t n, uint8_t v)
{
    while (n--)
        *p++ = v++;
}

void main(void)
{
    uint8_t i;
    __xdata struct rec* r;

    for (i = 0; i < sizeof src; i++)
        src[i] = (uint8_t)(i * 7 + 3);
    /* dst[0..31] gets src[8..39], the values i * 7 + 3 for i = 8..39: dst[0] = 59. */
    xcopy(dst, src + 8, 32);
    /* dst[40..47] gets 0xF0 to 0xF7; dst[32..39] is not written. */
    fill((uint8_t*)(dst + 40), 8, 0xF0);
    for (i = 0; i < 12; i++)
        words[i] = ((uint16_t)src[i] << 8) | dst[i];
    for (r = recs, i = 0; r < recs + 8; r++, i++) {
        r->id = i;
        r->val = words[i] ^ 0x5AA5;
    }
    strcpy(copy, text);
    len = (uint8_t)strlen(copy);
    /* This comes after words is built, so total does not see it. */
    memset(src, 0xEE, 4);
    total = 0;
    for (i = 0; i < 8; i++)
        total += recs[i].val;
    for (;;)
        ;
}
