#!/usr/bin/env python3
"""Writes biginteger_table.txt: big-integer operations computed by Python's own integers.

Each line is `op a b [c] result`, numbers in lower-case hexadecimal with a leading '-' for
negative values. Division truncates toward zero and the remainder takes the dividend's sign;
gcd is of the magnitudes; powmod is a^b mod c for b >= 0, c > 0 (result in 0..c-1); invmod is
the inverse of a modulo b in 1..b-1, or 0 where none exists.

Regenerate on purpose only:  python3 make_biginteger_table.py > biginteger_table.txt
"""
import math
import random

rng = random.Random(20261217)


def h(v):
    return ('-' if v < 0 else '') + format(abs(v), 'x')


def operand(bits, signed=True):
    v = rng.getrandbits(bits) | (1 << (bits - 1))
    return -v if signed and rng.random() < 0.5 else v


def truncdiv(a, b):
    q = abs(a) // abs(b)
    if (a < 0) != (b < 0):
        q = -q
    return q, a - q * b


sizes = [64, 65, 96, 127, 128, 200, 256, 511, 512, 1000, 1024, 2048, 3000, 4096]
lines = []
for bits in sizes:
    for _ in range(3):
        a, b = operand(bits), operand(rng.choice([bits, max(33, bits // 2), 40]))
        lines.append(f"add {h(a)} {h(b)} {h(a + b)}")
        lines.append(f"sub {h(a)} {h(b)} {h(a - b)}")
        lines.append(f"mul {h(a)} {h(b)} {h(a * b)}")
        q, r = truncdiv(a, b)
        lines.append(f"div {h(a)} {h(b)} {h(q)}")
        lines.append(f"mod {h(a)} {h(b)} {h(r)}")
        g = rng.getrandbits(max(8, bits // 3)) | 1
        x, y = abs(a) * g, abs(b) * g
        lines.append(f"gcd {h(x)} {h(y)} {h(math.gcd(x, y))}")

for bits in [64, 128, 256, 512, 1024, 2048, 4096]:
    for _ in range(2 if bits < 4096 else 1):
        base, exponent, modulus = operand(bits, False), operand(bits, False), operand(bits, False)
        lines.append(f"powmod {h(base)} {h(exponent)} {h(modulus)} {h(pow(base, exponent, modulus))}")

for bits in [64, 128, 256, 512, 1024, 2048, 4096]:
    for _ in range(3):
        a, m = operand(bits), operand(bits, False)
        try:
            inv = pow(a, -1, m)
        except ValueError:
            inv = 0
        lines.append(f"invmod {h(a)} {h(m)} {h(inv)}")
    # A value sharing a factor with the modulus has no inverse.
    m = operand(bits, False) | 1
    lines.append(f"invmod {h(3 * m)} {h(9 * m)} 0")

print("\n".join(lines))
