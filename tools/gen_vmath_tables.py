#!/usr/bin/env python3
"""Writes primitives/vmath/trig_tables.cpp: the constant tables of the vector sine and cosine.

Every value is derived from its mathematical rule with Python's exact integer arithmetic: pi
is computed to PREC_BITS bits, the sines and cosines by their Taylor series in fixed point,
and each field is then rounded (or cut) from the fixed-point value. A field whose fixed-point
value lies so close to a rounding boundary that the error of the fixed-point value could
decide the rounding stops the generator instead of guessing.

Usage: tools/gen_vmath_tables.py [output-path]
       tools/gen_vmath_tables.py --check path   (exit 1 unless the file is what it would write)
"""

import io
import math
import sys

PREC_BITS = 1600  # fixed-point fraction bits; the reciprocal table needs bits down to 2^-1164
ONE = 1 << PREC_BITS


def arctan_inv(n):
    """atan(1/n) * 2^PREC_BITS for an integer n > 1, from its alternating series."""
    total = 0
    power = ONE // n
    k = 0
    n2 = n * n
    while power:
        term = power // (2 * k + 1)
        total += -term if k & 1 else term
        power //= n2
        k += 1
    return total


# Machin: pi = 16 atan(1/5) - 4 atan(1/239). Each truncated term is off by less than one unit
# of 2^-PREC_BITS, so the sum is within about 2^13 units.
PI = 16 * arctan_inv(5) - 4 * arctan_inv(239)


def sin_cos(num, den):
    """(sin a, cos a) * 2^PREC_BITS for the angle a = pi * num / den."""
    a = PI * num // den
    s, c = 0, 0
    term = ONE  # a^n / n!, scaled
    n = 0
    while term:
        r = n % 4
        if r == 0:
            c += term
        elif r == 1:
            s += term
        elif r == 2:
            c -= term
        else:
            s -= term
        n += 1
        term = term * a // (ONE * n)
    return s, c


ERROR_MARGIN = 1 << 40  # far above the fixed-point error of any value here (< 2^20 units)


def check_clear(mag, unit_shift, nearest):
    """Refuses a fixed-point magnitude that lies within the error margin of a boundary of
    the rounding to multiples of 2^unit_shift: a multiple itself (cutting), or a tie."""
    rem = mag & ((1 << unit_shift) - 1)
    if rem < ERROR_MARGIN or (1 << unit_shift) - rem < ERROR_MARGIN:
        raise ValueError("fixed-point value too close to a representable value")
    if nearest and abs(rem - (1 << (unit_shift - 1))) < ERROR_MARGIN:
        raise ValueError("fixed-point value too close to a rounding tie")


def to_float(value, bits=53, mode="nearest"):
    """The fixed-point value rounded ('nearest', ties to even) or cut ('cut', toward zero)
    to `bits` significant bits, as an exact Python float (never subnormal for these tables)."""
    if value == 0:
        return 0.0
    mag = abs(value)
    shift = mag.bit_length() - bits
    if shift <= 0:
        raise ValueError("fixed-point value without enough bits")
    check_clear(mag, shift, mode == "nearest")
    q, rem = divmod(mag, 1 << shift)
    if mode == "nearest" and (rem > (1 << (shift - 1)) or (rem == (1 << (shift - 1)) and q & 1)):
        q += 1
    return -math.ldexp(q, shift - PREC_BITS) if value < 0 else math.ldexp(q, shift - PREC_BITS)


def fixed(x):
    """A float as a fixed-point value (exact for the magnitudes of these tables)."""
    m, e = math.frexp(x)
    mant = int(m * (1 << 53))
    e -= 53
    return mant << (e + PREC_BITS) if e + PREC_BITS >= 0 else mant >> -(e + PREC_BITS)


def power_of_two_near(c):
    """Sign(c) * 2^n with 0.75 * 2^n <= |c| < 1.5 * 2^n, for a fixed-point c != 0."""
    mag = abs(c)
    n = mag.bit_length() - 1 - PREC_BITS  # 2^n <= |c| < 2^(n+1)
    if 2 * mag >= 3 * (1 << (n + PREC_BITS)):  # |c| >= 1.5 * 2^n: take the next power
        n += 1
    return -math.ldexp(1.0, n) if c < 0 else math.ldexp(1.0, n)


