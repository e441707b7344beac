#!/usr/bin/env python3
"""Writes primitives/vmath/trig_tables.cpp and primitives/vmath/log10_tables.cpp: the constant
tables of the vector sine, cosine and decimal logarithm.

Every value is derived from its mathematical rule with Python's exact integer arithmetic: pi
is computed to PREC_BITS bits, the sines and cosines by their Taylor series in fixed point,
the logarithms by the series of atanh, and each field is then rounded (or cut) from the
fixed-point value. A field whose fixed-point value lies so close to a rounding boundary that
the error of the fixed-point value could decide the rounding stops the generator instead of
guessing.

Usage: tools/gen_vmath_tables.py [output-path]   (both files when no path is given; a path
                                                 names the table file by its base name)
       tools/gen_vmath_tables.py --check path   (exit 1 unless the file is what it would write)
"""

import io
import math
import os
import sys
from fractions import Fraction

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


# ---------------------------------------------------------------------------------------------
# Decimal-logarithm tables (primitives/vmath/log10_tables.cpp).


def ln_ratio(p, q):
    """ln(p/q) * 2^PREC_BITS for integers p, q > 0 with 1/2 <= p/q <= 2, from the series
    ln(p/q) = 2 atanh(z), z = (p - q)/(p + q), |z| <= 1/3."""
    if p < q:
        return -ln_ratio(q, p)
    num, den = p - q, p + q
    total = 0
    power = ONE * num // den  # z^(2k+1), scaled
    num2, den2 = num * num, den * den
    k = 0
    while power:
        total += power // (2 * k + 1)
        power = power * num2 // den2
        k += 1
    return 2 * total


LN2 = ln_ratio(2, 1)
LN10 = 3 * LN2 + ln_ratio(10, 8)


def log10_ratio(p, q):
    """log10(p/q) * 2^PREC_BITS for integers with 1/2 <= p/q <= 2."""
    return ln_ratio(p, q) * ONE // LN10


def to_grid(value, grid_bits):
    """The fixed-point value rounded to the nearest multiple of 2^-grid_bits, as a float."""
    shift = PREC_BITS - grid_bits
    mag = abs(value)
    check_clear(mag, shift, True)
    q = (mag + (1 << (shift - 1))) >> shift
    return math.ldexp(-q if value < 0 else q, -grid_bits)


def head_tail(value, grid_bits):
    """(head, tail): the value rounded to a multiple of 2^-grid_bits, and the rest rounded
    to double."""
    head = to_grid(value, grid_bits)
    return head, to_float(value - fixed(head))


def exact_float(fraction):
    """A rational that a double holds exactly, as that double; refuses any other."""
    x = float(fraction)
    if Fraction(x) != fraction:
        raise ValueError("value not exact in a double")
    return x


def log10_tab65():
    """Row j = 0 .. 64: K*r_j, and -log10(r_j) as a head on 2^-42 and a tail,
    r_j = round(8192/(64 + j))/128."""
    rows = []
    for j in range(65):
        n = (2 * 8192 + (64 + j)) // (2 * (64 + j))  # nearest integer to 8192/(64 + j)
        tr = exact_float(Fraction(111, 256) * Fraction(n, 128))
        rows.append((tr,) + (head_tail(log10_ratio(128, n), 42) if n != 128 else (0.0, 0.0)))
    return rows


def log10_tab257():
    """Row j = 0 .. 256: log10((256 + j)/256) as a head on 2^-39 and a tail, 256/(256 + j)."""
    rows = []
    for j in range(257):
        lh, ll = head_tail(log10_ratio(256 + j, 256), 39) if j else (0.0, 0.0)
        rows.append((lh, ll, 256 / (256 + j), 0.0))
    return rows


def log10_tab513():
    """Row j = 0 .. 512: K*r_j twice, and -log10(r_j) as a head on 2^-44 and a tail,
    r_j = floor(2^22/(512 + j))/2^13."""
    rows = []
    for j in range(513):
        n = (1 << 22) // (512 + j)
        r = exact_float(Fraction(111, 256) * Fraction(n, 1 << 13))
        lh, ll = head_tail(log10_ratio(1 << 13, n), 44) if n != 1 << 13 else (0.0, 0.0)
        rows.append((r, r, lh, ll))
    return rows


