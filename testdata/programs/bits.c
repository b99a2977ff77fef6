/* Bit variables, bit-addressable SFRs, masks, shifts and rotates. */
#include <8051.h>
#include <stdint.h>

__bit flag_a, flag_b, flag_c;
__data uint8_t __at(0x2E) bitbyte;
/* The bit address is (0x2E - 0x20) * 8 + 7 = 0x77. */
__sbit __at(0x77) top_bit; /* bit 7 of bitbyte */
volatile uint8_t seed = 0xB5;
uint8_t counts[4];
uint8_t rotl[4];
uint16_t wshift[4];
uint32_t lshift[3];
uint8_t reversed, parity, port_seen;

static uint8_t popcount(uint8_t v)
{
    uint8_t n = 0;
    while (v) {
        n += v & 1;
        v >>= 1;
    }
    return n;
}

static uint8_t reverse(uint8_t v)
{
    uint8_t r = 0, i;
    for (i = 0; i < 8; i++) {
        r = (r << 1) | (v & 1);
        v >>= 1;
    }
    return r;
}

void main(void)
{
    uint8_t v = seed, i;
    uint16_t w = 0x8421u * v;
    uint32_t l = 0x12345678ul ^ v;

    flag_a = v & 1;
    flag_b = (v & 0x80) != 0;
    flag_c = flag_a ^ flag_b;
    bitbyte = v;
    /* With seed 0xB5 bit 7 was set, so bitbyte becomes 0x35. */
    top_bit = !top_bit;
    for (i = 0; i < 4; i++) {
        counts[i] = popcount(v + i * 17);
        /* At i = 0 the right shift is by 8, which leaves 0, so rotl[0] is v itself. */
        rotl[i] = (uint8_t)((v << i) | (v >> (8 - i)));
        wshift[i] = (w << (i * 3)) | (w >> (16 - i * 3));
    }
    lshift[0] = l << 7;
    lshift[1] = l >> 11;
    lshift[2] = (l << 13) | (l >> 19);
    reversed = reverse(v);
    ACC = v;
    /* P is the PSW parity flag the 8051 keeps from ACC: 0xB5 has five ones, so it reads 1. */
    parity = P;
    P1 = 0x5A;
    P1_0 = 1;
    P1_7 = flag_c;
    /* With seed 0xB5 flag_c is 0, so P1 is written 0x5B and then 0x54. */
    P1 ^= 0x0F;
    port_seen = P1;
    if (flag_a && !flag_b)
        B = 0x11;
    else
        B = 0x22;
    for (;;)
        ;
}
