"""romplot --figures against numpy, figure by figure, on the loops a DAC's engineer meets:
1201.49 cycles (440 Hz at 48 kHz in 131072 samples), 85.33 (1 kHz in 4096), 4 whole
cycles, a third harmonic 60 dB down at cycles not whole, noise, a chirp and two equal
tones. numpy's figures are computed here from their definitions, in double precision:
the spectrum by its FFT, the tone by least squares at cycles found by a search of its
own, the DAC's figures by a least-squares fit of the tone, its harmonics and an offset.

Usage: figures_numpy.py ROMPLOT SCRATCH_DIR
"""
import json
import os
import subprocess
import sys

try:
    import numpy as np
except ImportError:
    print("skipped: numpy not found (Debian package python3-numpy)")
    sys.exit(77)

FLOOR = -160.0
FULL = 32768.0


def levels(x):
    """Each bin's level in dBFS, as a sine's amplitude, no lower than the floor."""
    n = len(x)
    amplitude = np.abs(np.fft.rfft(x)) / n
    amplitude[1:(n + 1) // 2] *= 2
    with np.errstate(divide="ignore"):
        return np.maximum(FLOOR, 20 * np.log10(amplitude / FULL))


def columns(n, cycles_list):
    t = np.arange(n)
    cols = [np.ones(n)]
    for c in cycles_list:
        cols.append(np.cos(2 * np.pi * c * t / n))
        if abs(c - n / 2) > 1e-9:
            cols.append(np.sin(2 * np.pi * c * t / n))
    return np.stack(cols, axis=1)


def fitted_power(x, cycles):
    a = columns(len(x), [cycles])
    coefficients = np.linalg.lstsq(a, x, rcond=None)[0]
    fit = a @ coefficients
    return np.mean(fit * fit), coefficients


def best_cycles(x, first):
    """The cycles of most fitted power near first: a grid, then golden section."""
    grid = np.linspace(first - 0.5, first + 0.5, 41)
    powers = [fitted_power(x, c)[0] for c in grid]
    best = grid[int(np.argmax(powers))]
    low, high = best - 0.025, best + 0.025
    g = (np.sqrt(5) - 1) / 2
    for _ in range(40):
        a, b = high - g * (high - low), low + g * (high - low)
        if fitted_power(x, a)[0] > fitted_power(x, b)[0]:
            high = b
        else:
            low = a
    return (low + high) / 2


def folded(cycles, n):
    within = np.fmod(cycles, n)
    return n - within if within > n / 2 else within


def figures(x):
    n = len(x)
    level = levels(x)
    k = 1 + int(np.argmax(level[1:]))
    other = level.copy()
    other[0] = FLOOR - 1
    other[k] = FLOOR - 1
    spur = int(np.argmax(other))
    below = level[k - 1] if k > 1 else FLOOR
    above = level[k + 1] if k + 1 < len(level) else FLOOR
    if max(below, above) < level[k] - 50:
        cycles = float(k)
    else:
        cycles = best_cycles(x, float(k))
    ac = np.mean((x - x.mean()) ** 2)
    amplitude_bins = FULL * 10 ** (level / 20)
    power_bins = amplitude_bins ** 2 / 2
    if n % 2 == 0:
        power_bins[n // 2] = amplitude_bins[n // 2] ** 2
    lobe = sum(power_bins[m] for m in range(1, len(level)) if abs(m - cycles) < 1 and level[m] > FLOOR)
    share = lobe / ac
    # The tone, its harmonics and the offset, together.
    freqs = [cycles]
    harmonics = []
    for order in range(2, 10):
        c = folded(order * cycles, n)
        counted = c > 1e-6 and all(abs(c - f) > 1e-6 for f in freqs)
        harmonics.append((order, c, counted))
        if counted:
            freqs.append(c)
    a = columns(n, freqs)
    coefficients = np.linalg.lstsq(a, x, rcond=None)[0]
    noise = np.mean((x - a @ coefficients) ** 2)
    tone_amplitude = np.hypot(coefficients[1], coefficients[2])
    tone_power = tone_amplitude ** 2 / 2
    amplitudes = []
    at = 3
    for f in freqs[1:]:
        if abs(f - n / 2) > 1e-9:
            amplitudes.append(np.hypot(coefficients[at], coefficients[at + 1]))
            at += 2
        else:
            amplitudes.append(abs(coefficients[at]) * np.sqrt(2))
            at += 1
    harmonic_power = sum(h * h / 2 for h in amplitudes)
    # What is left once the tone alone is fitted out.
    t = np.arange(n)
    left = x - coefficients[1] * np.cos(2 * np.pi * cycles * t / n) - coefficients[2] * np.sin(
        2 * np.pi * cycles * t / n)
    left_level = levels(left)
    residual_spur = 1 + int(np.argmax(left_level[1:]))
    dbfs = 10 * np.log10(tone_power / (FULL * FULL / 2))
    return {
        "tone_stands_out": bool(share > 0.51),
        "share": share,
        "ac_dbfs": 10 * np.log10(ac / (FULL * FULL / 2)),
        "cycles": cycles,
        "dbfs": dbfs,
        "sfdr_played_db": level[k] - level[spur],
        "spur_bin": spur,
        "sfdr_less_tone_db": dbfs - left_level[residual_spur],
        "thd_db": 10 * np.log10(max(harmonic_power, 1e-30) / tone_power),
        "snr_db": 10 * np.log10(tone_power / noise),
        "sinad_db": 10 * np.log10(tone_power / (noise + harmonic_power)),
        "enob": 16 - np.log2(np.sqrt((noise + harmonic_power) * 12)),
        "dc": x.mean(),
    }


def sine(n, amplitude, cycles, third=0.0):
    angle = 2 * np.pi * cycles * np.arange(n) / n + 0.3
    return amplitude * np.sin(angle) + third * np.sin(3 * angle)


def main():
    romplot, scratch = sys.argv[1], sys.argv[2]
    os.makedirs(scratch, exist_ok=True)
    random = np.random.default_rng(20270104)
    t = np.arange(4096) / 4096
    cases = {
        "cycles_1201_49": sine(131072, 0.8 * 32767, 1201.49),
        "cycles_85_33": sine(4096, 16383, 85.33),
        "whole_4": sine(1024, 16000, 4),
        "third_harmonic": sine(8192, 20000, 100.37, 20),
        "noise": random.normal(0, 8000, 4096),
        "chirp": 16000 * np.sin(2 * np.pi * (10 * 4096 * t + 500 * 4096 * t * t)),
        "two_equal": 8000 * (np.sin(2 * np.pi * 100 * t) + np.sin(2 * np.pi * 300 * t)),
    }
    # Each figure's tolerance: numpy in double precision, romplot's spectrum in single.
    tolerance = {"share": 0.005, "ac_dbfs": 0.01, "cycles": 1e-4, "dbfs": 0.01, "sfdr_played_db": 0.05,
                 "sfdr_less_tone_db": 0.2, "thd_db": 0.05, "snr_db": 0.05, "sinad_db": 0.05,
                 "enob": 0.01, "dc": 1e-6}
    failed = 0
    for name, signal in cases.items():
        x = np.clip(np.round(signal), -32768, 32767)
        path = os.path.join(scratch, name + ".txt")
        with open(path, "w") as text:
            text.writelines("%04x\n" % int(v + 32768) for v in x)
        ran = subprocess.run([romplot, "--figures", path], capture_output=True, text=True, timeout=120)
        if ran.returncode != 0:
            print("%s: romplot said %r, status %d" % (name, ran.stderr, ran.returncode))
            failed += 1
            continue
        ours = json.loads(ran.stdout)
        theirs = figures(x)
        keys = tolerance if theirs["tone_stands_out"] else ["ac_dbfs", "dc"]
        if ours["tone_stands_out"] != theirs["tone_stands_out"]:
            print("%s: tone_stands_out %s, numpy %s" % (name, ours["tone_stands_out"], theirs["tone_stands_out"]))
            failed += 1
        for key in keys:
            if abs(ours[key] - theirs[key]) > tolerance[key]:
                print("%s: %s %.6f, numpy %.6f" % (name, key, ours[key], theirs[key]))
                failed += 1
        if theirs["tone_stands_out"] and ours["spur_bin"] != theirs["spur_bin"]:
            print("%s: spur_bin %s, numpy %s" % (name, ours["spur_bin"], theirs["spur_bin"]))
            failed += 1
    sys.exit(1 if failed else 0)


main()