def log10_rcp_tab513():
    """Entry c - 512, c = 512 .. 1024: log10(512/c) up to c = 724, log10(1024/c) above; the
    entry of c = 1024 is minus zero."""
    out = []
    for c in range(512, 1025):
        if c in (512, 1024):
            out.append(0.0 if c == 512 else -0.0)
        else:
            out.append(to_float(log10_ratio(512 if c <= 724 else 1024, c)))
    return out


L2HI_B = float.fromhex("0x1.34413509f0000p-2")
L2LO_B = float.fromhex("0x1.e7fbcc47c0000p-40")


def log10_hilo_tab():
    """Pair c' - 222, c' = 222 .. 444: log10(444/c') - 1023*log10(2) as (T_hi, T_lo), T_hi on a
    grid of 2^-40 so that E*L2HI + T_hi is exact."""
    # c' = 222 stands for log10(2) = L2HI + L2LO; c' = 444 for log10(1) = 0. Both pairs are
    # exact.
    rows = [(exact_float(-1022 * Fraction(L2HI_B)), exact_float(-1022 * Fraction(L2LO_B)))]
    for c in range(223, 444):
        value = log10_ratio(444, c)
        h = to_grid(value, 40)
        t_hi = exact_float(Fraction(h) - 1023 * Fraction(L2HI_B))
        rows.append((t_hi, to_float(value - fixed(h) - 1023 * fixed(L2LO_B))))
    rows.append((exact_float(-1023 * Fraction(L2HI_B)), exact_float(-1023 * Fraction(L2LO_B))))
    return rows


def emit_log10(out):
    tab65, tab257, tab513 = log10_tab65(), log10_tab257(), log10_tab513()
    rcp, hilo = log10_rcp_tab513(), log10_hilo_tab()

    w = out.write
    w("// Generated by tools/gen_vmath_tables.py from the mathematical rule of each table; do not\n")
    w("// edit by hand. Doubles are written as hexadecimal literals, so every value is exact.\n")
    w('#include "primitives/vmath/log10_tables.h"\n\n')
    w("// clang-format off\n")
    for name, rows, fields in (
            ("own_vsp_VmLog10Tab65", tab65, "K*r, -log10(r) head, tail"),
            ("own_vsp_VmLog10Tab257", tab257, "log10((256+j)/256) head, tail, 256/(256+j), 0"),
            ("own_vsp_VmLog10Tab513", tab513, "K*r, K*r, -log10(r) head, tail")):
        w(f"// Row j: {fields}.\n")
        w(f"alignas(64) const double {name}[{len(rows)}][{len(rows[0])}] = {{\n")
        for j, row in enumerate(rows):
            w(f"    {{{', '.join(hexfloat(v) for v in row)}}},  // {j}\n")
        w("};\n\n")
    w("// Entry c - 512: log10(512/c) up to c = 724, log10(1024/c) above.\n")
    w("alignas(64) const double own_vsp_VmLog10RcpTab513[513] = {\n")
    for k, v in enumerate(rcp):
        w(f"    {hexfloat(v)},  // {k + 512}\n")
    w("};\n\n")
    w("// Pair c' - 222: log10(444/c') - 1023*log10(2) as T_hi, T_lo.\n")
    w("alignas(64) const double own_vsp_VmLog10HiLoTab[223][2] = {\n")
    for k, (hi, lo) in enumerate(hilo):
        w(f"    {{{hexfloat(hi)}, {hexfloat(lo)}}},  // {k + 222}\n")
    w("};\n")
    w("// clang-format on\n")


EMITTERS = {"trig_tables.cpp": emit, "log10_tables.cpp": emit_log10}


def main():
    args = sys.argv[1:]
    if args[:1] == ["--check"]:
        text = io.StringIO()
        EMITTERS[os.path.basename(args[1])](text)
        with open(args[1]) as committed:
            if committed.read() != text.getvalue():
                sys.exit(f"{args[1]} differs from what {sys.argv[0]} writes")
        return
    paths = args or [os.path.join("primitives/vmath", name) for name in EMITTERS]
    for path in paths:
        with open(path, "w") as out:
            EMITTERS[os.path.basename(path)](out)


if __name__ == "__main__":
    main()
