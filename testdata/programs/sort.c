/* Sorting: insertion sort in indirect internal RAM above 0x7F, quicksort in external RAM. */
#include <stdint.h>

#define N 24

__xdata uint16_t values[N];
/* Internal RAM from 0x80 up is reached only indirectly, since direct addresses there are the SFRs. */
__idata __at(0xA0) uint8_t small[16];
uint16_t checksum;
uint8_t sorted_ok;

static uint16_t lcg(uint16_t* s)
{
    *s = *s * 25173u + 13849u;
    return *s;
}

static void quicksort(__xdata uint16_t* a, int8_t lo, int8_t hi) __reentrant
{
    while (lo < hi) {
        uint16_t pivot = a[(lo + hi) / 2];
        /* Signed indices let j fall to lo - 1, which is -1 when lo is 0. */
        int8_t i = lo, j = hi;
        /* When this loop ends j < i, with a[lo..j] not above the pivot and a[i..hi] not below it. */
        while (i <= j) {
            while (a[i] < pivot)
                i++;
            while (a[j] > pivot)
                j--;
            if (i <= j) {
                uint16_t t = a[i];
                a[i] = a[j];
                a[j] = t;
                i++;
                j--;
            }
        }
        /* recurse into the smaller half, loop over the larger: the stack stays shallow */
        if (j - lo < hi - i) {
            quicksort(a, lo, j);
            lo = i;
        } else {
            quicksort(a, i, hi);
            hi = j;
        }
    }
}

void main(void)
{
    uint16_t s = 2024;
    uint8_t i, j, t;

    for (i = 0; i < N; i++)
        values[i] = lcg(&s);
    for (i = 0; i < 16; i++)
        small[i] = (uint8_t)(lcg(&s) >> 5);
    quicksort(values, 0, N - 1);
    for (i = 1; i < 16; i++) {
        t = small[i];
        /* j > 0 is tested first, so small[-1] is never read. */
        for (j = i; j > 0 && small[j - 1] > t; j--)
            small[j] = small[j - 1];
        small[j] = t;
    }
    sorted_ok = 1;
    checksum = 0;
    for (i = 0; i < N; i++) {
        checksum = (checksum << 1) ^ values[i];
        /* Any descending neighbour pair clears sorted_ok; i = 0 is skipped because nothing comes
           before it. */
        if (i && values[i - 1] > values[i])
            sorted_ok = 0;
    }
    for (;;)
        ;
}
