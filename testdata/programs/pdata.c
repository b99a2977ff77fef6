/* Paged external RAM (sdcc's medium model): globals, locals and parameters in pdata, reached through
   MOVX @R0/@R1 with the page in P2, next to generic pointers and XDATA. */
#include <stdint.h>
#include <string.h>

struct pair {
    uint8_t key;
    uint16_t sum;
};

__pdata uint8_t table[32];
__pdata uint16_t squares[10] = {1, 2, 3};
__pdata struct pair pairs[6];
__pdata char name[12];
__xdata uint8_t mirror[32];
__data uint8_t hits;
__data uint16_t folded;

static uint8_t mix(uint8_t a, uint8_t b)
{
    uint8_t t = a ^ (b << 1);
    return (uint8_t)(t + (t >> 3));
}

static void fill(__pdata uint8_t* p, uint8_t n, uint8_t v)
{
    while (n--) {
        *p++ = v;
        v = mix(v, n);
    }
}

static uint16_t fold(const uint8_t* p, uint8_t n)
{
    uint16_t s = 0;
    while (n--)
        s = (s << 2) ^ *p++;
    return s;
}

void main(void)
{
    uint8_t i;
    __pdata struct pair* q;

    fill(table, sizeof table, 0x3C);
    for (i = 0; i < 10; i++)
        squares[i] += (uint16_t)i * i;
    for (q = pairs, i = 0; q < pairs + 6; q++, i++) {
        q->key = table[i * 5];
        q->sum = squares[i] + q->key;
    }
    strcpy(name, "page three");
    for (i = 0; i < sizeof table; i++)
        mirror[i] = table[sizeof table - 1 - i];
    hits = 0;
    for (i = 0; i < sizeof table; i++)
        if (table[i] == mirror[sizeof table - 1 - i])
            hits++;
    folded = fold(table, sizeof table) ^ fold((uint8_t*)name, (uint8_t)strlen(name));
    for (;;)
        ;
}