def angle_row(j, steps, slo_mode):
    """(Clo, Chi, Shi, Slo) of the angle j * 2 pi / steps."""
    quarter = steps // 4
    if j % quarter == 0:
        # Multiples of pi/2: sine and cosine are 0 or +-1 exactly. A zero Chi is minus zero;
        # a zero Clo takes the sign of the sine (the sign the cosine has just below a).
        s_exact, c_exact = [(0, 1), (1, 0), (0, -1), (-1, 0)][j // quarter]
        chi = float(c_exact) if c_exact else -0.0
        clo = 0.0 if c_exact else math.copysign(0.0, s_exact)
        return clo, chi, float(s_exact), 0.0
    s, c = sin_cos(2 * j, steps)
    chi = power_of_two_near(c)
    clo = to_float(c - fixed(chi))
    shi = to_float(s)
    slo = to_float(s - fixed(shi), 24, slo_mode)
    return clo, chi, shi, slo


def four_over_pi_runs():
    """T[0..51]: T[k] (k = 1 .. 49) is the k-th run of 25 bits of (4/pi) * 2^200."""
    extra = 1100  # weight 2^-1024 lies 1224 bits below the leading bit 2^200
    scaled = (4 * ONE << (200 + extra)) // PI  # (4/pi) * 2^(200 + extra)
    lowest = scaled & ((1 << (extra - 1024)) - 1)  # bits below the last run
    if lowest < ERROR_MARGIN or (1 << (extra - 1024)) - lowest < ERROR_MARGIN:
        raise ValueError("4/pi not precise enough")
    t = [0.0]
    for k in range(1, 50):
        low = 201 - 25 * k  # weight of the run's lowest bit
        run = (scaled >> (low + extra)) & ((1 << 25) - 1)
        t.append(math.ldexp(run, low))
    return t + [0.0, 0.0]


def inv_two_pi_words():
    """Entry e (0 .. 2047): floor(2^(e - 883) / (2 pi)) mod 2^192, as three 64-bit words."""
    inv = (ONE << PREC_BITS) // (2 * PI)  # 1/(2 pi) with PREC_BITS fraction bits
    rows = []
    for e in range(2048):
        shift = PREC_BITS - (e - 883)
        if shift < inv.bit_length():
            rem = inv & ((1 << shift) - 1)
            if rem < ERROR_MARGIN or (1 << shift) - rem < ERROR_MARGIN:
                raise ValueError("reciprocal of 2 pi not precise enough")
        value = (inv >> shift) & ((1 << 192) - 1)
        rows.append((value >> 128, (value >> 64) & (2**64 - 1), value & (2**64 - 1)))
    return rows


def hexfloat(x):
    if x == 0.0:
        return "-0.0" if math.copysign(1.0, x) < 0 else "0.0"
    return x.hex()


def emit(out):
    trig64 = [angle_row(j, 64, "nearest") for j in range(64)]
    sin512 = [angle_row(j, 512, "cut") for j in range(512)]
    cos512 = [sin512[(j + 128) % 512] for j in range(512)]
    t = four_over_pi_runs()
    inv = inv_two_pi_words()

    w = out.write
    w("// Generated by tools/gen_vmath_tables.py from the mathematical rule of each table; do not\n")
    w("// edit by hand. Doubles are written as hexadecimal literals, so every value is exact.\n")
    w('#include "primitives/vmath/trig_tables.h"\n\n')
    w("// clang-format off\n")
    w("// Angle j*pi/32: Clo, Shi, Slo, Chi.\n")
    w("const double own_vsp_VmTrigTab[64][4] = {\n")
    for j, (clo, chi, shi, slo) in enumerate(trig64):
        w(f"    {{{hexfloat(clo)}, {hexfloat(shi)}, {hexfloat(slo)}, {hexfloat(chi)}}},  // {j}\n")
    w("};\n\n")
    w("// Runs of 25 bits of (4/pi)*2^200, the lowest bit of T[k] of weight 2^(201-25k).\n")
    w("const double own_vsp_VmFourOverPiTab[52] = {\n")
    for k, v in enumerate(t):
        w(f"    {hexfloat(v)},  // {k}\n")
    w("};\n\n")
    for name, rows in (("own_vsp_VmSinTab512", sin512), ("own_vsp_VmCosTab512", cos512)):
        w(f"// Angle j*pi/256{' plus a quarter turn' if 'Cos' in name else ''}: Clo, Chi, Shi, Slo.\n")
        w(f"alignas(64) const double {name}[512][4] = {{\n")
        for j, (clo, chi, shi, slo) in enumerate(rows):
            w(f"    {{{hexfloat(clo)}, {hexfloat(chi)}, {hexfloat(shi)}, {hexfloat(slo)}}},  // {j}\n")
        w("};\n\n")
    w("// Entry e: floor(2^(e-883)/(2*pi)) mod 2^192, most significant word first.\n")
    w("alignas(64) const uint64_t own_vsp_VmInvTwoPiTab[2048][3] = {\n")
    for e, (a, b, c) in enumerate(inv):
        w(f"    {{0x{a:016X}, 0x{b:016X}, 0x{c:016X}}},  // {e}\n")
    w("};\n")
    w("// clang-format on\n")


def main():
    args = sys.argv[1:]
    if args[:1] == ["--check"]:
        text = io.StringIO()
        emit(text)
        with open(args[1]) as committed:
            if committed.read() != text.getvalue():
                sys.exit(f"{args[1]} differs from what {sys.argv[0]} writes")
        return
    path = args[0] if args else "primitives/vmath/trig_tables.cpp"
    with open(path, "w") as out:
        emit(out)


if __name__ == "__main__":
    main()
