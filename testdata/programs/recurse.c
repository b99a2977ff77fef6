/* Calls, recursion on the stack and calls through function pointers. */
#include <stdint.h>

uint16_t fibs[13];
uint32_t facts[3];
uint8_t acks[3];
uint16_t folded[4];

/* __reentrant keeps parameters and locals on the stack, so each nested call has its own n; fib(12)
   = 144. */
static uint16_t fib(uint8_t n) __reentrant { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

/* 12! = 479001600 fits in 32 bits; 13! would not. */
static uint32_t fact(uint8_t n) __reentrant { return n <= 1 ? 1 : n * fact(n - 1); }

/* Small arguments keep the results within a byte: ack(1,3) = 5, ack(2,2) = 7, ack(2,3) = 9. */
static uint8_t ack(uint8_t m, uint8_t n) __reentrant
{
    if (m == 0)
        return n + 1;
    if (n == 0)
        return ack(m - 1, 1);
    return ack(m - 1, ack(m, n - 1));
}

static uint16_t add(uint16_t a, uint16_t b) __reentrant { return a + b; }
static uint16_t sub(uint16_t a, uint16_t b) __reentrant { return a - b; }
static uint16_t mul(uint16_t a, uint16_t b) __reentrant { return a * b; }
static uint16_t mix(uint16_t a, uint16_t b) __reentrant { return (a << 3) ^ b; }

typedef uint16_t (*op_t)(uint16_t, uint16_t) __reentrant;
static __code const op_t ops[4] = {add, sub, mul, mix};

void main(void)
{
    uint8_t i, j;
    uint16_t v;

    for (i = 0; i < 13; i++)
        fibs[i] = fib(i);
    facts[0] = fact(5);
    facts[1] = fact(10);
    facts[2] = fact(12);
    acks[0] = ack(1, 3);
    acks[1] = ack(2, 2);
    acks[2] = ack(2, 3);
    for (i = 0; i < 4; i++) {
        v = i + 1;
        for (j = 0; j < 4; j++)
            v = ops[(i + j) & 3](v, j + 3);
        folded[i] = v;
    }
    for (;;)
        ;
}
