/*
 * A capture with every data path fault romcheck knows planted in it, from the ROM's
 * sample text on standard input: 131072 samples from ROM sample 5000, the ROM in its
 * loop, each word's samples reversed, bits 3 and 4 swapped, the top bit inverted, bit 7
 * stuck at 1, capture sample 40000 missing, 90000 repeated, and 100000 changed.
 * Usage: plant_faults < ROM.txt > capture.txt
 */
#include <stdio.h>

enum { rom_most = 131072, capture_length = 131072 };

static unsigned rom[rom_most];

static unsigned through_path(unsigned v)
{
	unsigned b3 = v >> 3 & 1, b4 = v >> 4 & 1;
	v = (v & ~0x18u) | b3 << 4 | b4 << 3;
	return (v ^ 0x8000u) | 0x80u;
}

int main(void)
{
	unsigned n = 0, v;
	while (n < rom_most && scanf("%x", &v) == 1)
		rom[n++] = v & 0xffff;
	if (n == 0 || n % 16 != 0)
		return 1;
	unsigned p = 5000, last = 0;
	for (unsigned k = 0; k < capture_length; ++k) {
		if (k == 40000)
			++p;
		unsigned sample = k == 90000 ? last : through_path(rom[(p % n & ~15u) | (15 - p % 16)]);
		if (k != 90000)
			++p;
		if (k == 100000)
			sample ^= 0x1234;
		printf("%04x\n", sample);
		last = sample;
	}
	return fflush(stdout) == 0 ? 0 : 1;
}
