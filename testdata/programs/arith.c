/* Integer and floating arithmetic of every width sdcc offers, results kept in internal RAM. */
#include <stdint.h>

/* volatile keeps the compiler from folding the results below into constants. */
volatile uint8_t in8[2] = {200, 77};
volatile uint16_t in16[2] = {51234, 317};
volatile int32_t in32[2] = {-123456, 789};
volatile int8_t ins8[2] = {-100, 7};

volatile uint8_t r8[8];
volatile uint16_t r16[6];
volatile int32_t r32[5];
volatile int8_t rs8[3];

void main(void)
{
    uint8_t a = in8[0], b = in8[1];
    uint16_t x = in16[0], y = in16[1];
    int32_t p = in32[0], q = in32[1];
    int8_t s = ins8[0], t = ins8[1];
    uint16_t sum = 0;
    uint8_t i;
    float f;

    r8[0] = a + b;
    r8[1] = a - b;
    /* 200 * 77 = 15400 = 0x3C28; only 0x28 is kept here, and r8[7] gets the high byte 0x3C. */
    r8[2] = a * b;
    r8[3] = a / b;
    r8[4] = a % b;
    r8[5] = (uint8_t)(a ^ b);
    r8[6] = a > b;
    r8[7] = (uint8_t)((a * (uint16_t)b) >> 8);

    r16[0] = x + y;
    r16[1] = x - y;
    /* 51234 * 317 wraps mod 65536 to 53786. */
    r16[2] = x * y;
    r16[3] = x / y;
    r16[4] = x % y;
    for (i = 0; i < 100; i++)
        sum += (uint16_t)i * i;
    /* The squares of 0 to 99 sum to 328350, which wraps to 670. */
    r16[5] = sum;

    r32[0] = p * q;
    r32[1] = p / q;
    r32[2] = p % q;
    r32[3] = p + q * q;
    f = (float)p * 0.125f + (float)q / 3.0f;
    r32[4] = (int32_t)(f * 10.0f);

    /* Division truncates toward zero: -100 / 7 = -14, remainder -2. */
    rs8[0] = s / t;
    rs8[1] = s % t;
    rs8[2] = s < t;

    for (;;)
        ;
}
