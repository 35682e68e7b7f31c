/*
 * The floor of a durable, repairable replacement of a pair: two files in two folders,
 * with what romweave promises of them. Both temporary files are written, the first's
 * write-back started as soon as it is, and synced; a record of the pair is made whole
 * as a symbolic link beside the first file, and that folder synced; the first file takes
 * its name by an exchange that keeps its earlier one for an undo, the second by a
 * rename; both folders are synced. Five fsyncs: the least a pair that the next run can
 * finish or undo costs. The kept file and the record are then removed, unsynced.
 * Usage: pair_floor BYTES1 PATH1 BYTES2 PATH2 (in two folders; PATH1 exists)
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char text[1 << 20];

/* A file of bytes at a new name made from template, its write-back started; its
 * descriptor, or -1. */
static int write_started(char *template, size_t bytes)
{
	int fd = mkstemp(template);
	if (fd < 0 || write(fd, text, bytes) != (ssize_t)bytes)
		return -1;
	sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
	return fd;
}

static int synced(int fd)
{
	return fd >= 0 && fsync(fd) == 0 && close(fd) == 0;
}

static int folder_synced(const char *path)
{
	char copy[4096];
	snprintf(copy, sizeof copy, "%s", path);
	return synced(open(dirname(copy), O_RDONLY | O_DIRECTORY));
}

int main(int argc, char **argv)
{
	if (argc != 5)
		return 2;
	size_t first = strtoul(argv[1], NULL, 10), second = strtoul(argv[3], NULL, 10);
	if (first > sizeof text || second > sizeof text)
		return 2;
	char temp1[4096], temp2[4096], record[4096], record_text[160];
	snprintf(temp1, sizeof temp1, "%s.tmp.XXXXXX", argv[2]);
	snprintf(temp2, sizeof temp2, "%s.tmp.XXXXXX", argv[4]);
	snprintf(record, sizeof record, "%s.pair", argv[2]);
	memset(record_text, 'r', sizeof record_text - 1);
	record_text[sizeof record_text - 1] = '\0';
	int fd1 = write_started(temp1, first), fd2 = write_started(temp2, second);
	if (!synced(fd1) || !synced(fd2) || symlink(record_text, record) != 0 || !folder_synced(argv[2]) ||
	    renameat2(AT_FDCWD, temp1, AT_FDCWD, argv[2], RENAME_EXCHANGE) != 0 || rename(temp2, argv[4]) != 0 ||
	    !folder_synced(argv[2]) || !folder_synced(argv[4]))
		return 1;
	return unlink(temp1) != 0 || unlink(record) != 0;
}
