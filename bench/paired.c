/*
 * Paired wall-time runs of two commands: each round runs both, one after the other, in
 * turns of which goes first, so that what the machine does at the moment weighs on both
 * alike. Prints the median time of each and the median of the rounds' ratios; what the
 * commands print goes to /dev/null.
 * Usage: paired ROUNDS COMMAND... ::: COMMAND...
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { max_rounds = 10000 };

static double run(char **argv)
{
	struct timespec start, end;
	clock_gettime(CLOCK_MONOTONIC, &start);
	pid_t pid = fork();
	if (pid == 0) {
		int quiet = open("/dev/null", O_WRONLY);
		if (quiet >= 0)
			dup2(quiet, STDOUT_FILENO);
		execvp(argv[0], argv);
		_exit(127);
	}
	int status;
	if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
		fprintf(stderr, "paired: %s failed\n", argv[0]);
		exit(1);
	}
	clock_gettime(CLOCK_MONOTONIC, &end);
	return (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9;
}

static int by_value(const void *a, const void *b)
{
	double x = *(const double *)a, y = *(const double *)b;
	return (x > y) - (x < y);
}

static double median(double *v, int n)
{
	qsort(v, (size_t)n, sizeof *v, by_value);
	return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int main(int argc, char **argv)
{
	static double a[max_rounds], b[max_rounds], ratio[max_rounds];
	int rounds = argc > 1 ? atoi(argv[1]) : 0;
	int split = 2;
	while (split < argc && strcmp(argv[split], ":::") != 0)
		split++;
	if (rounds < 1 || rounds > max_rounds || split == 2 || split >= argc - 1) {
		fputs("usage: paired ROUNDS COMMAND... ::: COMMAND...\n", stderr);
		return 2;
	}
	argv[split] = NULL;
	char **first = argv + 2, **second = argv + split + 1;
	for (int i = 0; i < rounds; i++) {
		if (i % 2 == 0) {
			a[i] = run(first);
			b[i] = run(second);
		} else {
			b[i] = run(second);
			a[i] = run(first);
		}
		ratio[i] = a[i] / b[i];
	}
	printf("%.2f ms and %.2f ms, median ratio %.2f of %d paired runs\n", median(a, rounds) * 1000,
	       median(b, rounds) * 1000, median(ratio, rounds), rounds);
	return 0;
}
